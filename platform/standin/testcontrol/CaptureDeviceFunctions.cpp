// The capture devices that discovery sessions report, and faults of the
// discovery itself.
#include <StandIn/CaptureDevicesControl.h>

#include <chrono>
#include <iterator>

#include "Arguments.h"
#include "Functions.h"

namespace testcontrol {
namespace {

namespace cd = standin::capturedevices;

int timesOf(const Arguments& args, size_t index) { return args.present(index) ? args.int32(index, "times") : -1; }

// addCaptureDevice(localizedName, uniqueID): appended after the others.
napi_value addCaptureDevice(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    cd::addDevice(args.string(0, "localizedName"), args.string(1, "uniqueID"));
    return undefinedValue(env);
  });
}

napi_value clearCaptureDevices(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] {
    cd::clearDevices();
    return undefinedValue(env);
  });
}

// failDiscovery(kind, text, times = every answer): kind is 'platformException'
// (text is the reason; null or undefined for none), 'standardException'
// (text is the message), 'badAlloc' or 'unknownException'.
napi_value failDiscovery(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    const std::string kind = args.string(0, "kind");
    const int times = timesOf(args, 2);
    if (kind == "platformException") {
      std::optional<std::string> reason;
      if (args.present(1) && !args.isNull(1)) {
        reason = args.string(1, "reason");
      }
      cd::throwPlatformException(std::move(reason), times);
    } else if (kind == "standardException") {
      cd::throwStandardException(args.string(1, "message"), times);
    } else if (kind == "badAlloc") {
      cd::throwBadAlloc(times);
    } else if (kind == "unknownException") {
      cd::throwUnknownException(times);
    } else {
      throwType(env, "kind must be 'platformException', 'standardException', 'badAlloc' or 'unknownException'");
    }
    return undefinedValue(env);
  });
}

// delayDiscovery(milliseconds, times = every answer)
napi_value delayDiscovery(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    cd::delayDiscovery(std::chrono::milliseconds(args.uint32(0, "milliseconds")), timesOf(args, 1));
    return undefinedValue(env);
  });
}

napi_value holdDiscovery(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] {
    cd::holdDiscovery();
    return undefinedValue(env);
  });
}

napi_value releaseDiscovery(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] {
    cd::releaseDiscovery();
    return undefinedValue(env);
  });
}

napi_value waitingDiscoveries(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] { return numberValue(env, static_cast<double>(cd::waitingDiscoveries())); });
}

// No devices, no faults, not held, count 0.
napi_value resetCaptureDevices(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] {
    cd::reset();
    return undefinedValue(env);
  });
}

const Function kFunctions[] = {
    {"addCaptureDevice", addCaptureDevice},     {"clearCaptureDevices", clearCaptureDevices},
    {"failDiscovery", failDiscovery},           {"delayDiscovery", delayDiscovery},
    {"holdDiscovery", holdDiscovery},           {"releaseDiscovery", releaseDiscovery},
    {"waitingDiscoveries", waitingDiscoveries}, {"resetCaptureDevices", resetCaptureDevices},
};

}  // namespace

FunctionGroup captureDeviceFunctions() { return {kFunctions, std::size(kFunctions)}; }

}  // namespace testcontrol

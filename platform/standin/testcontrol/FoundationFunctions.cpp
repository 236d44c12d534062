// The Foundation settings: the main bundle's path and the operating-system
// version answer.
#include <StandIn/FoundationControl.h>

#include <iterator>

#include "Arguments.h"
#include "Functions.h"

namespace testcontrol {
namespace {

namespace fd = standin::foundation;

// As in the other callbacks here, the body runs as a lambda inside guard, which gets env and whose
// result is handed back to JavaScript.
napi_value setMainBundlePath(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    fd::setMainBundlePath(args.string(0, "path"));
    return undefinedValue(env);
  });
}

// setOperatingSystemVersion(major, minor = 0, patch = 0)
napi_value setOperatingSystemVersion(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    const int32_t major = args.int32(0, "major");
    // Trailing arguments are read only when present, so a call with just 14 sets {14, 0, 0}, and
    // one with 14 and 2 sets {14, 2, 0}.
    const int32_t minor = args.present(1) ? args.int32(1, "minor") : 0;
    const int32_t patch = args.present(2) ? args.int32(2, "patch") : 0;
    fd::setOperatingSystemVersion({major, minor, patch});
    return undefinedValue(env);
  });
}

napi_value resetFoundation(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] {
    fd::reset();
    return undefinedValue(env);
  });
}

const Function kFunctions[] = {
    {"setMainBundlePath", setMainBundlePath},
    {"setOperatingSystemVersion", setOperatingSystemVersion},
    {"resetFoundation", resetFoundation},
};

}  // namespace

// The group holds a bare pointer, which stays valid after the return because kFunctions has static
// storage.
FunctionGroup foundationFunctions() { return {kFunctions, std::size(kFunctions)}; }

}  // namespace testcontrol

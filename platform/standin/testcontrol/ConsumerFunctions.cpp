// The stream consumers: modes, take-one, and the samples they took.
#include <StandIn/SimulatedSystem.h>

#include <chrono>
#include <iterator>

#include "Arguments.h"
#include "Functions.h"

namespace testcontrol {
namespace {

namespace hw = standin::hardware;

// A time of 3003 at timescale 30000 is handed over as those two numbers, not as 0.1001 seconds, so
// tests can compare it without rounding.
napi_value timeValue(napi_env env, const CMTime& time) {
  napi_value object = objectValue(env);
  // The 64-bit value and epoch travel as doubles, which are exact for integers up to 2^53.
  setProperty(env, object, "value", numberValue(env, static_cast<double>(time.value)));
  setProperty(env, object, "timescale", numberValue(env, time.timescale));
  setProperty(env, object, "flags", numberValue(env, time.flags));
  setProperty(env, object, "epoch", numberValue(env, static_cast<double>(time.epoch)));
  // Derived from the flags by the CoreMedia macro, so scripts need not test the bit themselves.
  setProperty(env, object, "valid", booleanValue(env, CMTIME_IS_VALID(time)));
  return object;
}

napi_value sampleValue(napi_env env, const hw::TakenSample& sample) {
  napi_value object = objectValue(env);
  setProperty(env, object, "foreign", booleanValue(env, sample.foreign));
  setProperty(env, object, "duration", timeValue(env, sample.duration));
  setProperty(env, object, "presentationTime", timeValue(env, sample.presentationTime));
  setProperty(env, object, "decodeTime", timeValue(env, sample.decodeTime));
  setProperty(env, object, "dataReady", booleanValue(env, sample.dataReady));
  setProperty(env, object, "width", numberValue(env, static_cast<double>(sample.width)));
  setProperty(env, object, "height", numberValue(env, static_cast<double>(sample.height)));
  setProperty(env, object, "bytesPerRow", numberValue(env, static_cast<double>(sample.bytesPerRow)));
  setProperty(env, object, "pixelFormat", numberValue(env, sample.pixelFormat));
  napi_value pixels = nullptr;
  // A sample without pixel bytes gets null instead of an empty Buffer, which a script can test for
  // directly.
  if (sample.pixels.empty()) {
    napi_get_null(env, &pixels);
  } else {
    // The Buffer gets its own copy, because it can outlive the native sample it was made from.
    check(env, napi_create_buffer_copy(env, sample.pixels.size(), sample.pixels.data(), nullptr, &pixels), "pixels");
  }
  setProperty(env, object, "pixels", pixels);
  return object;
}

napi_value setConsumerMode(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    const std::string mode = args.string(1, "mode");
    // The starting value never reaches the call below by default: each accepted name assigns a
    // mode and anything else throws.
    hw::ConsumerMode chosen = hw::ConsumerMode::TakeAtOnce;
    if (mode == "atOnce") {
      chosen = hw::ConsumerMode::TakeAtOnce;
    } else if (mode == "onDemand") {
      chosen = hw::ConsumerMode::OnDemand;
    } else if (mode == "stalled") {
      chosen = hw::ConsumerMode::Stalled;
    } else {
      throwType(env, "mode must be 'atOnce', 'onDemand' or 'stalled'");
    }
    // The stream number is read after the mode has been checked, so when both are wrong the error
    // names the mode. The result of the call is passed on as a boolean and a false does not throw.
    return booleanValue(env, hw::setConsumerMode(args.uint32(0, "stream"), chosen));
  });
}

napi_value takeOne(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    return booleanValue(env, hw::takeOne(args.uint32(0, "stream")));
  });
}

napi_value setRecordPixels(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    // Both arguments are converted before the call is made, so a wrong one leaves the setting as
    // it was.
    return booleanValue(env, hw::setRecordPixels(args.uint32(0, "stream"), args.boolean(1, "record")));
  });
}

napi_value takenSamples(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    // The array length and the loop both work from this one result. Asking again in between could
    // give a different number, as the consumer runs on its own.
    const auto samples = hw::takenSamples(args.uint32(0, "stream"));
    napi_value array = nullptr;
    check(env, napi_create_array_with_length(env, samples.size(), &array), "array");
    for (size_t index = 0; index < samples.size(); ++index) {
      // Node-API indexes elements with 32 bits, hence the cast. The handles made for each sample
      // stay open until the callback returns, so a long list with pixels is costly to fetch.
      check(env, napi_set_element(env, array, static_cast<uint32_t>(index), sampleValue(env, samples[index])),
            "element");
    }
    return array;
  });
}

napi_value takenCount(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    // Builds no sample objects and copies no pixels into Buffers, which makes it the lighter
    // choice when a test needs just the number.
    return numberValue(env, static_cast<double>(hw::takenCount(args.uint32(0, "stream"))));
  });
}

napi_value enqueuedCount(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    return numberValue(env, static_cast<double>(hw::enqueuedCount(args.uint32(0, "stream"))));
  });
}

// waitForTaken(stream, count, timeoutMs): blocks this thread; the consumer runs on its own.
napi_value waitForTaken(napi_env env, napi_callback_info info) {
  // While this waits, the JavaScript thread runs no timers, promises or other callbacks, so
  // whatever the samples depend on must already be under way or happen on other threads.
  return guard(env, [&] {
    Arguments args(env, info);
    // An omitted or undefined timeout means 10000 milliseconds. Null counts as present and is
    // refused as not being a number.
    const auto timeout = std::chrono::milliseconds(args.present(2) ? args.uint32(2, "timeoutMs") : 10000);
    return booleanValue(env, hw::waitForTaken(args.uint32(0, "stream"), args.uint32(1, "count"), timeout));
  });
}

napi_value clearTakenSamples(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    hw::clearTakenSamples(args.uint32(0, "stream"));
    // Returns undefined, so unlike the calls that pass back a boolean it tells the script nothing
    // about the stream.
    return undefinedValue(env);
  });
}

napi_value streamStarted(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    return booleanValue(env, hw::streamStarted(args.uint32(0, "stream")));
  });
}

napi_value callbackRegistered(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    return booleanValue(env, hw::callbackRegistered(args.uint32(0, "stream")));
  });
}

napi_value queueCount(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    return numberValue(env, hw::queueCount(args.uint32(0, "stream")));
  });
}

napi_value enqueueForeign(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    return booleanValue(env, hw::enqueueForeign(args.uint32(0, "stream")));
  });
}

// Pairs the name given to JavaScript with its callback. A new callback needs an entry here to be
// part of the group; the size follows by itself.
const Function kFunctions[] = {
    {"setConsumerMode", setConsumerMode}, {"takeOne", takeOne},
    {"setRecordPixels", setRecordPixels}, {"takenSamples", takenSamples},
    {"takenCount", takenCount},           {"enqueuedCount", enqueuedCount},
    {"waitForTaken", waitForTaken},       {"clearTakenSamples", clearTakenSamples},
    {"streamStarted", streamStarted},     {"callbackRegistered", callbackRegistered},
    {"queueCount", queueCount},           {"enqueueForeign", enqueueForeign},
};

}  // namespace

// The table has static storage, so what the group is given stays valid after this returns.
FunctionGroup consumerFunctions() { return {kFunctions, std::size(kFunctions)}; }

}  // namespace testcontrol

// Faults and stalls, call counts, live objects, the row-pitch knob, the clock, a reset
// of everything, and a plain native copy for benchmarks.
#include <CoreMedia/CoreMedia.h>
#include <StandIn/Clock.h>
#include <StandIn/Faults.h>
#include <StandIn/LiveObjects.h>
#include <StandIn/SimulatedSystem.h>
#include <StandIn/VideoControl.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Arguments.h"
#include "Functions.h"

namespace testcontrol {
namespace {

// The order must follow the enumerators of ObjectKind, because liveObjects casts the array index
// straight to that enum. The assertion below compares only the two counts, so names in a swapped
// order would still compile and label the wrong numbers.
constexpr const char* kKindNames[] = {"String",       "Number",          "Dictionary",
                                      "PixelBuffer",  "PixelBufferPool", "FormatDescription",
                                      "SampleBuffer", "SimpleQueue"};
static_assert(std::size(kKindNames) == static_cast<size_t>(standin::ObjectKind::Count_));

// Puts back hardware, faults, call counts, row padding and the clock in one call. The
// system-extension and Foundation settings are not touched from here; they have reset functions of
// their own in their groups.
napi_value reset(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] {
    standin::hardware::reset();
    standin::clearAllFaults();
    standin::resetCallCounts();
    standin::video::setExtraBytesPerRow(0);
    standin::clock::useReal();
    return undefinedValue(env);
  });
}

// failCall(name, status, times = every call)
napi_value failCall(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    // The value -1 stands for every call and is passed when times is left out. For example, a name
    // with status 5 and no third argument arrives as (name, 5, -1), while a third argument of 2 is
    // passed on as 2.
    standin::failCall(args.string(0, "name"), args.int32(1, "status"), args.present(2) ? args.int32(2, "times") : -1);
    return undefinedValue(env);
  });
}

// Takes a name and an optional count in the manner of failCall, but no status; without a count it
// passes -1.
napi_value produceNothing(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    standin::produceNothing(args.string(0, "name"), args.present(1) ? args.int32(1, "times") : -1);
    return undefinedValue(env);
  });
}

// stallCall(name, times = every call)
napi_value stallCall(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    standin::stallCall(args.string(0, "name"), args.present(1) ? args.int32(1, "times") : -1);
    return undefinedValue(env);
  });
}

// Counterpart of stallCall, addressed by the same name. A test can poll stalledCalls with that
// name to learn that a call has arrived before it releases it.
napi_value releaseStalledCalls(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    standin::releaseStalledCalls(args.string(0, "name"));
    return undefinedValue(env);
  });
}

napi_value stalledCalls(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    return numberValue(env, standin::stalledCalls(args.string(0, "name")));
  });
}

napi_value clearAllFaults(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] {
    standin::clearAllFaults();
    return undefinedValue(env);
  });
}

napi_value callCount(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    // JavaScript numbers are doubles, so the count is converted explicitly; whole numbers stay
    // exact up to 2^53.
    return numberValue(env, static_cast<double>(standin::callCount(args.string(0, "name"))));
  });
}

napi_value resetCallCounts(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] {
    standin::resetCallCounts();
    return undefinedValue(env);
  });
}

// {String: n, ..., total: n}
napi_value liveObjects(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] {
    napi_value counts = objectValue(env);
    // The loop index doubles as the ObjectKind value: index 0 is reported as "String" and index 7
    // as "SimpleQueue".
    for (size_t kind = 0; kind < std::size(kKindNames); ++kind) {
      setProperty(env, counts, kKindNames[kind],
                  numberValue(env, static_cast<double>(standin::liveObjects(static_cast<standin::ObjectKind>(kind)))));
    }
    // The total comes from a separate query and is not summed from the loop above, so objects
    // created or released on another thread in between can make the two differ.
    setProperty(env, counts, "total", numberValue(env, static_cast<double>(standin::liveObjects())));
    return counts;
  });
}

// Pixel memory of this process: blocks mapped (its own and peers'), in use, bytes.
napi_value surfaceMemory(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] {
    // The three properties are filled from this single result, so they describe the same query.
    const auto stats = standin::surfaceMemoryStats();
    napi_value counts = objectValue(env);
    setProperty(env, counts, "blocksMapped", numberValue(env, static_cast<double>(stats.blocksMapped)));
    setProperty(env, counts, "blocksInUse", numberValue(env, static_cast<double>(stats.blocksInUse)));
    setProperty(env, counts, "bytesMapped", numberValue(env, static_cast<double>(stats.bytesMapped)));
    return counts;
  });
}

napi_value setExtraBytesPerRow(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    // Zero means no extra bytes, and it is the value that reset restores.
    standin::video::setExtraBytesPerRow(args.uint32(0, "extra"));
    return undefinedValue(env);
  });
}

// The host time clock's now, as a CMTime-like object.
napi_value hostTimeNow(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] {
    const CMTime now = CMClockGetTime(CMClockGetHostTimeClock());
    napi_value object = objectValue(env);
    // The value and epoch of a CMTime are 64-bit integers, so as doubles they are exact only up to
    // 2^53. The 32-bit timescale and flags always fit.
    setProperty(env, object, "value", numberValue(env, static_cast<double>(now.value)));
    setProperty(env, object, "timescale", numberValue(env, now.timescale));
    setProperty(env, object, "flags", numberValue(env, now.flags));
    setProperty(env, object, "epoch", numberValue(env, static_cast<double>(now.epoch)));
    return object;
  });
}

napi_value useManualClock(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    const int64_t start = args.int64(0, "start");
    // The check has to come before the cast to unsigned, where -1 would become
    // 18446744073709551615. Zero is refused as well. The manual clock stays in use until something
    // like reset switches back to the real one.
    if (start <= 0) {
      throwType(env, "start must be positive");
    }
    standin::clock::useManual(static_cast<uint64_t>(start));
    return undefinedValue(env);
  });
}

// memcpy(destination, source): the bytes both can hold, in one native copy.
napi_value copyBytes(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    auto [destination, destinationLength] = args.bytes(0, "destination");
    auto [source, sourceLength] = args.bytes(1, "source");
    // The shorter buffer sets the limit: a destination of 8 bytes and a source of 12 copy 8 bytes,
    // and 8 is returned.
    const size_t length = std::min(destinationLength, sourceLength);
    // An empty buffer may come with a null pointer, which memcpy must not be given even for a
    // length of zero.
    if (length != 0) {
      std::memcpy(destination, source, length);
    }
    return numberValue(env, static_cast<double>(length));
  });
}

// Scripts see these strings as property names. They equal the C++ names except for copyBytes,
// which is exported as memcpy.
const Function kFunctions[] = {
    {"reset", reset},
    {"failCall", failCall},
    {"produceNothing", produceNothing},
    {"stallCall", stallCall},
    {"releaseStalledCalls", releaseStalledCalls},
    {"stalledCalls", stalledCalls},
    {"clearAllFaults", clearAllFaults},
    {"callCount", callCount},
    {"resetCallCounts", resetCallCounts},
    {"liveObjects", liveObjects},
    {"surfaceMemory", surfaceMemory},
    {"setExtraBytesPerRow", setExtraBytesPerRow},
    {"hostTimeNow", hostTimeNow},
    {"useManualClock", useManualClock},
    {"memcpy", copyBytes},
};

}  // namespace

FunctionGroup platformFunctions() { return {kFunctions, std::size(kFunctions)}; }

}  // namespace testcontrol

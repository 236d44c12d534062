// Make any platform call fail with a chosen status, or stall. Each stand-in entry point
// consults the table under its own platform name ("CVPixelBufferCreate",
// "CMIODeviceStartStream", ...). Faults are process-wide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace standin {

// Fail the next `times` calls (all of them when times < 0) with `status`.
void failCall(const std::string& name, int32_t status, int times = -1);
// Drop the failure and the produce-nothing setting of one name, or of all.
void clearFault(const std::string& name);
void clearAllFaults();
// For stand-in entry points: the status to fail with, consuming one use.
// It also counts the call, so an entry point calls it once per call.
std::optional<int32_t> takeFault(const std::string& name);
// For entry points that return no status: counts the call.
void countCall(const std::string& name);
// How often an entry point has been called since the last reset.
int64_t callCount(const std::string& name);
void resetCallCounts();

// Make the next `times` calls (all of them when times < 0) wait inside the
// entry point until releaseStalledCalls, or 10 s, as a call to a peer that
// never answers does; then they go on, to an armed failure if there is one.
// Clearing the name's faults releases them too.
void stallCall(const std::string& name, int times = -1);
void releaseStalledCalls(const std::string& name);
// Calls of that name waiting in a stall now.
int stalledCalls(const std::string& name);

// Make a create call report success but produce nothing (a null out value).
void produceNothing(const std::string& name, int times = -1);
bool takeProduceNothing(const std::string& name);

}  // namespace standin

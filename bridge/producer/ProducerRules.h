// The producer's decisions about configurations and frames, apart from
// JavaScript and the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestro::bridge {

// The camera's format's size and rate, pixel format "bgra" or "bgra8" in any
// letter case.
bool ConfigMatchesContract(uint32_t width, uint32_t height, uint32_t fps, const std::string& pixelFormat);

// The frame's numbers and byte length match the camera's format, rows packed.
bool FrameMatchesContract(uint32_t width, uint32_t height, uint32_t fps, size_t byteLength);

enum class FrameVerdict { Drop, OutsideContract, Submit };

// One rule for every frame, by the stream's state whoever holds the lock:
// while the stream does not run, a frame is only dropped, whatever its size;
// while it runs, a frame outside the contract is refused as such, and one
// that fits is submitted, or dropped when a call that waits on the platform
// holds the lock (`lockHeld` false).
FrameVerdict JudgeFrame(bool streamRunning, bool fitsContract, bool lockHeld);

// Room for a new sample: a queue of capacity 1 or more, empty, with no sample in flight.
bool QueueAcceptsFrame(int32_t count, int32_t capacity, bool sampleInFlight);

// An environment's shutdown closes the sink when that environment opened it,
// or when it is the last environment that loaded the addon; never another
// environment's running stream.
bool ShutdownClosesSink(const void* ending, const void* owner, size_t environmentsLeft);

}  // namespace kestro::bridge

// The simulated CoreMediaIO system behind <CoreMediaIO/CMIOHardware.h>:
// tests add and remove devices and streams, script property reads (malformed
// ones included), and drive each stream's consumer, which takes the samples
// that a client enqueues into the stream's buffer queue.
//
// The consumer dequeues a sample first, then calls the queue-altered callback
// on its own thread with that sample as the token, at most once per sample,
// then keeps a record of it and releases it. It takes samples only while the
// stream is started.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin::hardware {

enum class StreamScope { Output, Input, Both };

struct StreamOptions {
  int32_t queueCapacity = 1;
};

// Devices and streams. Identifiers are never 0 or 1 and never reused.
CMIOObjectID addDevice(const std::string& uniqueID, const std::string& name);
// Removes the device and its streams; false when unknown.
bool removeDevice(CMIOObjectID device);
// 0 when the device is unknown or the queue refuses the capacity.
CMIOObjectID addStream(CMIOObjectID device, const std::string& name, StreamScope scope, StreamOptions options = {});
bool removeStream(CMIOObjectID stream);
// Removes every simulated device and stream and clears the property scripts;
// devices that other processes publish stay while their process does.
void reset();

// Scripted property reads, per object, selector and scope (anyScope matches
// every scope; an exact scope wins). Unset fields keep the real answer.
inline constexpr CMIOObjectPropertyScope anyScope = 0;
struct PropertyScript {
  std::optional<OSStatus> sizeStatus{};  // status of CMIOObjectGetPropertyDataSize
  std::optional<UInt32> size{};          // size it reports
  std::optional<OSStatus> dataStatus{};  // status of CMIOObjectGetPropertyData
  std::optional<UInt32> bytesUsed{};     // bytes used it reports (never more are written than offered)
  bool nullReference = false;            // a string property yields a null reference
};
void scriptProperty(CMIOObjectID object, CMIOObjectPropertySelector selector, CMIOObjectPropertyScope scope,
                    PropertyScript script);
void clearPropertyScripts();

// The consumer of a stream's queue.
enum class ConsumerMode {
  TakeAtOnce,  // takes each sample as soon as it is enqueued (the default)
  OnDemand,    // takes one sample per takeOne call
  Stalled,     // takes nothing
};
bool setConsumerMode(CMIOObjectID stream, ConsumerMode mode);
// On demand: takes the oldest sample on the consumer's thread and returns once
// its callback has run; false when nothing was taken (empty, stopped, other mode).
bool takeOne(CMIOObjectID stream);
// Keep a copy of each taken sample's pixels (off by default).
bool setRecordPixels(CMIOObjectID stream, bool record);

struct TakenSample {
  bool foreign = false;  // the placeholder of enqueueForeign, not a sample
  CMTime duration{};
  CMTime presentationTime{};
  CMTime decodeTime{};
  bool dataReady = false;
  size_t width = 0;
  size_t height = 0;
  size_t bytesPerRow = 0;
  OSType pixelFormat = 0;
  std::vector<uint8_t> pixels;  // height * bytesPerRow bytes when recorded
};
std::vector<TakenSample> takenSamples(CMIOObjectID stream);
size_t takenCount(CMIOObjectID stream);
// Successful enqueues into the stream's queue, by anyone.
uint64_t enqueuedCount(CMIOObjectID stream);
bool waitForTaken(CMIOObjectID stream, size_t count, std::chrono::milliseconds timeout);
// Forgets the taken samples and zeroes both counts.
void clearTakenSamples(CMIOObjectID stream);

// Observations of a stream.
bool streamStarted(CMIOObjectID stream);
bool callbackRegistered(CMIOObjectID stream);
// Elements in the stream's queue; -1 for an unknown stream.
int32_t queueCount(CMIOObjectID stream);
// Puts a placeholder element, not a sample, into the stream's queue, as
// another client would; the consumer recognises it and releases nothing.
bool enqueueForeign(CMIOObjectID stream);

}  // namespace standin::hardware

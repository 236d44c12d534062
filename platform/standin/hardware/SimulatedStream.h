// One simulated stream: its buffer queue (one object for the stream's life),
// the registered queue-altered callback, the started flag and the consumer
// thread that takes samples out of the queue.
//
// One mutex guards the callback, the flags and the records; the consumer holds
// it for the whole of a take (dequeue, callback, release), so a stop or a
// detach that returns has no take or callback still running.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>
#include <StandIn/SimulatedSystem.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "HardwareStream.h"

namespace standin::hardware {

class SimulatedStream : public HardwareStream {
 public:
  // Null when the queue cannot be made (a capacity the queue refuses).
  static std::shared_ptr<SimulatedStream> make(CMIOObjectID id, const StreamOptions& options);
  ~SimulatedStream() override;
  SimulatedStream(const SimulatedStream&) = delete;
  SimulatedStream& operator=(const SimulatedStream&) = delete;

  // Ends the consumer thread; the stream takes nothing afterwards.
  void shutDown() override;

  OSStatus copyQueue(CMIODeviceStreamQueueAlteredProc proc, void* refCon, CMSimpleQueueRef* queueOut) override;
  OSStatus start() override;
  OSStatus stop() override;
  void enqueued() override;

  bool setMode(ConsumerMode mode);
  bool takeOne();
  void setRecordPixels(bool record);
  bool enqueueForeign();

  std::vector<TakenSample> taken() const;
  size_t takenCount() const;
  uint64_t enqueuedCount() const;
  bool waitForTaken(size_t count, std::chrono::milliseconds timeout) const;
  void clearTaken();
  bool started() const;
  bool callbackRegistered() const;
  int32_t queueCount() const;

 private:
  SimulatedStream(CMIOObjectID id, CMSimpleQueueRef queue);
  void run();
  // Takes the oldest element, if any; mutex_ held.
  bool takeLocked();
  TakenSample inspect(const void* element) const;

  const CMIOObjectID id_;
  CMSimpleQueueRef const queue_;  // the stream's own reference

  mutable std::mutex mutex_;
  std::condition_variable wakeup_;
  mutable std::condition_variable takenChanged_;
  CMIODeviceStreamQueueAlteredProc proc_ = nullptr;
  void* refCon_ = nullptr;
  bool started_ = false;
  bool quit_ = false;
  bool wakePending_ = false;
  bool recordPixels_ = false;
  ConsumerMode mode_ = ConsumerMode::TakeAtOnce;
  uint64_t takeRequests_ = 0;
  uint64_t takesServed_ = 0;
  bool lastTakeResult_ = false;
  size_t takenCount_ = 0;
  uint64_t enqueuedCount_ = 0;
  std::vector<TakenSample> taken_;
  std::thread thread_;
};

}  // namespace standin::hardware

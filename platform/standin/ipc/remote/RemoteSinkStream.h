// A sink stream that another process publishes, as a producer here uses it:
// the queue that CMIOStreamCopyBufferQueue hands out and a consumer thread
// that takes the producer's samples to the publisher. A sample is taken only
// while the stream is started and the publisher has room for it (two samples in
// transit or waiting); taking it means dequeuing it, calling the altered
// callback with it as the token, and sending it. Stop is synchronous: once it
// returns nothing more is taken, and the publisher has stopped the stream.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/CrossProcessInterface.h"

namespace standin::ipc {

class PublisherLink;

class RemoteSinkStream : public hardware::HardwareStream, public std::enable_shared_from_this<RemoteSinkStream> {
 public:
  static constexpr int32_t kQueueCapacity = 1;
  // Samples in transit or waiting at the publisher, per start.
  static constexpr int kCredits = 2;

  static std::shared_ptr<RemoteSinkStream> make(CMIOObjectID id, std::weak_ptr<PublisherLink> link, uint32_t handle);
  ~RemoteSinkStream() override;

  OSStatus copyQueue(CMIODeviceStreamQueueAlteredProc proc, void* refCon, CMSimpleQueueRef* queueOut) override;
  OSStatus start() override;
  OSStatus stop() override;
  void enqueued() override;
  void shutDown() override;

  // The publisher has room again, for the start of that number.
  void credit(uint64_t generation);

 private:
  struct Private {};

 public:
  RemoteSinkStream(Private, CMIOObjectID id, std::weak_ptr<PublisherLink> link, uint32_t handle,
                   CMSimpleQueueRef queue);

 private:
  void run();
  bool canTakeLocked() const;
  void takeLocked();

  const CMIOObjectID id_;
  const std::weak_ptr<PublisherLink> link_;
  const uint32_t handle_;
  CMSimpleQueueRef const queue_;  // the stream's own reference

  // Wakes the consumer. Its lock is a leaf, so an enqueue never waits for a
  // take (whose callback may need a lock that the enqueuing thread holds).
  class Wakeup {
   public:
    uint64_t current();
    void wake();
    void waitPast(uint64_t seen);

   private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t count_ = 0;
  };

  // Held for a whole take; recursive, so that the callback may stop the
  // stream or detach itself.
  std::recursive_mutex mutex_;
  Wakeup wakeup_;
  CMIODeviceStreamQueueAlteredProc proc_ = nullptr;
  void* refCon_ = nullptr;
  bool started_ = false;
  // A stop is waiting for its answer: taking has paused, credits still count.
  bool stopping_ = false;
  int credits_ = 0;
  bool quit_ = false;
  // A stop the publisher neither answered nor outlived: asked again next time.
  bool stopUnconfirmed_ = false;
  uint64_t generation_ = 0;
  std::thread thread_;
};

}  // namespace standin::ipc

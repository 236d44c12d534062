// A source stream that another process publishes, as a video program here
// reads it: what the publisher sends while the stream is started lands in
// the queue that CMIOStreamCopyBufferQueue hands out, with the altered
// callback after each (on a platform thread, the sample as token); the
// reader dequeues and owns them. A reader that does not keep up loses the
// newest frames: a frame that finds the queue full is let go at once. Stop
// is synchronous: once it returns nothing more lands in the queue.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>
#include <dispatch/dispatch.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "framework/CrossProcessInterface.h"
#include "ipc/frames/Held.h"

namespace standin::ipc {

class PublisherLink;

class RemoteSourceStream : public hardware::HardwareStream, public std::enable_shared_from_this<RemoteSourceStream> {
 public:
  static constexpr int32_t kQueueCapacity = 8;

  static std::shared_ptr<RemoteSourceStream> make(CMIOObjectID id, std::weak_ptr<PublisherLink> link, uint32_t handle);
  ~RemoteSourceStream() override;

  OSStatus copyQueue(CMIODeviceStreamQueueAlteredProc proc, void* refCon, CMSimpleQueueRef* queueOut) override;
  OSStatus start() override;
  OSStatus stop() override;
  void shutDown() override;

  // A frame the publisher sent; handed on off the connection's thread.
  void deliver(Held<CMSampleBufferRef> sample);

 private:
  struct Private {};

 public:
  RemoteSourceStream(Private, CMIOObjectID id, std::weak_ptr<PublisherLink> link, uint32_t handle,
                     CMSimpleQueueRef queue);

 private:
  void land(Held<CMSampleBufferRef> sample);
  void drainLocked();

  const CMIOObjectID id_;
  const std::weak_ptr<PublisherLink> link_;
  const uint32_t handle_;
  CMSimpleQueueRef const queue_;  // the stream's own reference
  const dispatch_queue_t delivery_;

  // Held while a frame lands and its callback runs; recursive, so that the
  // callback may stop the stream or detach itself.
  std::recursive_mutex mutex_;
  CMIODeviceStreamQueueAlteredProc proc_ = nullptr;
  void* refCon_ = nullptr;
  bool started_ = false;
  bool quit_ = false;
};

}  // namespace standin::ipc

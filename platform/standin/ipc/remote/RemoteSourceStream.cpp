#include "RemoteSourceStream.h"

#include <string>

#include "framework/CrossProcessInterface.h"
#include "PublisherLink.h"

namespace standin::ipc {
namespace {

opaqueCMSimpleQueue& queueObject(CMSimpleQueueRef queue) {
  return const_cast<opaqueCMSimpleQueue&>(*media::CFObject::as<opaqueCMSimpleQueue>(queue));
}

}  // namespace

std::shared_ptr<RemoteSourceStream> RemoteSourceStream::make(CMIOObjectID id, std::weak_ptr<PublisherLink> link,
                                                             uint32_t handle) {
  auto queue = Held<CMSimpleQueueRef>::adopt(media::makeObject<opaqueCMSimpleQueue>(kQueueCapacity));
  return std::make_shared<RemoteSourceStream>(Private{}, id, std::move(link), handle, queue.release());
}

RemoteSourceStream::RemoteSourceStream(Private, CMIOObjectID id, std::weak_ptr<PublisherLink> link, uint32_t handle,
                                       CMSimpleQueueRef queue)
    : id_(id),
      link_(std::move(link)),
      handle_(handle),
      queue_(queue),
      delivery_(
          dispatch_queue_create(("com.kestro.standin.source." + std::to_string(id)).c_str(), DISPATCH_QUEUE_SERIAL)) {}

RemoteSourceStream::~RemoteSourceStream() {
  {
    std::lock_guard lock(mutex_);
    drainLocked();
  }
  Held<CMSimpleQueueRef>::adopt(queue_);
}

OSStatus RemoteSourceStream::copyQueue(CMIODeviceStreamQueueAlteredProc proc, void* refCon,
                                       CMSimpleQueueRef* queueOut) {
  std::lock_guard lock(mutex_);
  proc_ = proc;
  refCon_ = proc == nullptr ? nullptr : refCon;
  *queueOut = Held<CMSimpleQueueRef>::retain(queue_).release();
  return kCMIOHardwareNoError;
}

OSStatus RemoteSourceStream::start() {
  {
    std::lock_guard lock(mutex_);
    if (quit_) {
      return kCMIOHardwareBadStreamError;
    }
    if (started_) {
      return kCMIOHardwareNoError;
    }
    // Frames sent once the publisher has started are not to be missed.
    started_ = true;
  }
  auto link = link_.lock();
  const auto answer = link ? link->request(MessageType::StartStream, handle_) : std::nullopt;
  const OSStatus status = !link     ? kCMIOHardwareBadStreamError
                          : !answer ? kCMIOHardwareUnspecifiedError
                                    : answer->status;
  if (status != kCMIOHardwareNoError) {
    std::lock_guard lock(mutex_);
    started_ = false;
  }
  return status;
}

OSStatus RemoteSourceStream::stop() {
  {
    // A frame lands under the mutex, so none lands after this.
    std::lock_guard lock(mutex_);
    if (!started_) {
      return kCMIOHardwareNoError;
    }
    started_ = false;
  }
  if (auto link = link_.lock()) {
    link->request(MessageType::StopStream, handle_);
  }
  return kCMIOHardwareNoError;
}

void RemoteSourceStream::shutDown() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  started_ = false;
  proc_ = nullptr;
  refCon_ = nullptr;
}

void RemoteSourceStream::deliver(Held<CMSampleBufferRef> sample) {
  // Off the connection's thread: the callback may call back into the platform.
  auto carried = std::make_shared<Held<CMSampleBufferRef>>(std::move(sample));
  std::weak_ptr<RemoteSourceStream> weak = weak_from_this();
  dispatch_async(delivery_, [weak, carried] {
    if (auto self = weak.lock()) {
      self->land(std::move(*carried));
    }
  });
}

void RemoteSourceStream::land(Held<CMSampleBufferRef> sample) {
  std::lock_guard lock(mutex_);
  if (!started_) {
    return;  // let go as `sample` goes
  }
  if (queueObject(queue_).enqueue(sample.get()) != noErr) {
    return;  // the reader is behind: the newest frame is lost
  }
  // The queue holds the reference now, for the reader to take.
  CMSampleBufferRef landed = sample.release();
  if (proc_ != nullptr) {
    proc_(id_, landed, refCon_);
  }
}

void RemoteSourceStream::drainLocked() {
  while (const void* element = queueObject(queue_).dequeue()) {
    Held<CMSampleBufferRef>::adopt(static_cast<CMSampleBufferRef>(const_cast<void*>(element)));
  }
}

}  // namespace standin::ipc

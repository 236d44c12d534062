#include "RemoteSinkStream.h"

#include <algorithm>

#include "framework/CrossProcessInterface.h"
#include "ipc/frames/Held.h"
#include "PublisherLink.h"
#include "PromptWakeups.h"

namespace standin::ipc {
namespace {

// What a start or stop gets when the publisher never answers it: the
// hardware interface's unspecified error, for want of a status of its own.
constexpr OSStatus kUnansweredStatus = kCMIOHardwareUnspecifiedError;

opaqueCMSimpleQueue& queueObject(CMSimpleQueueRef queue) {
  return const_cast<opaqueCMSimpleQueue&>(*media::CFObject::as<opaqueCMSimpleQueue>(queue));
}

}  // namespace

std::shared_ptr<RemoteSinkStream> RemoteSinkStream::make(CMIOObjectID id, std::weak_ptr<PublisherLink> link,
                                                         uint32_t handle) {
  auto queue = Held<CMSimpleQueueRef>::adopt(media::makeObject<opaqueCMSimpleQueue>(kQueueCapacity));
  auto stream = std::make_shared<RemoteSinkStream>(Private{}, id, std::move(link), handle, queue.release());
  hardware::QueueWakeups::shared().add(stream->queue_, stream);
  stream->thread_ = std::thread([raw = stream.get()] {
    kestro::preferPromptWakeups();
    raw->run();
  });
  return stream;
}

RemoteSinkStream::RemoteSinkStream(Private, CMIOObjectID id, std::weak_ptr<PublisherLink> link, uint32_t handle,
                                   CMSimpleQueueRef queue)
    : id_(id), link_(std::move(link)), handle_(handle), queue_(queue) {}

RemoteSinkStream::~RemoteSinkStream() {
  shutDown();
  hardware::QueueWakeups::shared().remove(queue_);
  // What is left in the queue belongs to whoever enqueued it.
  Held<CMSimpleQueueRef>::adopt(queue_);
}

OSStatus RemoteSinkStream::copyQueue(CMIODeviceStreamQueueAlteredProc proc, void* refCon, CMSimpleQueueRef* queueOut) {
  std::lock_guard lock(mutex_);
  proc_ = proc;
  refCon_ = proc == nullptr ? nullptr : refCon;
  *queueOut = Held<CMSimpleQueueRef>::retain(queue_).release();
  return kCMIOHardwareNoError;
}

OSStatus RemoteSinkStream::start() {
  {
    std::lock_guard lock(mutex_);
    if (quit_) {
      return kCMIOHardwareBadStreamError;
    }
    if (started_) {
      return kCMIOHardwareNoError;
    }
  }
  auto link = link_.lock();
  if (!link) {
    return kCMIOHardwareBadStreamError;
  }
  const auto answer = link->request(MessageType::StartStream, handle_);
  if (!answer) {
    return kUnansweredStatus;  // the publisher went or did not answer
  }
  {
    // It answered, so it has also handled any stop sent before.
    std::lock_guard lock(mutex_);
    stopUnconfirmed_ = false;
  }
  if (answer->status != kCMIOHardwareNoError) {
    return answer->status;
  }
  {
    std::lock_guard lock(mutex_);
    started_ = !quit_;
    credits_ = started_ ? kCredits : 0;
    generation_ = answer->generation;
  }
  wakeup_.wake();
  return kCMIOHardwareNoError;
}

OSStatus RemoteSinkStream::stop() {
  bool wasStarted = false;
  {
    // A take holds the mutex from dequeue to send, so none runs after this.
    std::lock_guard lock(mutex_);
    if (!started_ && !stopUnconfirmed_) {
      return kCMIOHardwareNoError;
    }
    wasStarted = started_;
    // Credits still count while the stop waits, in case it is not answered.
    stopping_ = started_;
    started_ = false;
  }
  // The publisher stops its side before the call returns; a publisher that
  // has gone has stopped already. One that is there and does not answer has
  // not confirmed anything: the call fails as a timed-out call does.
  auto link = link_.lock();
  const bool unanswered = link && !link->request(MessageType::StopStream, handle_) && link->isAlive();
  {
    std::lock_guard lock(mutex_);
    stopUnconfirmed_ = unanswered;
    stopping_ = false;
    // Not stopped, as the caller is told, and the publisher does not carry
    // out a request begun that late: the stream keeps taking.
    started_ = unanswered && wasStarted && !quit_;
    if (!started_) {
      credits_ = 0;
      return unanswered ? kUnansweredStatus : kCMIOHardwareNoError;
    }
  }
  wakeup_.wake();
  return kUnansweredStatus;
}

void RemoteSinkStream::enqueued() { wakeup_.wake(); }

void RemoteSinkStream::credit(uint64_t generation) {
  {
    std::lock_guard lock(mutex_);
    if ((!started_ && !stopping_) || generation != generation_) {
      return;  // a credit from before the last stop
    }
    credits_ = std::min(credits_ + 1, kCredits);
  }
  wakeup_.wake();
}

void RemoteSinkStream::shutDown() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    started_ = false;
    stopping_ = false;
    credits_ = 0;
    // The stream is gone, so nobody else will ever take what waits: it is
    // taken, and let go, here. The producer may have closed its side already.
    while (const void* element = queueObject(queue_).dequeue()) {
      if (proc_ != nullptr) {
        proc_(id_, const_cast<void*>(element), refCon_);
      }
      auto sample = static_cast<CMSampleBufferRef>(const_cast<void*>(element));
      if (media::CFObject::as<opaqueCMSampleBuffer>(sample) != nullptr) {
        Held<CMSampleBufferRef>::adopt(sample);
      }
    }
    proc_ = nullptr;
    refCon_ = nullptr;
  }
  wakeup_.wake();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
    thread_.join();
  }
}

bool RemoteSinkStream::canTakeLocked() const { return started_ && credits_ > 0 && queueObject(queue_).count() > 0; }

void RemoteSinkStream::run() {
  while (true) {
    // Read before looking, so a change after the look is not slept through.
    const uint64_t seen = wakeup_.current();
    {
      std::lock_guard lock(mutex_);
      if (quit_) {
        return;
      }
      if (canTakeLocked()) {
        takeLocked();
        continue;
      }
    }
    wakeup_.waitPast(seen);
  }
}

uint64_t RemoteSinkStream::Wakeup::current() {
  std::lock_guard lock(mutex_);
  return count_;
}

void RemoteSinkStream::Wakeup::wake() {
  {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  changed_.notify_all();
}

void RemoteSinkStream::Wakeup::waitPast(uint64_t seen) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return count_ != seen; });
}

void RemoteSinkStream::takeLocked() {
  const void* element = queueObject(queue_).dequeue();
  if (element == nullptr) {
    return;
  }
  // Dequeued first, then the producer hears that its sample was taken.
  if (proc_ != nullptr) {
    proc_(id_, const_cast<void*>(element), refCon_);
  }
  auto sample = static_cast<CMSampleBufferRef>(const_cast<void*>(element));
  if (media::CFObject::as<opaqueCMSampleBuffer>(sample) == nullptr) {
    return;  // not a sample: nothing of ours to send or release
  }
  // The consumer owns the sample now; the publisher gets its pixels' block.
  auto owned = Held<CMSampleBufferRef>::adopt(sample);
  auto link = link_.lock();
  if (link && link->sendFrame(owned.get(), handle_)) {
    --credits_;
  }
}

}  // namespace standin::ipc

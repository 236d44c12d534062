/*
 * Plays the consumer of a stream's buffer queue: its own thread dequeues elements, passes each to
 * the registered callback if there is one, releases the samples and keeps records for tests to
 * read. An enqueue arrives through QueueWakeups and enqueued(), which wakes run(). Depending on
 * the mode, run() drains the queue or takes one element per takeOne() call. Of the two condition
 * variables, wakeup_ carries work to the consumer and takenChanged_ carries results back to
 * waiting callers.
 */
#include "SimulatedStream.h"

#include <CoreMedia/CoreMedia.h>
#include <CoreVideo/CoreVideo.h>

#include "QueueWakeups.h"

namespace standin::hardware {
namespace {

// What enqueueForeign puts into a queue: not an object, never released.
const char kForeignElement = 0;

}  // namespace

std::shared_ptr<SimulatedStream> SimulatedStream::make(CMIOObjectID id, const StreamOptions& options) {
  CMSimpleQueueRef queue = nullptr;
  if (CMSimpleQueueCreate(kCFAllocatorDefault, options.queueCapacity, &queue) != noErr || queue == nullptr) {
    return nullptr;
  }
  std::shared_ptr<SimulatedStream> stream(new SimulatedStream(id, queue));
  QueueWakeups::shared().add(queue, stream);
  // The thread gets a raw pointer because a shared one would keep the stream alive, and the
  // destructor that ends the thread would not run on its own.
  stream->thread_ = std::thread([raw = stream.get()] { raw->run(); });
  return stream;
}

SimulatedStream::SimulatedStream(CMIOObjectID id, CMSimpleQueueRef queue) : id_(id), queue_(queue) {}

SimulatedStream::~SimulatedStream() {
  shutDown();
  // The map entry goes before the reference does, while the queue's address, which is the key,
  // cannot yet belong to a newer queue.
  QueueWakeups::shared().remove(queue_);
  // The consumer owned what it had not taken yet only while it ran; what is
  // left in the queue belongs to whoever enqueued it.
  CFRelease(queue_);
}

void SimulatedStream::shutDown() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    quit_ = true;
    started_ = false;
    proc_ = nullptr;
    refCon_ = nullptr;
  }
  wakeup_.notify_all();
  takenChanged_.notify_all();
  // Joined with mutex_ released, since run() needs it to see quit_ and leave. A second call finds
  // nothing joinable, so the destructor may follow an explicit shutDown().
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
    thread_.join();
  }
}

OSStatus SimulatedStream::copyQueue(CMIODeviceStreamQueueAlteredProc proc, void* refCon, CMSimpleQueueRef* queueOut) {
  std::lock_guard<std::mutex> guard(mutex_);
  proc_ = proc;
  refCon_ = proc == nullptr ? nullptr : refCon;
  CFRetain(queue_);
  *queueOut = queue_;
  return kCMIOHardwareNoError;
}

OSStatus SimulatedStream::start() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    started_ = true;
    // Elements queued before the start have had their wake-up already, so one is raised here to
    // get them taken.
    wakePending_ = true;
  }
  wakeup_.notify_all();
  return kCMIOHardwareNoError;
}

OSStatus SimulatedStream::stop() {
  // Takes hold the mutex from dequeue to release, so none is running after this.
  std::lock_guard<std::mutex> guard(mutex_);
  started_ = false;
  return kCMIOHardwareNoError;
}

void SimulatedStream::enqueued() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ++enqueuedCount_;
    // Stays set while the stream is stopped or on demand; the consumer clears it when it next
    // drains.
    wakePending_ = true;
  }
  wakeup_.notify_all();
}

bool SimulatedStream::setMode(ConsumerMode mode) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    mode_ = mode;
    wakePending_ = true;
  }
  wakeup_.notify_all();
  return true;
}

bool SimulatedStream::takeOne() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (quit_ || mode_ != ConsumerMode::OnDemand || !started_) {
    return false;
  }
  // Tickets pair a caller with its take: with 4 requests made and served, this one is 5, the
  // consumer sees 4 < 5, tries one take and raises takesServed_ to 5, which ends the wait.
  const uint64_t ticket = ++takeRequests_;
  wakeup_.notify_all();
  takenChanged_.wait(lock, [&] { return quit_ || takesServed_ >= ticket; });
  return takesServed_ >= ticket && lastTakeResult_;
}

void SimulatedStream::setRecordPixels(bool record) {
  std::lock_guard<std::mutex> guard(mutex_);
  recordPixels_ = record;
}

bool SimulatedStream::enqueueForeign() {
  // Not under mutex_: the enqueue wakes this stream's consumer.
  return CMSimpleQueueEnqueue(queue_, &kForeignElement) == noErr;
}

std::vector<TakenSample> SimulatedStream::taken() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return taken_;
}

size_t SimulatedStream::takenCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return takenCount_;
}

uint64_t SimulatedStream::enqueuedCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return enqueuedCount_;
}

bool SimulatedStream::waitForTaken(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The count is a total since the last clearTaken(), not an increment: after 3 takes, waiting for
  // 5 needs 2 more.
  return takenChanged_.wait_for(lock, timeout, [&] { return takenCount_ >= count; });
}

void SimulatedStream::clearTaken() {
  std::lock_guard<std::mutex> guard(mutex_);
  taken_.clear();
  takenCount_ = 0;
  enqueuedCount_ = 0;
}

bool SimulatedStream::started() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return started_;
}

bool SimulatedStream::callbackRegistered() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return proc_ != nullptr;
}

int32_t SimulatedStream::queueCount() const { return CMSimpleQueueGetCount(queue_); }

void SimulatedStream::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wakeup_.wait(lock, [&] {
      return quit_ || takesServed_ < takeRequests_ || (wakePending_ && started_ && mode_ == ConsumerMode::TakeAtOnce);
    });
    if (quit_) {
      break;
    }
    if (takesServed_ < takeRequests_) {
      // The mode and started flag are checked again because they may have changed since takeOne()
      // looked. A refused or empty take still counts as served, or its caller would wait on.
      lastTakeResult_ = started_ && mode_ == ConsumerMode::OnDemand && takeLocked();
      ++takesServed_;
      takenChanged_.notify_all();
      continue;
    }
    // Cleared before draining, under the lock: an enqueued() call that arrives meanwhile blocks,
    // then sets the flag again and causes another pass, at worst over an empty queue.
    wakePending_ = false;
    while (!quit_ && started_ && mode_ == ConsumerMode::TakeAtOnce && takeLocked()) {
    }
  }
  takesServed_ = takeRequests_;
  takenChanged_.notify_all();
}

bool SimulatedStream::takeLocked() {
  const void* element = CMSimpleQueueDequeue(queue_);
  if (element == nullptr) {
    return false;
  }
  // Read before the release below, which may drop the last reference to the sample.
  TakenSample record = inspect(element);
  if (proc_ != nullptr) {
    // Runs with mutex_ held, so the callback must not call back into methods that lock it, such as
    // stop() or copyQueue().
    proc_(id_, const_cast<void*>(element), refCon_);
  }
  if (element != &kForeignElement) {
    CFRelease(element);
  }
  taken_.push_back(std::move(record));
  ++takenCount_;
  takenChanged_.notify_all();
  return true;
}

TakenSample SimulatedStream::inspect(const void* element) const {
  TakenSample record;
  if (element == &kForeignElement) {
    record.foreign = true;
    return record;
  }
  auto sample = static_cast<CMSampleBufferRef>(const_cast<void*>(element));
  record.duration = CMSampleBufferGetDuration(sample);
  record.presentationTime = CMSampleBufferGetPresentationTimeStamp(sample);
  record.decodeTime = CMSampleBufferGetDecodeTimeStamp(sample);
  record.dataReady = CMSampleBufferDataIsReady(sample) != 0;
  CVPixelBufferRef pixels = CMSampleBufferGetImageBuffer(sample);
  if (pixels == nullptr) {
    return record;
  }
  record.width = CVPixelBufferGetWidth(pixels);
  record.height = CVPixelBufferGetHeight(pixels);
  record.bytesPerRow = CVPixelBufferGetBytesPerRow(pixels);
  record.pixelFormat = CVPixelBufferGetPixelFormatType(pixels);
  if (recordPixels_ && CVPixelBufferLockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly) == kCVReturnSuccess) {
    const void* base = CVPixelBufferGetBaseAddress(pixels);
    if (base != nullptr) {
      const auto* bytes = static_cast<const uint8_t*>(base);
      // Copies whole rows, padding included: 720 rows of 5120 bytes give 3,686,400 bytes. A copy
      // is needed because pooled buffers are reused after release.
      record.pixels.assign(bytes, bytes + record.height * record.bytesPerRow);
    }
    CVPixelBufferUnlockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  }
  return record;
}

}  // namespace standin::hardware

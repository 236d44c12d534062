/*
 * Hands out a camera stream's samples one at a time from its CoreMediaIO queue. The callback and
 * the reading thread share only a counter guarded by the mutex; the samples travel through the
 * queue itself. open() attaches the callback before it starts the stream, and close() undoes both
 * in reverse.
 */
#include "SourceStreamReader.h"

namespace kestro::viewer {

// Adds the status as four characters when all its bytes are printable: 1852797029 is 0x6E6F7065
// and gains 'nope', while -50 stays a plain number.
std::string statusText(const char* call, OSStatus status) {
  std::string text = std::string(call) + " failed (OSStatus " + std::to_string(status);
  const auto code = static_cast<uint32_t>(status);
  char chars[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                   static_cast<char>(code), '\0'};
  bool printable = true;
  for (int i = 0; i < 4; ++i) {
    printable = printable && chars[i] >= 0x20 && chars[i] <= 0x7e;
  }
  return text + (printable ? std::string(", '") + chars + "')" : std::string(")"));
}

std::unique_ptr<SourceStreamReader> SourceStreamReader::open(const CameraStream& camera, std::string& why) {
  // Created first because its address goes to the callback, which may run before open() returns.
  std::unique_ptr<SourceStreamReader> reader(new SourceStreamReader(camera));
  OSStatus status =
      CMIOStreamCopyBufferQueue(camera.stream, &SourceStreamReader::queueAltered, reader.get(), reader->queue_.out());
  if (status != kCMIOHardwareNoError || !reader->queue_) {
    why = status != kCMIOHardwareNoError ? statusText("CMIOStreamCopyBufferQueue", status)
                                         : "CMIOStreamCopyBufferQueue returned no queue";
    return nullptr;
  }
  status = CMIODeviceStartStream(camera.device, camera.stream);
  if (status != kCMIOHardwareNoError) {
    why = statusText("CMIODeviceStartStream", status);
    return nullptr;  // the destructor detaches and releases the queue
  }
  reader->started_ = true;
  return reader;
}

SourceStreamReader::~SourceStreamReader() { close(); }

void SourceStreamReader::close() {
  if (started_) {
    // A camera that has gone answers with an error; the stream is over either way.
    CMIODeviceStopStream(camera_.device, camera_.stream);
    started_ = false;
  }
  if (!queue_) {
    return;
  }
  // After the detach returns, the callback no longer runs with this object.
  CFReference<CMSimpleQueueRef> detached;
  CMIOStreamCopyBufferQueue(camera_.stream, nullptr, nullptr, detached.out());
  // Samples still queued belong to this side and would leak if not released.
  while (const void* sample = CMSimpleQueueDequeue(queue_.get())) {
    CFRelease(sample);
  }
  queue_.reset();
}

CFReference<CMSampleBufferRef> SourceStreamReader::next(std::chrono::milliseconds timeout) {
  if (!queue_) {
    return {};
  }
  std::unique_lock lock(mutex_);
  // Read under the lock that wake() also needs, so a change after the failed dequeue is still
  // noticed by the wait. Comparing counters also filters out spurious wake-ups.
  const uint64_t seen = alterations_;
  auto dequeue = [this] {
    // Only this thread takes from the queue, so a full one stays full until here.
    tookFromFullQueue_ = CMSimpleQueueGetCount(queue_.get()) >= CMSimpleQueueGetCapacity(queue_.get());
    return CFReference<CMSampleBufferRef>(
        static_cast<CMSampleBufferRef>(const_cast<void*>(CMSimpleQueueDequeue(queue_.get()))));
  };
  if (auto sample = dequeue()) {
    return sample;
  }
  changed_.wait_for(lock, timeout, [&] { return alterations_ != seen; });
  // Also reached after a timeout or a plain wake(), when the result may be empty.
  return dequeue();
}

void SourceStreamReader::wake() {
  {
    std::lock_guard lock(mutex_);
    ++alterations_;
  }
  changed_.notify_all();
}

void SourceStreamReader::queueAltered(CMIOStreamID /*stream*/, void* /*token*/, void* refCon) {
  static_cast<SourceStreamReader*>(refCon)->wake();
}

}  // namespace kestro::viewer

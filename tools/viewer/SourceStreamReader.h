// The camera's source stream, opened as a video program opens it: its buffer
// queue with a queue-altered callback, then a start. The callback only wakes
// the reading thread, which dequeues the samples it then owns. Closing stops
// the stream, detaches the callback and releases every sample and the queue.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "CFReference.h"
#include "CameraLookup.h"

namespace kestro::viewer {

class SourceStreamReader {
 public:
  // Null when the stream is refused; `why` then names the call and status.
  static std::unique_ptr<SourceStreamReader> open(const CameraStream& camera, std::string& why);
  ~SourceStreamReader();
  SourceStreamReader(const SourceStreamReader&) = delete;
  SourceStreamReader& operator=(const SourceStreamReader&) = delete;

  // The next sample, waiting up to `timeout`; empty when none came.
  CFReference<CMSampleBufferRef> next(std::chrono::milliseconds timeout);
  // Whether the queue was full when next() took its sample: the stream drops
  // the newest frame while it is.
  bool tookFromFullQueue() const { return tookFromFullQueue_; }
  // Wakes a waiting next() early (for a stop request).
  void wake();
  void close();

 private:
  explicit SourceStreamReader(const CameraStream& camera) : camera_(camera) {}
  static void queueAltered(CMIOStreamID stream, void* token, void* refCon);

  const CameraStream camera_;
  CFReference<CMSimpleQueueRef> queue_;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t alterations_ = 0;
  bool tookFromFullQueue_ = false;
};

std::string statusText(const char* call, OSStatus status);

}  // namespace kestro::viewer

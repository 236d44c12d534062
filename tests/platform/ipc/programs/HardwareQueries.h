// The hardware interface as a video program or producer uses it, shared by
// the cross-process tests and their helper programs.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "PollUntil.h"

namespace ipc_test {

// Asks the CoreMediaIO hardware interface for object lists and text properties, and attaches to
// the first stream of a device in a chosen scope. The two query functions turn a failed property
// call into an empty result, so a caller cannot tell failure from having nothing to list.
// StreamQueue builds on the list query: it attaches in its constructor, leaves starting and
// stopping to its owner, and keeps its queue readable after detach() until it is destroyed.
inline std::vector<CMIOObjectID> objectList(CMIOObjectID object, CMIOObjectPropertySelector selector,
                                            CMIOObjectPropertyScope scope = kCMIOObjectPropertyScopeGlobal) {
  const CMIOObjectPropertyAddress address{selector, scope, kCMIOObjectPropertyElementMain};
  UInt32 size = 0;
  if (CMIOObjectGetPropertyDataSize(object, &address, 0, nullptr, &size) != kCMIOHardwareNoError) {
    return {};
  }
  std::vector<CMIOObjectID> list(size / sizeof(CMIOObjectID));
  UInt32 used = 0;
  if (CMIOObjectGetPropertyData(object, &address, 0, nullptr, size, &used, list.data()) != kCMIOHardwareNoError) {
    return {};
  }
  // The list can shrink between the two calls, so the length follows the bytes really written:
  // with room for three 4-byte IDs and 8 bytes used, two remain.
  list.resize(used / sizeof(CMIOObjectID));
  return list;
}

inline std::string textProperty(CMIOObjectID object, CMIOObjectPropertySelector selector) {
  const CMIOObjectPropertyAddress address{selector, kCMIOObjectPropertyScopeGlobal, kCMIOObjectPropertyElementMain};
  CFStringRef value = nullptr;
  UInt32 used = 0;
  if (CMIOObjectGetPropertyData(object, &address, 0, nullptr, sizeof value, &used, &value) != kCMIOHardwareNoError ||
      value == nullptr) {
    return {};
  }
  char buffer[256] = {};
  CFStringGetCString(value, buffer, sizeof buffer, kCFStringEncodingUTF8);
  // The property call hands over a reference that the caller owns, so it is released once the text
  // is copied out.
  CFRelease(value);
  return buffer;
}

// The device whose UID is `uid`, once it is listed; kCMIOObjectUnknown when it
// is not within `timeout` or `giveUp` is set meanwhile.
inline CMIOObjectID findDevice(const std::string& uid, std::chrono::milliseconds timeout,
                               const std::atomic<bool>* giveUp = nullptr) {
  CMIOObjectID found = kCMIOObjectUnknown;
  testwaits::pollUntil(
      [&] {
        for (CMIOObjectID device : objectList(kCMIOObjectSystemObject, kCMIOHardwarePropertyDevices)) {
          if (textProperty(device, kCMIODevicePropertyDeviceUID) == uid) {
            found = device;
            return true;
          }
        }
        return giveUp != nullptr && giveUp->load();
      },
      timeout, std::chrono::milliseconds(20));
  return found;
}

// The first stream of a device in one scope, with its queue and callback.
// The owner detaches before it drains what is left, so nothing lands after;
// the queue reference goes last.
class StreamQueue {
 public:
  // When the scope has no stream, stream_ stays unknown, queue_ null and status_ at its initial
  // error, which copyStatus() then returns.
  StreamQueue(CMIOObjectID device, CMIOObjectPropertyScope scope, CMIODeviceStreamQueueAlteredProc altered,
              void* refCon)
      : device_(device) {
    const auto streams = objectList(device, kCMIODevicePropertyStreams, scope);
    if (!streams.empty()) {
      stream_ = streams.front();
      status_ = CMIOStreamCopyBufferQueue(stream_, altered, refCon, &queue_);
    }
  }
  ~StreamQueue() {
    detach();
    if (queue_ != nullptr) {
      CFRelease(queue_);
    }
  }
  StreamQueue(const StreamQueue&) = delete;
  StreamQueue& operator=(const StreamQueue&) = delete;

  void detach() {
    // Lets the destructor call this again after an owner that has already detached.
    if (detached_ || stream_ == kCMIOObjectUnknown) {
      return;
    }
    detached_ = true;
    CMSimpleQueueRef old = nullptr;
    // A null callback removes the one the constructor registered. A reference returned here is
    // apart from queue_, so releasing it leaves queue_ usable for draining.
    CMIOStreamCopyBufferQueue(stream_, nullptr, nullptr, &old);
    if (old != nullptr) {
      CFRelease(old);
    }
  }

  OSStatus copyStatus() const { return status_; }
  CMIOStreamID stream() const { return stream_; }
  CMSimpleQueueRef queue() const { return queue_; }
  OSStatus start() const { return CMIODeviceStartStream(device_, stream_); }
  OSStatus stop() const { return CMIODeviceStopStream(device_, stream_); }

 private:
  CMIOObjectID device_;
  CMIOStreamID stream_ = kCMIOObjectUnknown;
  CMSimpleQueueRef queue_ = nullptr;
  OSStatus status_ = kCMIOHardwareUnspecifiedError;
  bool detached_ = false;
};

}  // namespace ipc_test

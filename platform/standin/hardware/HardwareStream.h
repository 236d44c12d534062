// A stream as the hardware interface drives it: simulated in this process,
// or a stream that another process publishes, reached across a socket.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>

namespace standin::hardware {

class HardwareStream {
 public:
  virtual ~HardwareStream() = default;

  // CMIOStreamCopyBufferQueue after its fault checks.
  virtual OSStatus copyQueue(CMIODeviceStreamQueueAlteredProc proc, void* refCon, CMSimpleQueueRef* queueOut) = 0;
  virtual OSStatus start() = 0;
  virtual OSStatus stop() = 0;
  // Called after every successful enqueue into this stream's queue.
  virtual void enqueued() {}
  // The stream left the registry: it takes and delivers nothing more.
  virtual void shutDown() = 0;
};

}  // namespace standin::hardware

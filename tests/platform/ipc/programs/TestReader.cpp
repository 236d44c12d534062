// A video program for the cross-process tests: finds the device by its
// unique identifier through the hardware interface, reads COUNT frames from
// its source stream and reports each on stdout, then stops (or, with
// --stay, keeps reading until it is killed).
//
// ipc_test_reader UID COUNT [--stay]
#include <CoreMediaIO/CMIOHardware.h>
#include <StandIn/CrossProcess.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HardwareQueries.h"
#include "TestFrames.h"

namespace {

// Works through one sequence in main(): find the device, attach to its first input stream, start,
// read, stop, detach and drain. The framework's callback only counts queue changes and wakes the
// main thread, which does all the dequeuing and printing. The exit code is 2 for missing
// arguments, 1 when the device or stream cannot be had, and 0 after a regular stop.
std::mutex mutex;
std::condition_variable arrived;
size_t signals = 0;

void queueAltered(CMIOStreamID, void*, void*) {
  {
    std::lock_guard lock(mutex);
    ++signals;
  }
  arrived.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ipc_test_reader UID COUNT [--stay]\n");
    return 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string uid = argv[1];
  const size_t count = std::stoul(argv[2]);
  const bool stay = argc > 3 && std::strcmp(argv[3], "--stay") == 0;

  const CMIOObjectID device = ipc_test::findDevice(uid, std::chrono::seconds(30));
  const auto inputs = ipc_test::objectList(device, kCMIODevicePropertyStreams, kCMIODevicePropertyScopeInput);
  if (device == kCMIOObjectUnknown || inputs.empty()) {
    std::printf("no device\n");
    return 1;
  }
  const CMIOStreamID stream = inputs.front();
  CMSimpleQueueRef queue = nullptr;
  if (CMIOStreamCopyBufferQueue(stream, queueAltered, nullptr, &queue) != 0 ||
      CMIODeviceStartStream(device, stream) != 0) {
    std::printf("no stream\n");
    return 1;
  }
  std::printf("reading\n");
  size_t read = 0;
  while (stay || read < count) {
    {
      std::unique_lock lock(mutex);
      arrived.wait_for(lock, std::chrono::milliseconds(100), [] { return signals > 0; });
      signals = 0;
    }
    while (const void* element = CMSimpleQueueDequeue(queue)) {
      auto sample = static_cast<CMSampleBufferRef>(const_cast<void*>(element));
      uint64_t number = 0;
      const bool whole = ipc_test::readFrame(sample, number);
      const auto host = standin::crossprocess::sentHostTime(sample);
      if (read < count) {
        std::printf("frame %llu host %llu %s\n", static_cast<unsigned long long>(number),
                    static_cast<unsigned long long>(host.value_or(0)), whole ? "whole" : "damaged");
      }
      ++read;
      CFRelease(sample);
    }
  }
  const OSStatus stopped = CMIODeviceStopStream(device, stream);
  CMSimpleQueueRef detached = nullptr;
  CMIOStreamCopyBufferQueue(stream, nullptr, nullptr, &detached);
  CFRelease(detached);
  while (const void* element = CMSimpleQueueDequeue(queue)) {
    CFRelease(element);
  }
  CFRelease(queue);
  std::printf("stopped %d\n", static_cast<int>(stopped));
  return 0;
}

// The one road by which frames reach the video programs: producer frames
// from the sink stream (forward) and the source stream's black frames
// (sendBlackFrame), serialised on one output queue. Black frames are held
// back while the sink's frames are recent (decisions/RecentSinkFrame.h).
#pragma once

#include <CoreMedia/CoreMedia.h>
#include <mac/CMIOExtension.h>
#include <dispatch/dispatch.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace kestro {

class ZovaVavoRiveRoutingState {
 public:
  struct SinkActivity {
    bool sinkRunning;
    uint64_t lastSinkFrameNanoseconds;
  };

  ZovaVavoRiveRoutingState();
  ZovaVavoRiveRoutingState(const ZovaVavoRiveRoutingState&) = delete;
  ZovaVavoRiveRoutingState& operator=(const ZovaVavoRiveRoutingState&) = delete;

  // Both run synchronously on the output queue and never copy pixels. A
  // frame presented before the one sent last goes out as planPresentation
  // says (decisions/SampleTiming.h).
  void forward(CMSampleBufferRef sampleBuffer);
  void sendBlackFrame(CMSampleBufferRef sampleBuffer);

  // Frames that were to be presented just after the last one but could not
  // be wrapped anew; each went out with its own time, marked as a jump.
  uint64_t failedRetimes() const;

  // Kept by the source stream.
  void setSourceStream(const std::shared_ptr<mac::CMIOExtensionStream>& stream);
  void addSourceClient();
  void removeSourceClient();
  int64_t currentSourceClientCount() const;

  // Kept by the sink stream: a session start or end also forgets the last frame.
  void setSinkRunning(bool running);
  SinkActivity currentSinkActivity() const;

 private:
  // Where an admitted frame goes: the stream, and the run of the source
  // stream it goes out in. No stream when the frame is to be dropped.
  struct Destination {
    std::shared_ptr<mac::CMIOExtensionStream> stream;
    uint64_t sourceRun = 0;
  };
  void send(const Destination& destination, CMSampleBufferRef sampleBuffer, uint64_t now);
  Destination admitForward(uint64_t now);
  Destination admitBlackFrame(uint64_t now);
  Destination destinationLocked() const;

  // A leaf lock: never held across a dispatch or a framework call.
  mutable std::mutex lock;
  const dispatch_queue_t outputQueue;
  std::weak_ptr<mac::CMIOExtensionStream> sourceStream;
  int64_t sourceClientCount = 0;
  bool sinkRunning = false;
  uint64_t lastSinkFrameNanoseconds = 0;
  // Advanced when the source stream starts (its first client) and stops (its
  // last), so that a new run does not follow the time stamps of the old one.
  uint64_t sourceRun = 0;
  // On the output queue only: the presentation time of the last frame sent,
  // in the run it was sent in.
  std::optional<uint64_t> lastSentPresentation;
  uint64_t lastSentRun = 0;
  std::atomic<uint64_t> retimeFailures{0};
};

}  // namespace kestro

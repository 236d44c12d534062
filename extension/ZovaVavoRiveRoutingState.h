// The one road by which frames reach the video programs: producer frames
// from the sink stream (forward) and the source stream's black frames
// (sendBlackFrame), serialised on one output queue. Black frames are held
// back while the sink runs and its latest frame is at most 2 s old.
#pragma once

#include <CoreMedia/CoreMedia.h>
#include <mac/CMIOExtension.h>
#include <dispatch/dispatch.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace kestro {

class ZovaVavoRiveRoutingState {
 public:
  static constexpr uint64_t recentSinkFrameWindow = 2'000'000'000;

  // Producer frames count as live: the sink runs and its latest frame is
  // neither missing (0), nor later than now, nor more than the window old.
  static constexpr bool hasRecentSinkFrame(uint64_t now, bool sinkRunning, uint64_t lastSinkFrameNanoseconds) {
    // One wrapping comparison rejects both 0 and a time stamp later than now.
    return sinkRunning && lastSinkFrameNanoseconds - 1 < now && now - lastSinkFrameNanoseconds <= recentSinkFrameWindow;
  }

  struct SinkActivity {
    bool sinkRunning;
    uint64_t lastSinkFrameNanoseconds;
  };

  ZovaVavoRiveRoutingState();
  ZovaVavoRiveRoutingState(const ZovaVavoRiveRoutingState&) = delete;
  ZovaVavoRiveRoutingState& operator=(const ZovaVavoRiveRoutingState&) = delete;

  // Both run synchronously on the output queue and never copy pixels. A
  // frame presented earlier than the one sent before it, which video programs
  // would drop (a producer frame pushed just before a black tick went out),
  // goes out presented just after that one.
  void forward(CMSampleBufferRef sampleBuffer);
  void sendBlackFrame(CMSampleBufferRef sampleBuffer);

  // Kept by the source stream.
  void setSourceStream(const std::shared_ptr<mac::CMIOExtensionStream>& stream);
  void addSourceClient();
  void removeSourceClient();
  int64_t currentSourceClientCount() const;

  // Kept by the sink stream: a session start or end also forgets the last frame.
  void setSinkRunning(bool running);
  SinkActivity currentSinkActivity() const;

 private:
  void send(const std::shared_ptr<mac::CMIOExtensionStream>& stream, CMSampleBufferRef sampleBuffer, uint64_t now);
  // Takes the stream to send to, or null when the frame is to be dropped.
  std::shared_ptr<mac::CMIOExtensionStream> admitForward(uint64_t now);
  std::shared_ptr<mac::CMIOExtensionStream> admitBlackFrame(uint64_t now);

  // A leaf lock: never held across a dispatch or a framework call.
  mutable std::mutex lock;
  const dispatch_queue_t outputQueue;
  std::weak_ptr<mac::CMIOExtensionStream> sourceStream;
  int64_t sourceClientCount = 0;
  bool sinkRunning = false;
  uint64_t lastSinkFrameNanoseconds = 0;
  // On the output queue only: the presentation time of the last frame sent.
  std::optional<uint64_t> lastSentPresentation;
};

}  // namespace kestro

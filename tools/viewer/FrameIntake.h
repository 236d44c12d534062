// What the viewer does with each frame it reads: classifies and counts it,
// reports changes between black and producer frames, takes the snapshots and
// writes it to --raw and --frame-times.
#pragma once

#include <CoreMedia/CoreMedia.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "FrameCheck.h"
#include "PngSnapshot.h"
#include "ViewerOptions.h"
#include "ViewerReport.h"
#include "ViewerStats.h"

namespace kestro::viewer {

class FrameIntake {
 public:
  // `frameTimes` may be null; it stays the caller's.
  FrameIntake(const ViewerOptions& options, ViewerReport& report, std::FILE* frameTimes, uint64_t startNs);

  // False once the --raw reader has gone.
  bool take(CMSampleBufferRef sample, uint64_t receivedNs);
  uint64_t frames() const { return frames_; }
  ViewerStats& stats() { return stats_; }
  // Reports each snapshot whose file has been written since the last call.
  void pollSnapshots();
  // Waits for the snapshot files: the paths written, why others were not
  // (errors), and the snapshots asked for that never came (warnings).
  std::vector<std::string> finishSnapshots(Snapshots& written, std::vector<std::string>& warnings);

 private:
  bool blackMomentPassed(uint64_t receivedNs) const;
  void noteChange(FrameKind kind, uint64_t receivedNs);
  void snapshot(FrameKind kind, const FrameView& view, uint64_t receivedNs);

  // One snapshot asked for: reported as saved only once its file is whole.
  struct Snapshot {
    Snapshot(const char* kindName, const std::string& filePath) : kind(kindName), path(filePath) {}
    const char* const kind;
    const std::string& path;
    PngSnapshot png;
    bool settled = false;  // written and reported, or failed
    std::string error;
  };
  void settle(Snapshot& snapshot);
  void logFrameTime(const FrameFacts& facts, uint64_t receivedNs, std::optional<uint64_t> presentationNs,
                    uint64_t sequenceNumber);

  const ViewerOptions& options_;
  ViewerReport& report_;
  std::FILE* const frameTimes_;
  ViewerStats stats_;
  const uint64_t startNs_;
  uint64_t frames_ = 0;
  uint64_t wellFormed_ = 0;  // the frames --raw writes
  bool seenProducer_ = false;
  FrameKind lastKind_ = FrameKind::Malformed;
  Snapshot producerSnapshot_;
  Snapshot blackSnapshot_;
  std::vector<uint8_t> packed_;
};

// A valid, non-negative time in nanoseconds.
std::optional<uint64_t> nanoseconds(CMTime time);

}  // namespace kestro::viewer

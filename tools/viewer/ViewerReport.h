// The viewer's output lines: for people, or one JSON object per line for
// the tests and the demo ("started", "change", "tick", "snapshot",
// "camera-lost", "summary").
#pragma once

#include <cstdio>
#include <string>

#include "CameraLookup.h"
#include "ViewerStats.h"

namespace kestro::viewer {

struct Snapshots {
  std::string producer;  // paths written, empty when none
  std::string black;
};

class ViewerReport {
 public:
  // A quiet report prints nothing.
  ViewerReport(std::FILE* out, bool json, bool quiet = false) : out_(out), json_(json), quiet_(quiet) {}

  void started(const CameraStream& camera, uint64_t hostTimeNs);
  // Frames turned from black to producer frames or back; `frame` counts
  // well-formed frames from 0, so a raw recording shows the change at frame / 30 s.
  void change(FrameKind kind, uint64_t hostTimeNs, uint64_t frame, double secondsSinceStart);
  void tick(unsigned second, const Counts& window, const Counts& total);
  void snapshot(const char* kind, const std::string& path);
  void cameraLost();
  void summary(double seconds, const char* reason, const Counts& total, const Snapshots& snapshots);

 private:
  void line(const std::string& text);

  std::FILE* out_;
  bool json_;
  bool quiet_;
};

}  // namespace kestro::viewer

// kestro-viewer: a video program for "Kestro Camera". Finds the camera,
// reads its source stream and reports what arrives (see --help).
#include <CoreMedia/CoreMedia.h>
#include <CoreMediaIO/CMIOHardware.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "CameraLookup.h"
#include "FrameCheck.h"
#include "KestroStreamContract.h"
#include "PngSnapshot.h"
#include "SourceStreamReader.h"
#include "ViewerOptions.h"
#include "ViewerReport.h"
#include "ViewerStats.h"

namespace {

using namespace kestro::viewer;
using std::chrono::milliseconds;

constexpr int kExitFailure = 1;
constexpr int kExitCameraNotFound = 2;
constexpr int kExitStreamRefused = 3;
constexpr int kExitUsage = 64;
constexpr uint64_t kSecondNs = 1'000'000'000;

volatile std::sig_atomic_t gStopRequested = 0;

extern "C" void requestStop(int /*signal*/) { gStopRequested = 1; }

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A reader of --raw that goes away shows up as EPIPE, not as a signal.
  std::signal(SIGPIPE, SIG_IGN);
}

std::optional<uint64_t> nanoseconds(CMTime time) {
  if (!CMTIME_IS_VALID(time) || time.timescale <= 0 || time.value < 0) {
    return std::nullopt;
  }
  if (time.timescale == 1'000'000'000) {
    return static_cast<uint64_t>(time.value);
  }
  return static_cast<uint64_t>(static_cast<long double>(time.value) * 1e9L / time.timescale);
}

uint64_t hostNow() { return nanoseconds(CMClockGetTime(CMClockGetHostTimeClock())).value_or(0); }

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "kestro-viewer: %s\n", message.c_str());
  return code;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Holds a pixel buffer's base address for reading.
class ReadLock {
 public:
  explicit ReadLock(CVPixelBufferRef pixels)
      : pixels_(pixels), locked_(CVPixelBufferLockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly) == kCVReturnSuccess) {}
  ~ReadLock() {
    if (locked_) {
      CVPixelBufferUnlockBaseAddress(pixels_, kCVPixelBufferLock_ReadOnly);
    }
  }
  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;

  FrameView view() const {
    if (!locked_) {
      return {};
    }
    return {static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(pixels_)), CVPixelBufferGetBytesPerRow(pixels_),
            CVPixelBufferGetWidth(pixels_), CVPixelBufferGetHeight(pixels_),
            CVPixelBufferGetPixelFormatType(pixels_)};
  }

 private:
  CVPixelBufferRef pixels_;
  bool locked_;
};

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// The frame as packed rows on standard output; false once nobody reads it.
bool writeRaw(const FrameView& frame, std::vector<uint8_t>& packed) {
  const size_t rowBytes = kestro::frameBytesPerRow;
  if (frame.bytesPerRow == rowBytes) {
    return writeAll(STDOUT_FILENO, frame.base, rowBytes * frame.height);
  }
  packed.resize(rowBytes * frame.height);
  for (size_t y = 0; y < frame.height; ++y) {
    std::copy_n(frame.base + y * frame.bytesPerRow, rowBytes, packed.data() + y * rowBytes);
  }
  return writeAll(STDOUT_FILENO, packed.data(), packed.size());
}

class Viewer {
 public:
  Viewer(const ViewerOptions& options, ViewerReport& report, std::FILE* frameTimes, uint64_t startNs)
      : options_(options), report_(report), frameTimes_(frameTimes), stats_(startNs), startNs_(startNs) {}

  // False once the --raw reader has gone.
  bool take(CMSampleBufferRef sample, uint64_t receivedNs) {
    FrameFacts facts;
    bool outputOpen = true;
    if (CVImageBufferRef image = CMSampleBufferGetImageBuffer(sample)) {
      ReadLock lock(image);
      const FrameView view = lock.view();
      facts = classifyFrame(view, options_.checkPattern);
      if (facts.kind != FrameKind::Malformed) {
        noteChange(facts.kind, receivedNs);
        snapshot(facts.kind, view, receivedNs);
        if (options_.raw) {
          outputOpen = writeRaw(view, packed_);
        }
        ++wellFormed_;
      }
    }
    const auto presentationNs = nanoseconds(CMSampleBufferGetPresentationTimeStamp(sample));
    stats_.add(facts, receivedNs, presentationNs);
    logFrameTime(facts, receivedNs, presentationNs);
    seenProducer_ = seenProducer_ || facts.kind == FrameKind::Producer;
    ++frames_;
    return outputOpen;
  }

  uint64_t frames() const { return frames_; }
  ViewerStats& stats() { return stats_; }

  // Waits for the files; false if one could not be written.
  bool finishSnapshots(Snapshots& written) {
    bool ok = true;
    for (auto [snapshot, path, target] : {std::tuple{&producerSnapshot_, &options_.producerSnapshot, &written.producer},
                                          std::tuple{&blackSnapshot_, &options_.blackSnapshot, &written.black}}) {
      if (!snapshot->taken()) {
        continue;
      }
      if (std::string error = snapshot->finish(); !error.empty()) {
        fail(kExitFailure, error);
        ok = false;
      } else {
        *target = *path;
      }
    }
    return ok;
  }

 private:
  bool blackMomentPassed(uint64_t receivedNs) const {
    switch (options_.blackAfter.kind) {
      case BlackMoment::Kind::Start:
        return true;
      case BlackMoment::Kind::AfterProducer:
        return seenProducer_;
      case BlackMoment::Kind::AfterSeconds:
        return static_cast<double>(receivedNs - startNs_) >= options_.blackAfter.seconds * 1e9;
    }
    return true;
  }

  void logFrameTime(const FrameFacts& facts, uint64_t receivedNs, std::optional<uint64_t> presentationNs) {
    if (frameTimes_ == nullptr) {
      return;
    }
    const char* kind = facts.kind == FrameKind::Black      ? "black"
                       : facts.kind == FrameKind::Producer ? "producer"
                                                           : "malformed";
    std::fprintf(frameTimes_, "%s %s %llu %s\n", kind,
                 facts.patternNumber ? std::to_string(*facts.patternNumber).c_str() : "-",
                 static_cast<unsigned long long>(receivedNs),
                 presentationNs ? std::to_string(*presentationNs).c_str() : "-");
  }

  void noteChange(FrameKind kind, uint64_t receivedNs) {
    if (kind != lastKind_) {
      lastKind_ = kind;
      report_.change(kind, receivedNs, wellFormed_, static_cast<double>(receivedNs - startNs_) / 1e9);
    }
  }

  void snapshot(FrameKind kind, const FrameView& view, uint64_t receivedNs) {
    if (kind == FrameKind::Producer && !options_.producerSnapshot.empty() && !producerSnapshot_.taken()) {
      producerSnapshot_.take(options_.producerSnapshot, view);
      report_.snapshot("producer", options_.producerSnapshot);
    }
    if (kind == FrameKind::Black && !options_.blackSnapshot.empty() && !blackSnapshot_.taken() &&
        blackMomentPassed(receivedNs)) {
      blackSnapshot_.take(options_.blackSnapshot, view);
      report_.snapshot("black", options_.blackSnapshot);
    }
  }

  const ViewerOptions& options_;
  ViewerReport& report_;
  std::FILE* const frameTimes_;
  ViewerStats stats_;
  const uint64_t startNs_;
  uint64_t frames_ = 0;
  uint64_t wellFormed_ = 0;  // the frames --raw writes
  bool seenProducer_ = false;
  FrameKind lastKind_ = FrameKind::Malformed;
  PngSnapshot producerSnapshot_;
  PngSnapshot blackSnapshot_;
  std::vector<uint8_t> packed_;
};

std::optional<CameraStream> waitForCamera(double seconds, std::string& why) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (auto camera = findCamera(why)) {
      return camera;
    }
    if (gStopRequested || std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(milliseconds(100));
  }
}

int run(const ViewerOptions& options) {
  installSignalHandlers();
  ViewerReport report(options.raw ? stderr : stdout, options.json);

  std::string why;
  std::unique_ptr<std::FILE, FileCloser> frameTimes;
  if (!options.frameTimes.empty()) {
    frameTimes.reset(std::fopen(options.frameTimes.c_str(), "w"));
    if (!frameTimes) {
      return fail(kExitFailure, "cannot write " + options.frameTimes + ": " + std::strerror(errno));
    }
    // Whole lines at once, so a reader following the file sees every frame so far.
    std::setvbuf(frameTimes.get(), nullptr, _IOLBF, 256);
  }
  const auto camera = waitForCamera(options.waitForCameraSeconds, why);
  if (!camera) {
    return fail(kExitCameraNotFound, why);
  }
  auto reader = SourceStreamReader::open(*camera, why);
  if (!reader) {
    return fail(kExitStreamRefused, "the camera refused its stream: " + why);
  }
  const uint64_t startNs = hostNow();
  report.started(*camera, startNs);

  Viewer viewer(options, report, frameTimes.get(), startNs);
  const char* reason = "signal";
  unsigned second = 0;
  bool cameraLost = false;
  for (;;) {
    if (gStopRequested) {
      break;
    }
    const uint64_t elapsed = hostNow() - startNs;
    if (options.durationSeconds && static_cast<double>(elapsed) >= *options.durationSeconds * 1e9) {
      reason = "duration";
      break;
    }
    if (auto sample = reader->next(milliseconds(50))) {
      if (!viewer.take(sample.get(), hostNow())) {
        reason = "output-closed";
        break;
      }
      if (options.frameLimit && viewer.frames() >= *options.frameLimit) {
        reason = "frames";
        break;
      }
    }
    const uint64_t now = hostNow();
    if (now - startNs >= (second + 1) * kSecondNs) {
      ++second;
      const Counts window = viewer.stats().tick(now);
      report.tick(second, window, viewer.stats().total(now));
      if (!cameraLost && !deviceListed(*camera)) {
        cameraLost = true;
        report.cameraLost();
      }
    }
  }
  reader->close();
  const uint64_t endNs = hostNow();

  Snapshots written;
  bool filesOk = viewer.finishSnapshots(written);
  if (frameTimes && (std::ferror(frameTimes.get()) != 0 || std::fclose(frameTimes.release()) != 0)) {
    fail(kExitFailure, "could not write all of " + options.frameTimes);
    filesOk = false;
  }
  report.summary(static_cast<double>(endNs - startNs) / 1e9, reason, viewer.stats().total(endNs), written);
  return filesOk ? 0 : kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedOptions parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (std::holds_alternative<ShowHelp>(parsed)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    std::fprintf(stderr, "kestro-viewer: %s (see --help)\n", error->message.c_str());
    return kExitUsage;
  }
  return run(std::get<ViewerOptions>(parsed));
}

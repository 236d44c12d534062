// kestro-viewer: a video program for "Kestro Camera". Finds the camera,
// reads its source stream and reports what arrives (see --help).
#include <CoreMedia/CoreMedia.h>
#include <CoreMediaIO/CMIOHardware.h>
#include <StandIn/CrossProcess.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CameraLookup.h"
#include "FrameIntake.h"
#include "SourceStreamReader.h"
#include "ViewerOptions.h"
#include "ViewerReport.h"
#include "ViewerStats.h"

namespace {

using namespace kestro::viewer;
using std::chrono::milliseconds;

// kExitFailure also ends a run that read its frames but could not write a snapshot or the frame
// times in full.
constexpr int kExitFailure = 1;
constexpr int kExitCameraNotFound = 2;
constexpr int kExitStreamRefused = 3;
constexpr int kExitUsage = 64;
constexpr uint64_t kSecondNs = 1'000'000'000;

// The handler does nothing but set this flag, which is all a signal handler can do portably. The
// loops in waitForCamera() and run() poll it, so stopping still goes through the closing steps and
// the summary once frames are being read.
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

uint64_t hostNow() { return nanoseconds(CMClockGetTime(CMClockGetHostTimeClock())).value_or(0); }

// Prints to stderr whatever the quiet option says. It does not exit: the caller returns the code,
// or ignores it to carry on.
int fail(int code, const std::string& message) {
  std::fprintf(stderr, "kestro-viewer: %s\n", message.c_str());
  return code;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Looks before it checks the time, so 0 seconds still means one look. With 0.25 s the looks come
// at about 0, 0.1, 0.2 and 0.3 s, the last one just past the deadline.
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
  // With raw, standard output is kept for the frames, so the report moves to stderr.
  ViewerReport report(options.raw ? stderr : stdout, options.json, options.quiet);

  std::string why;
  std::unique_ptr<std::FILE, FileCloser> frameTimes;
  // Opened before the wait for the camera, so a path that cannot be written fails at once.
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
    return fail(kExitCameraNotFound, cameraNotFoundMessage(why, standin::crossprocess::runtimeFolder()));
  }
  auto reader = SourceStreamReader::open(*camera, why);
  if (!reader) {
    return fail(kExitStreamRefused, "the camera refused its stream: " + why);
  }
  const uint64_t startNs = hostNow();
  report.started(*camera, startNs);

  FrameIntake intake(options, report, frameTimes.get(), startNs);
  const char* reason = "signal";
  unsigned second = 0;
  bool cameraLost = false;
  for (;;) {
    if (gStopRequested) {
      break;
    }
    intake.pollSnapshots();
    const uint64_t elapsed = hostNow() - startNs;
    if (options.durationSeconds && static_cast<double>(elapsed) >= *options.durationSeconds * 1e9) {
      reason = "duration";
      break;
    }
    // Without a sample the pass goes on to the tick check below, so ticks keep coming while no
    // frames arrive.
    if (auto sample = reader->next(milliseconds(50))) {
      if (reader->tookFromFullQueue()) {
        intake.stats().tookFromFullQueue();
      }
      if (!intake.take(sample.get(), hostNow())) {
        reason = "output-closed";
        break;
      }
      if (options.frameLimit && intake.frames() >= *options.frameLimit) {
        reason = "frames";
        break;
      }
    }
    const uint64_t now = hostNow();
    // At most one tick per pass. If a pass ends at 3.2 s with second still at 1, it reports tick 2
    // and the next pass reports tick 3 with a very short window.
    if (now - startNs >= (second + 1) * kSecondNs) {
      ++second;
      const Counts window = intake.stats().tick(now);
      report.tick(second, window, intake.stats().total(now));
      // Checked once per tick and reported once. Losing the camera does not end the loop; a
      // signal, the duration, the frame limit or closed output does.
      if (!cameraLost && !deviceListed(*camera)) {
        cameraLost = true;
        report.cameraLost();
      }
    }
  }
  reader->close();
  const uint64_t endNs = hostNow();

  Snapshots written;
  std::vector<std::string> warnings;
  bool filesOk = true;
  // A failed snapshot is printed and remembered, not returned at once, so the remaining files and
  // the summary are still dealt with.
  for (const std::string& error : intake.finishSnapshots(written, warnings)) {
    fail(kExitFailure, error);
    filesOk = false;
  }
  for (const std::string& warning : warnings) {
    std::fprintf(stderr, "kestro-viewer: warning: %s\n", warning.c_str());
  }
  // ferror must come first, as the stream is gone after fclose, and fclose can itself fail while
  // writing out the buffer. release() keeps FileCloser from closing the file twice; if ferror
  // already reports an error, the file stays owned and is closed on return. The intake was given
  // the same pointer, so it must take no frame after this.
  if (frameTimes && (std::ferror(frameTimes.get()) != 0 || std::fclose(frameTimes.release()) != 0)) {
    fail(kExitFailure, "could not write all of " + options.frameTimes);
    filesOk = false;
  }
  report.summary(static_cast<double>(endNs - startNs) / 1e9, reason, intake.stats().total(endNs), written);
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
  // Help and usage errors have returned above, so the variant holds ViewerOptions here and
  // std::get cannot throw.
  const auto& options = std::get<ViewerOptions>(parsed);
  if (const auto refused = refuseForOutput(options, isatty(STDOUT_FILENO) != 0)) {
    std::fprintf(stderr, "kestro-viewer: %s (see --help)\n", refused->message.c_str());
    return kExitUsage;
  }
  return run(options);
}

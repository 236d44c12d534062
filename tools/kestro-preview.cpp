// Runs the camera extension in this process on the stand-in. A video program
// reads the source stream for 6 s; a producer writes frames into the sink
// stream from second 2 to second 4. Once a second it prints what the video
// program saw, then a summary; exits 0 when that was black, then producer
// frames, then black again.
#include <mac/CMIOExtension.h>
#include <StandIn/ExtensionHarness.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CFReference.h"
#include "KestroStreamContract.h"
#include "ZovaVavoRiveCameraProvider.h"
#include "decisions/SampleTiming.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestro::cameraFormat;
using kestro::CFReference;

constexpr int frameWidth = cameraFormat.width;
constexpr int frameHeight = cameraFormat.height;

constexpr int kSeconds = 6;
// These are zero-based and half-open: the producer runs while second is 2 or 3. The printed text
// counts seconds from one, so it shows kProducerFrom + 1 and kProducerUntil, which reads 3 to 4.
constexpr int kProducerFrom = 2;
constexpr int kProducerUntil = 4;

// The values index counts in main(), so Black must stay 0 and Producer 1.
enum class Kind { Black, Producer };

// A frame of the application: a bar that moves with the frame number.
CFReference<CMSampleBufferRef> makeProducerFrame(int number) {
  CFReference<CVPixelBufferRef> pixels;
  if (CVPixelBufferCreate(kCFAllocatorDefault, frameWidth, frameHeight, cameraFormat.pixelFormat, nullptr,
                          pixels.out()) != kCVReturnSuccess) {
    return {};
  }
  // The base address may be read or written by the CPU only between lock and unlock.
  CVPixelBufferLockBaseAddress(pixels.get(), 0);
  auto* base = static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(pixels.get()));
  // Rows can carry padding, so each row is reached by this stride and not by width times 4.
  const size_t rowBytes = CVPixelBufferGetBytesPerRow(pixels.get());
  // The bar moves 16 pixels a frame and wraps at the width: with 1280 columns, frame 5 starts at
  // 80 and frame 80 is back at 0. Near the right edge it is cut off by the loop bound, not
  // wrapped.
  const int bar = (number * 16) % frameWidth;
  for (int y = 0; y < frameHeight; ++y) {
    uint8_t* row = base + static_cast<size_t>(y) * rowBytes;
    for (int x = 0; x < frameWidth; ++x) {
      const bool inBar = x >= bar && x < bar + 64;
      uint8_t* pixel = row + static_cast<size_t>(x) * 4;
      pixel[0] = inBar ? 0xFF : 0x60;  // blue
      // This byte is the same inside and outside the bar, so the frame differs everywhere from a
      // placeholder pixel with another second byte. classify() depends on such a difference.
      pixel[1] = 0x30;
      // A vertical ramp that fits a byte: with 720 rows, row 0 gives 0, row 360 gives 127 and row
      // 719 gives 254.
      pixel[2] = static_cast<uint8_t>(y * 255 / frameHeight);
      pixel[3] = 0xFF;
    }
  }
  CVPixelBufferUnlockBaseAddress(pixels.get(), 0);
  CFReference<CMVideoFormatDescriptionRef> description;
  CMVideoFormatDescriptionCreateForImageBuffer(kCFAllocatorDefault, pixels.get(), description.out());
  // The presentation time is the host clock at creation. The invalid last member is the decode
  // time, which frames shown in their own order do not need.
  const CMSampleTimingInfo timing{kestro::frameDuration(), CMClockGetTime(CMClockGetHostTimeClock()), kCMTimeInvalid};
  CFReference<CMSampleBufferRef> sample;
  // The sample retains the pixel buffer and the description, so the local references may end with
  // this function.
  CMSampleBufferCreateReadyWithImageBuffer(kCFAllocatorDefault, pixels.get(), description.get(), &timing, sample.out());
  return sample;
}

// Black frames are the placeholder pixel throughout; the first and the middle pixel tell.
Kind classify(CMSampleBufferRef sample) {
  // A borrowed reference: it lives as long as the sample and is not released here.
  CVPixelBufferRef pixels = CMSampleBufferGetImageBuffer(sample);
  CVPixelBufferLockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  const auto* base = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(pixels));
  // Byte offset of the centre pixel: whole rows by stride, then columns. For 1280x720 with
  // 5120-byte rows that is 5120 * 360 + 640 * 4 = 1845760.
  const size_t middle =
      CVPixelBufferGetBytesPerRow(pixels) * (frameHeight / 2) + (frameWidth / 2) * cameraFormat.bytesPerPixel();
  const auto& black = kestro::placeholderPixel;
  const bool isBlack = base != nullptr && std::memcmp(base, black, sizeof(black)) == 0 &&
                       std::memcmp(base + middle, black, sizeof(black)) == 0;
  CVPixelBufferUnlockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  return isBlack ? Kind::Black : Kind::Producer;
}

const char* name(Kind kind) { return kind == Kind::Black ? "black" : "producer"; }

// A run of consecutive frames of one kind. Neighbouring phases differ in kind, because main() adds
// a phase only when the kind changes.
struct Phase {
  Kind kind;
  int frames;
};

void printUsage() {
  std::printf(
      "Usage: kestro-preview [--help]\n"
      "Runs the camera extension in this process on the stand-in: a video program reads\n"
      "the source stream for %d s while a producer writes frames into the sink stream in\n"
      "seconds %d to %d. Prints what the video program saw each second, then a summary.\n"
      "Exit status: 0 when it saw black, then producer frames, then black again; 1\n"
      "otherwise; 64 bad usage.\n",
      kSeconds, kProducerFrom + 1, kProducerUntil);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    if (help && argc == 2) {
      printUsage();
      return 0;
    }
    // Help counts only when it stands alone. With "--help extra" the argument to complain about is
    // the second; otherwise it is the first.
    std::fprintf(stderr, "kestro-preview: unexpected argument \"%s\" (see --help)\n", argv[help ? 2 : 1]);
    return 64;
  }
  const auto camera = std::make_shared<kestro::ZovaVavoRiveProviderSource>();
  mac::CMIOExtensionProvider::startServiceWithProvider(camera->provider());
  std::vector<Phase> phases;
  {
    // The inner block destroys the harness before the service it talks to is stopped below.
    standin::ExtensionHarness harness;
    const auto viewer = harness.newClient("video program");
    // The application, signed as the camera expects.
    const auto producer =
        harness.newClient("Kestro Live", {kestro::applicationBundleIdentifier, kestro::teamIdentifier});
    harness.authorize(harness.sourceStream(), viewer);
    harness.start(harness.sourceStream(), viewer);
    std::printf("kestro-preview: a video program reads \"%s\" for %d s; a producer writes in seconds %d to %d\n",
                kestro::cameraName, kSeconds, kProducerFrom + 1, kProducerUntil);

    // Every deadline is computed from this one instant, so late wake-ups do not add up over the
    // run.
    const auto begin = Clock::now();
    const auto frameInterval = std::chrono::nanoseconds(kestro::ZovaVavoRiveSourceStreamSource::timerInterval);
    int produced = 0;
    bool producing = false;
    for (int second = 0; second < kSeconds; ++second) {
      const auto secondEnd = begin + std::chrono::seconds(second + 1);
      for (auto next = begin + std::chrono::seconds(second); next < secondEnd; next += frameInterval) {
        const bool wanted = second >= kProducerFrom && second < kProducerUntil;
        if (wanted && !producing) {
          harness.authorize(harness.sinkStream(), producer);
          harness.start(harness.sinkStream(), producer);
        } else if (!wanted && producing) {
          harness.stop(harness.sinkStream(), producer);
        }
        // Remembering the last state makes start and stop happen on changes only: one start on
        // entering second 2, one stop on entering second 4.
        producing = wanted;
        // One frame in flight at most, as the bridge keeps it.
        if (producing && harness.queuedSinkAnswers(producer) == 0) {
          // An empty frame means the pixel buffer could not be created. Nothing is queued then,
          // but the frame number has still advanced.
          if (const auto frame = makeProducerFrame(produced++)) {
            harness.queueSinkSample(producer, frame.get());
          }
        }
        std::this_thread::sleep_until(next + frameInterval);
      }

      int counts[2] = {0, 0};
      for (const auto& received : harness.received(viewer)) {
        const Kind kind = classify(received.sample);
        ++counts[static_cast<int>(kind)];
        // phases outlives the loop over seconds, so a run that crosses a second boundary stays one
        // phase.
        if (phases.empty() || phases.back().kind != kind) {
          phases.push_back({kind, 0});
        }
        ++phases.back().frames;
      }
      // Without this the next second would count the same frames again.
      harness.clearReceived(viewer);
      std::printf("second %d: %2d frames/s  ", second + 1, counts[0] + counts[1]);
      if (counts[0] != 0 && counts[1] != 0) {
        std::printf("%d black, %d producer frames\n", counts[0], counts[1]);
      } else {
        std::printf("%s\n", counts[1] == 0 ? "black" : "producer frames");
      }
    }
    // Needed when kProducerUntil equals kSeconds: the loop then ends before a pass could see the
    // producer's time run out.
    if (producing) {
      harness.stop(harness.sinkStream(), producer);
    }
    harness.stop(harness.sourceStream(), viewer);
  }
  mac::CMIOExtensionProvider::stopServiceWithProvider(camera->provider());

  // Builds text such as "black (60) -> producer (58) -> black (61)".
  std::string sequence;
  for (const Phase& phase : phases) {
    sequence +=
        (sequence.empty() ? "" : " -> ") + std::string(name(phase.kind)) + " (" + std::to_string(phase.frames) + ")";
  }
  // The size test comes first, so the indexing is valid even when no frame came. One black frame
  // among the producer's would split that run and give five phases, which fails.
  const bool expected = phases.size() == 3 && phases[0].kind == Kind::Black && phases[1].kind == Kind::Producer &&
                        phases[2].kind == Kind::Black;
  std::printf("summary: %s: %s\n", sequence.empty() ? "no frames" : sequence.c_str(),
              expected ? "black, then producer frames, then black again" : "NOT the expected black, producer, black");
  return expected ? 0 : 1;
}

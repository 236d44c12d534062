// The extension's frame path against plain memory work of one frame: a black
// tick against a memset, a forward against a memcpy. Prints the ratios last.
#include <mac/CMIOExtension.h>
#include <StandIn/Clock.h>
#include <StandIn/ExtensionHarness.h>
#include <StandIn/LiveObjects.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Frames.h"
#include "KestroStreamContract.h"
#include "ZovaVavoRiveBlackFrame.h"
#include "ZovaVavoRiveCameraProvider.h"

namespace {

using kestro::frameBytes;

void Memset(benchmark::State& state) {
  std::vector<unsigned char> frame(frameBytes);
  for (auto _ : state) {
    std::memset(frame.data(), 0, frame.size());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));
}
BENCHMARK(Memset);

void Memcpy(benchmark::State& state) {
  std::vector<unsigned char> from(frameBytes, 1);
  std::vector<unsigned char> to(frameBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), frameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));
}
BENCHMARK(Memcpy);

// Pool buffer, fill, sample buffer: what a tick does before it sends.
void BlackFrameTick(benchmark::State& state) {
  const auto pool = kestro::makeBlackFramePool();
  const auto formats = kestro::makeStreamFormats();
  const CMFormatDescriptionRef description = formats.front()->formatDescription();
  kestro::ZovaVavoRiveBlackBufferMarks marks;
  kestro::makeBlackFrame(pool.get(), description, marks);  // warms the pool
  const auto before = standin::surfaceMemoryStats();
  for (auto _ : state) {
    auto frame = kestro::makeBlackFrame(pool.get(), description, marks);
    benchmark::DoNotOptimize(frame.get());
  }
  const auto after = standin::surfaceMemoryStats();
  state.counters["blocksMappedDuringRun"] = static_cast<double>(after.blocksMapped - before.blocksMapped);
  if (after.blocksMapped != before.blocksMapped || after.bytesMapped != before.bytesMapped) {
    state.SkipWithError("pixel memory was mapped per tick once the pool was warm");
  }
}
BENCHMARK(BlackFrameTick);

// As a video program reads: it holds the last frames it was sent, so the pool
// hands out a buffer that is no longer in the cache.
constexpr size_t kFramesHeldByReader = 8;

void MemsetRotating(benchmark::State& state) {
  std::vector<std::vector<unsigned char>> frames(kFramesHeldByReader + 1, std::vector<unsigned char>(frameBytes, 1));
  size_t next = 0;
  for (auto _ : state) {
    std::memset(frames[next].data(), 0, frameBytes);
    benchmark::DoNotOptimize(frames[next].data());
    benchmark::ClobberMemory();
    next = (next + 1) % frames.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));
}
BENCHMARK(MemsetRotating);

void BlackFrameTickHeld(benchmark::State& state) {
  const auto pool = kestro::makeBlackFramePool();
  const auto formats = kestro::makeStreamFormats();
  const CMFormatDescriptionRef description = formats.front()->formatDescription();
  kestro::ZovaVavoRiveBlackBufferMarks marks;
  std::vector<decltype(kestro::makeBlackFrame(pool.get(), description, marks))> held(kFramesHeldByReader);
  for (auto& frame : held) {
    frame = kestro::makeBlackFrame(pool.get(), description, marks);  // warms the pool
  }
  size_t oldest = 0;
  for (auto _ : state) {
    held[oldest].reset();  // the reader lets go of its oldest frame
    held[oldest] = kestro::makeBlackFrame(pool.get(), description, marks);
    benchmark::DoNotOptimize(held[oldest].get());
    oldest = (oldest + 1) % held.size();
  }
}
BENCHMARK(BlackFrameTickHeld);

// A producer buffer forwarded to a video program reading the source stream.
void Forward(benchmark::State& state) {
  standin::clock::useManual(1'000'000'000);  // no timer ticks in between
  {
    const auto camera = std::make_shared<kestro::ZovaVavoRiveProviderSource>();
    mac::CMIOExtensionProvider::startServiceWithProvider(camera->provider());
    {
      standin::ExtensionHarness harness;
      const auto reader = harness.newClient("video program");
      harness.authorize(harness.sourceStream(), reader);
      harness.start(harness.sourceStream(), reader);
      harness.waitForReceived(reader, 1, std::chrono::seconds(10));
      const auto frame = kestro::testing::makeProducerFrame(0x40);
      auto& routing = *camera->deviceSource()->sinkStreamSource()->routing();
      size_t sent = 0;
      for (auto _ : state) {
        routing.forward(frame.get());
        if (++sent % 1024 == 0) {
          harness.clearReceived(reader);  // the harness holds what it receives
        }
      }
      harness.settle();
      if (harness.receivedCount(reader) == 0) {
        state.SkipWithError("nothing reached the video program");
      }
    }
    mac::CMIOExtensionProvider::stopServiceWithProvider(camera->provider());
  }
  standin::clock::useReal();
}
BENCHMARK(Forward);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, so logs stay readable.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred) {
        nanoseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    ratio("BlackFrameTick", "Memset", 1.3);
    ratio("BlackFrameTickHeld", "MemsetRotating", 1.3);
    ratio("Forward", "Memcpy", 0.05);
  }

 private:
  void ratio(const std::string& measured, const std::string& baseline, double goal) {
    if (nanoseconds_.count(measured) == 0 || nanoseconds_.count(baseline) == 0) {
      return;
    }
    const double value = nanoseconds_[measured] / nanoseconds_[baseline];
    std::printf("%s / %s = %.3f (goal <= %.2f): %s\n", measured.c_str(), baseline.c_str(), value, goal,
                value <= goal ? "met" : "MISSED");
  }

  std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

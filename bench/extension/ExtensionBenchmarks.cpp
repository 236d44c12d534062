// The extension's frame path against plain memory work of one frame: a black
// tick against a memset, a forward against a memcpy. Prints the ratios last,
// each with "met" or "missed".
//   build/bench/extension/extension_benchmarks --benchmark_repetitions=3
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
#include <sstream>
#include <string>
#include <vector>

#include "Frames.h"
#include "KestroStreamContract.h"
#include "ZovaVavoRiveCameraProvider.h"
#include "streams/BlackFrame.h"

namespace {

constexpr size_t frameBytes = kestro::cameraFormat.frameBytes();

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

// Pool buffer, fill, sample buffer: what a tick does before it sends. The
// buffer was filled before, so this is the fill of a buffer still cached.
void BlackFrameTick(benchmark::State& state) {
  const auto pool = kestro::makeBlackFramePool();
  const auto formats = kestro::makeStreamFormats();
  const CMFormatDescriptionRef description = formats.front()->formatDescription();
  kestro::makeBlackFrame(pool.get(), description);  // warms the pool
  const auto before = standin::surfaceMemoryStats();
  for (auto _ : state) {
    auto frame = kestro::makeBlackFrame(pool.get(), description);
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
  std::vector<decltype(kestro::makeBlackFrame(pool.get(), description))> held(kFramesHeldByReader);
  for (auto& frame : held) {
    frame = kestro::makeBlackFrame(pool.get(), description);  // warms the pool
  }
  size_t oldest = 0;
  for (auto _ : state) {
    held[oldest].reset();  // the reader lets go of its oldest frame
    held[oldest] = kestro::makeBlackFrame(pool.get(), description);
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

  // Debian builds the library with -O2 but without NDEBUG, so it calls itself
  // a debug build. That costs nothing here: the timed loop (`for (auto _ :
  // state)`) is inline code of the header, compiled into this program with
  // its own optimisation, and the library only starts and stops the timers
  // around it. The warning would only mislead, so it is left out.
  bool ReportContext(const Context& context) override {
    std::ostream& errors = GetErrorStream();
    std::ostringstream text;
    SetErrorStream(&text);
    const bool ok = ConsoleReporter::ReportContext(context);
    SetErrorStream(&errors);
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) {
      if (line.find("Library was built as DEBUG") == std::string::npos) {
        errors << line << '\n';
      }
    }
    return ok;
  }

  // With --benchmark_repetitions the ratios use the medians.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        continue;
      }
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration) {
        nanoseconds_[name] = run.GetAdjustedRealTime();
      } else if (run.aggregate_name == "median") {
        medians_[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // A missed goal is a figure, not a failure: it is printed and the program
  // still exits 0.
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Every tick fills its frame: what it may cost is that fill, about a
    // memset of the frame, and little for the pool and the sample buffer.
    ratio("BlackFrameTick", "Memset", 1.5);
    ratio("BlackFrameTickHeld", "MemsetRotating", 1.5);
    ratio("Forward", "Memcpy", 0.05);
  }

 private:
  void ratio(const std::string& measured, const std::string& baseline, double goal) {
    const auto time = [this](const std::string& name) {
      const auto median = medians_.find(name);
      if (median != medians_.end()) {
        return median->second;
      }
      const auto single = nanoseconds_.find(name);
      return single != nanoseconds_.end() ? single->second : 0.0;
    };
    const double measuredNs = time(measured);
    const double baselineNs = time(baseline);
    if (measuredNs <= 0 || baselineNs <= 0) {
      return;
    }
    const double value = measuredNs / baselineNs;
    std::printf("%s / %s = %.3f (%.1f us / %.1f us; goal <= %.2f): %s\n", measured.c_str(), baseline.c_str(), value,
                measuredNs / 1e3, baselineNs / 1e3, goal, value <= goal ? "met" : "missed");
  }

  std::map<std::string, double> nanoseconds_;
  std::map<std::string, double> medians_;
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

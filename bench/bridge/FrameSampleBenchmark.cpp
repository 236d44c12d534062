// pushFrame's own work on a frame, made into a sample buffer (a new pixel
// buffer, the rows copied in, format and timing), against one plain memcpy of
// the same 3,686,400 bytes in the same run; prints the ratio of the medians.
// On a Mac the pixel buffer is the real CoreVideo one, so this is the figure
// that needs no installed camera (bench/bridge/pushFrame.bench.js needs the
// stand-in's sink).
//   bench_bridge_frame_sample [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "extension/KestroStreamContract.h"
#include "producer/FrameSample.h"

namespace {

constexpr size_t kFrameBytes = kestro::cameraFormat.frameBytes();

std::vector<uint8_t> patternFrame() {
  std::vector<uint8_t> frame(kFrameBytes);
  for (size_t i = 0; i < frame.size(); ++i) {
    frame[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
  }
  return frame;
}

void MakeFrameSample(benchmark::State& state) {
  const auto frame = patternFrame();
  for ([[maybe_unused]] auto _ : state) {
    auto made = kestro::bridge::MakeFrameSample(frame.data());
    if (made.failure != kestro::bridge::FrameSampleFailure::None) {
      state.SkipWithError(kestro::bridge::FrameSampleFailureMessage(made.failure, made.status).c_str());
      break;
    }
    benchmark::DoNotOptimize(made.sample.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}

void PlainMemcpy(benchmark::State& state) {
  const auto frame = patternFrame();
  std::vector<uint8_t> copy(kFrameBytes);
  for ([[maybe_unused]] auto _ : state) {
    std::memcpy(copy.data(), frame.data(), kFrameBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}

BENCHMARK(MakeFrameSample)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(PlainMemcpy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each benchmark's median as it is reported.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median") {
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto made = reporter.medians.find("MakeFrameSample");
  const auto copied = reporter.medians.find("PlainMemcpy");
  if (made == reporter.medians.end() || copied == reporter.medians.end() || copied->second <= 0) {
    std::cerr << "bench_bridge_frame_sample: no medians to compare\n";
    return 1;
  }
  std::cout << "frame sample / memcpy (medians): " << made->second / copied->second << "x\n";
  return 0;
}

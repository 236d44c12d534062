// The viewer's command line.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kestro::viewer {

// From when the black snapshot may be taken.
struct BlackMoment {
  enum class Kind { Start, AfterProducer, AfterSeconds };
  Kind kind = Kind::Start;
  double seconds = 0;
};

struct ViewerOptions {
  std::optional<double> durationSeconds;  // unset: until a signal
  std::optional<unsigned long> frameLimit;
  double waitForCameraSeconds = 0;
  bool json = false;
  bool raw = false;
  bool checkPattern = false;
  bool quiet = false;
  std::string producerSnapshot;
  std::string blackSnapshot;
  BlackMoment blackAfter;
  std::string frameTimes;
};

struct ShowHelp {};
struct UsageError {
  std::string message;
};

using ParsedOptions = std::variant<ViewerOptions, ShowHelp, UsageError>;

ParsedOptions parseOptions(const std::vector<std::string>& arguments);

// Options that the place standard output goes to rules out: raw frames are
// never written to a terminal.
std::optional<UsageError> refuseForOutput(const ViewerOptions& options, bool stdoutIsTerminal);

extern const char* const kUsage;

}  // namespace kestro::viewer

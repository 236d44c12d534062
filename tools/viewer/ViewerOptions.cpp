/*
 * Turns the command line into a ViewerOptions value, a request for help or the first usage error
 * met. parseOptions() runs getopt_long over a private copy of the arguments and hands number
 * values to strict parsers that accept only a complete number. Nothing is printed here; messages
 * are returned to the caller. The getopt state is global to the process, so two threads must not
 * parse at once.
 */
#include "ViewerOptions.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kestro::viewer {

// The defaults and limits named here are kept by the code below, so change them together.
const char* const kUsage =
    "Usage: kestro-viewer [options]\n"
    "Opens the camera \"Kestro Camera\" as a video program does, reads its stream and\n"
    "reports frames per second, black and producer frames, the longest gap between\n"
    "frames, the latency of producer frames (from their presentation time stamp) and\n"
    "the frames the camera sent that it missed (from the samples' sequence numbers).\n"
    "\n"
    "  --duration SECONDS         stop after this long (default: until SIGINT/SIGTERM)\n"
    "  --frames N                 stop after N frames\n"
    "  --wait-for-camera SECONDS  keep looking for the camera this long (default 0)\n"
    "  --json                     one JSON object per line: a tick each second, then a summary\n"
    "  --raw                      write every frame to stdout as raw BGRA 1280x720 (reports go\n"
    "                             to stderr then); for ffmpeg: -f rawvideo -pixel_format bgra\n"
    "                             -video_size 1280x720 -framerate 30 -i - (refused when\n"
    "                             standard output is a terminal)\n"
    "  --quiet                    no report lines; errors and warnings still go to stderr\n"
    "  --check-pattern            check that frames carrying the test pattern's frame number\n"
    "                             are that frame, byte for byte\n"
    "  --snapshot-producer PATH   save the first producer frame as PNG\n"
    "  --snapshot-black PATH      save the first black frame seen after --black-after as PNG\n"
    "  --black-after MOMENT       start (default), producer (after a producer frame), or a\n"
    "                             number of seconds after the stream started\n"
    "  --frame-times PATH         write a line per frame to PATH: kind (black, producer or\n"
    "                             malformed), pattern number or -, host time of receipt and\n"
    "                             presentation time stamp in ns (- when invalid), and the\n"
    "                             camera's sequence number for the frame (- when none)\n"
    "  -h, --help                 show this text\n"
    "\n"
    "Exit status: 0 done, 1 failure while running, 2 camera not found, 3 stream refused,\n"
    "64 bad usage.\n";

namespace {

// Numbering starts above every character code, so no option collides with 'h', ':' or '?', which
// getopt_long also returns.
enum Option : int {
  kDuration = 1000,
  kFrames,
  kWaitForCamera,
  kJson,
  kRaw,
  kCheckPattern,
  kSnapshotProducer,
  kSnapshotBlack,
  kBlackAfter,
  kFrameTimes,
  kQuiet,
  kHelp,
};

// getopt_long accepts unambiguous prefixes, so "--dur 5" works, and a new name can make a prefix
// that worked before ambiguous. The all-zero entry marks the end of the table.
const option kLongOptions[] = {
    {"duration", required_argument, nullptr, kDuration},
    {"frames", required_argument, nullptr, kFrames},
    {"wait-for-camera", required_argument, nullptr, kWaitForCamera},
    {"json", no_argument, nullptr, kJson},
    {"raw", no_argument, nullptr, kRaw},
    {"check-pattern", no_argument, nullptr, kCheckPattern},
    {"snapshot-producer", required_argument, nullptr, kSnapshotProducer},
    {"snapshot-black", required_argument, nullptr, kSnapshotBlack},
    {"black-after", required_argument, nullptr, kBlackAfter},
    {"frame-times", required_argument, nullptr, kFrameTimes},
    {"quiet", no_argument, nullptr, kQuiet},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

// The whole text must be a finite number of zero or more: "2.5" passes, while "2s" leaves a rest,
// an empty text converts nothing, and "inf" is stopped by isfinite(). errno is cleared first
// because strtod() sets it on failure but does not reset it.
std::optional<double> parseSeconds(const char* text) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value < 0) {
    return std::nullopt;
  }
  return value;
}

std::optional<unsigned long> parseCount(const char* text) {
  // strtoul() would skip leading spaces and accept a sign, turning "-1" into a huge count, so the
  // first character must be a digit.
  if (*text < '0' || *text > '9') {
    return std::nullopt;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  // Refuses numbers too large for the type, trailing text as in "12x", and zero.
  if (errno != 0 || *end != '\0' || value == 0) {
    return std::nullopt;
  }
  return value;
}

const char* optionName(int code) {
  for (const option& entry : kLongOptions) {
    if (entry.val == code) {
      return entry.name;
    }
  }
  return "?";
}

// Builds messages such as: --frames: "0" is not a positive whole number.
UsageError invalid(const char* name, const char* value, const char* expected) {
  return {std::string("--") + name + ": \"" + value + "\" is not " + expected};
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& arguments) {
  // getopt_long wants a mutable argv and keeps state across calls: reset it.
  std::vector<std::string> copies(arguments);
  // These pointers lead into copies and program, so neither may be changed or destroyed while
  // parsing runs.
  std::vector<char*> argv;
  std::string program = "kestro-viewer";
  // getopt_long begins at index 1, so a program name has to fill index 0.
  argv.push_back(program.data());
  for (std::string& argument : copies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  // With glibc, 0 rather than 1 forces a full restart, including the hidden position inside an
  // argument.
  optind = 0;
  // Keeps getopt_long from printing its own messages; errors leave through the return value.
  opterr = 0;

  ViewerOptions options;
  // The closing null pointer is not counted.
  const int argc = static_cast<int>(argv.size() - 1);
  // In the option string below, the plus sign stops parsing at the first argument that is not an
  // option, and the colon makes a missing value come back as ':' instead of '?'.
  int code = 0;
  // -h as every other tool of the project takes it; no other short options.
  while ((code = getopt_long(argc, argv.data(), "+:h", kLongOptions, nullptr)) != -1) {
    // The check below compares pointers, so it concerns only a value given as its own argument.
    // "--snapshot-black=--odd" points inside its argument and is accepted as a path. A value such
    // as "-1" also gets past it and is left to the number parsers.
    const char* value = optarg;
    // "--snapshot-black --frames 1" forgot the path: the next option is no value.
    if (value != nullptr && value == argv[static_cast<size_t>(optind) - 1] &&
        (std::strncmp(value, "--", 2) == 0 || std::strcmp(value, "-h") == 0)) {
      return UsageError{std::string("--") + optionName(code) + " needs a value, not the option " + value};
    }
    switch (code) {
      case kDuration:
        // parseSeconds() allows zero, which makes sense for a wait but not for a duration, so zero
        // is refused here.
        if (auto seconds = parseSeconds(value); seconds && *seconds > 0) {
          options.durationSeconds = seconds;
        } else {
          return invalid("duration", value, "a positive number of seconds");
        }
        break;
      case kFrames:
        if (auto count = parseCount(value)) {
          options.frameLimit = count;
        } else {
          return invalid("frames", value, "a positive whole number");
        }
        break;
      case kWaitForCamera:
        if (auto seconds = parseSeconds(value)) {
          options.waitForCameraSeconds = *seconds;
        } else {
          return invalid("wait-for-camera", value, "a number of seconds");
        }
        break;
      case kJson:
        options.json = true;
        break;
      case kRaw:
        options.raw = true;
        break;
      case kCheckPattern:
        options.checkPattern = true;
        break;
      case kQuiet:
        options.quiet = true;
        break;
      case kSnapshotProducer:
      case kSnapshotBlack:
      case kFrameTimes: {
        const char* name = code == kSnapshotProducer ? "snapshot-producer"
                           : code == kSnapshotBlack  ? "snapshot-black"
                                                     : "frame-times";
        // Reached by "--frame-times=" or an empty argument. For the snapshots, FrameIntake reads
        // an empty path as not asked for, so it would otherwise be ignored without a word.
        if (*value == '\0') {
          return UsageError{std::string("--") + name + " needs a path"};
        }
        (code == kSnapshotProducer ? options.producerSnapshot
         : code == kSnapshotBlack  ? options.blackSnapshot
                                   : options.frameTimes) = value;
        break;
      }
      case kBlackAfter:
        // The two words are tried before the number, and "0" is valid as a number of seconds.
        if (std::string(value) == "start") {
          options.blackAfter = {BlackMoment::Kind::Start, 0};
        } else if (std::string(value) == "producer") {
          options.blackAfter = {BlackMoment::Kind::AfterProducer, 0};
        } else if (auto seconds = parseSeconds(value)) {
          options.blackAfter = {BlackMoment::Kind::AfterSeconds, *seconds};
        } else {
          return invalid("black-after", value, "start, producer or a number of seconds");
        }
        break;
      case kHelp:
      case 'h':
        // Ends parsing at once: whatever follows is not looked at, but an earlier error wins, so
        // "--frames 0 --help" reports the bad count.
        return ShowHelp{};
      case ':':
        // The option lacking its value was the last argument, and optind has already moved past
        // it.
        return UsageError{std::string(argv[static_cast<size_t>(optind) - 1]) + " needs a value"};
      default:
        return UsageError{"unknown option " + std::string(argv[static_cast<size_t>(optind) - 1])};
    }
  }
  // Parsing stopped at the first plain argument, and optind still points to it. None are taken, so
  // it is an error.
  if (optind < argc) {
    return UsageError{"unexpected argument \"" + std::string(argv[static_cast<size_t>(optind)]) + "\""};
  }
  return options;
}

// Separate from parsing because it depends on where standard output leads, which the caller finds
// out and passes in.
std::optional<UsageError> refuseForOutput(const ViewerOptions& options, bool stdoutIsTerminal) {
  if (options.raw && stdoutIsTerminal) {
    return UsageError{"--raw writes binary frames to standard output: send it to a pipe or a file, not a terminal"};
  }
  return std::nullopt;
}

}  // namespace kestro::viewer

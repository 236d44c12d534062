/*
 * Checks the viewer's command line: parseOptions returns one of three alternatives, the options, a
 * request for help or a usage error with its message. A value may follow its option as the next
 * argument or inline after "=", and the two forms differ in what they accept. refuseForOutput is a
 * separate check on finished options, which also needs to know whether the output is a terminal.
 */
#include <gtest/gtest.h>

#include "ViewerOptions.h"

namespace kestro::viewer {
namespace {

// Uses EXPECT because the fatal ASSERT macros only work in functions that return void. After a
// failure the caller gets default options, so its own checks go on instead of std::get throwing.
ViewerOptions parsed(std::vector<std::string> arguments) {
  auto result = parseOptions(arguments);
  EXPECT_TRUE(std::holds_alternative<ViewerOptions>(result));
  return std::holds_alternative<ViewerOptions>(result) ? std::get<ViewerOptions>(result) : ViewerOptions{};
}

TEST(ViewerOptions, ReadsEveryOption) {
  // Mixes both forms on purpose: --snapshot-black has its path inline, the other values are
  // arguments of their own.
  const ViewerOptions options =
      parsed({"--duration", "2.5", "--frames", "90", "--wait-for-camera", "10", "--json", "--raw", "--check-pattern",
              "--snapshot-producer", "/tmp/p.png", "--snapshot-black=/tmp/b.png", "--black-after", "producer",
              "--frame-times", "/tmp/t.txt"});
  EXPECT_EQ(options.durationSeconds, 2.5);
  EXPECT_EQ(options.frameLimit, 90u);
  EXPECT_EQ(options.waitForCameraSeconds, 10);
  EXPECT_TRUE(options.json && options.raw && options.checkPattern);
  EXPECT_EQ(options.producerSnapshot, "/tmp/p.png");
  EXPECT_EQ(options.blackSnapshot, "/tmp/b.png");
  EXPECT_EQ(options.blackAfter.kind, BlackMoment::Kind::AfterProducer);
  EXPECT_EQ(options.frameTimes, "/tmp/t.txt");
}

TEST(ViewerOptions, DefaultsRunUntilStoppedAndLookOnce) {
  const ViewerOptions options = parsed({});
  // No limit is an unset value rather than 0, which the parser refuses for both of these options.
  EXPECT_FALSE(options.durationSeconds);
  EXPECT_FALSE(options.frameLimit);
  EXPECT_EQ(options.waitForCameraSeconds, 0);
  EXPECT_EQ(options.blackAfter.kind, BlackMoment::Kind::Start);
  EXPECT_FALSE(options.json || options.raw || options.checkPattern);
}

TEST(ViewerOptions, BlackMomentInSeconds) {
  const ViewerOptions options = parsed({"--black-after", "4.5"});
  // --black-after takes a word or a number: "producer" gives AfterProducer, 4.5 gives
  // AfterSeconds, and leaving it out gives Start.
  EXPECT_EQ(options.blackAfter.kind, BlackMoment::Kind::AfterSeconds);
  EXPECT_EQ(options.blackAfter.seconds, 4.5);
}

TEST(ViewerOptions, QuietAndAValueThatLooksLikeAnOptionWhenGivenInline) {
  // After "=" the text is taken as it is, even with leading dashes. As a separate argument, an
  // option such as --frames in that place is refused as a missing value.
  const ViewerOptions options = parsed({"--quiet", "--snapshot-black=--odd-name.png"});
  EXPECT_TRUE(options.quiet);
  EXPECT_EQ(options.blackSnapshot, "--odd-name.png");
}

TEST(ViewerOptions, RawFramesNeverGoToATerminal) {
  ViewerOptions raw;
  raw.raw = true;
  // ASSERT protects the next line, which reads through the result. Only raw frames together with a
  // terminal are refused; either one alone passes.
  ASSERT_TRUE(refuseForOutput(raw, true));
  EXPECT_NE(refuseForOutput(raw, true)->message.find("not a terminal"), std::string::npos);
  EXPECT_FALSE(refuseForOutput(raw, false));
  EXPECT_FALSE(refuseForOutput(ViewerOptions{}, true));
}

TEST(ViewerOptions, HelpAsLongOrShortOption) {
  for (const char* help : {"--help", "-h"}) {
    // Help is recognised after another valid option too. Right after an option that expects a
    // value, -h is an error instead, as the table below shows.
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(parseOptions({"--json", help}))) << help;
  }
}

TEST(ViewerOptions, RefusesBadInputWithAClearMessage) {
  // A leading dash does not by itself make a value an option: "-1" and "-5" reach the number check
  // and get its message, while --json and -h are reported as options. The long row of nines does
  // not fit in 64 bits and has to be refused, not wrapped or cut. An empty inline value "needs a
  // path", whereas an absent one "needs a value".
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--duration", "0"}, "--duration: \"0\" is not a positive number of seconds"},
      {{"--duration", "-1"}, "--duration: \"-1\" is not a positive number of seconds"},
      {{"--duration", "nan"}, "--duration: \"nan\" is not a positive number of seconds"},
      {{"--duration", "3s"}, "--duration: \"3s\" is not a positive number of seconds"},
      {{"--frames", "0"}, "--frames: \"0\" is not a positive whole number"},
      {{"--frames", "-5"}, "--frames: \"-5\" is not a positive whole number"},
      {{"--frames", "99999999999999999999999"}, "--frames: \"99999999999999999999999\" is not a positive whole number"},
      {{"--wait-for-camera", "soon"}, "--wait-for-camera: \"soon\" is not a number of seconds"},
      {{"--black-after", "later"}, "--black-after: \"later\" is not start, producer or a number of seconds"},
      {{"--snapshot-black="}, "--snapshot-black needs a path"},
      {{"--frame-times="}, "--frame-times needs a path"},
      {{"--duration"}, "--duration needs a value"},
      {{"--snapshot-black", "--frames", "1"}, "--snapshot-black needs a value, not the option --frames"},
      {{"--duration", "--json"}, "--duration needs a value, not the option --json"},
      {{"--snapshot-producer", "-h"}, "--snapshot-producer needs a value, not the option -h"},
      {{"--colour"}, "unknown option --colour"},
      {{"-x"}, "unknown option -x"},
      {{"extra"}, "unexpected argument \"extra\""},
  };
  for (const auto& [arguments, message] : cases) {
    const auto result = parseOptions(arguments);
    // ASSERT ends the test at the first row that is not a usage error, since std::get would throw
    // on it.
    ASSERT_TRUE(std::holds_alternative<UsageError>(result)) << arguments.front();
    EXPECT_EQ(std::get<UsageError>(result).message, message);
  }
}

}  // namespace
}  // namespace kestro::viewer

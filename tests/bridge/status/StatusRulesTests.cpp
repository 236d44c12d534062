/*
 * Checks the functions that turn a StatusRecord into what a caller of the status query gets: an
 * ordered property list, an optional reason, and either no rejection or its text. The tests fill
 * records by hand, so no camera, sink or main queue is involved. StatusReason picks one text by a
 * fixed order of rules, and StatusProperties puts that text last in its list. DiscoveryErrorText
 * produces the text stored in discoveryError, which StatusRejection then returns, so the last test
 * runs the two in sequence.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "status/StatusRules.h"

namespace kestro::bridge {
namespace {

// A usable camera: supported, bundled, visible, nothing to tell.
StatusRecord Usable() {
  // The word "activation-completed" gives a reason only while installed is false, so this record
  // has none until a test changes it. Clearing installed or toolAvailable, or setting lastError,
  // is enough to bring a rule into play.
  StatusRecord record;
  record.supported = true;
  record.toolAvailable = true;
  record.installed = true;
  record.cameraStatus = "activation-completed";
  return record;
}

TEST(StatusRecord, StartsEmptyButResponsive) {
  StatusRecord record;
  EXPECT_FALSE(record.supported || record.toolAvailable || record.installed || record.started);
  // This is the one flag that starts as true: a record nobody has filled in does not claim that
  // the extension hangs.
  EXPECT_TRUE(record.extensionResponsive);
  EXPECT_EQ(record.framesReceived + record.framesDropped, 0u);
  EXPECT_EQ(record.queueCount, 0);
  EXPECT_EQ(record.queueCapacity, 0);
  EXPECT_TRUE(record.cameraStatus.empty() && record.lastError.empty() && record.discoveryError.empty());
}

TEST(StatusRecord, PropertiesComeInOrderWithTheirValues) {
  StatusRecord record;
  record.supported = true;
  record.toolAvailable = false;
  record.installed = true;
  record.started = true;
  // 2^40 + 3 is 1099511627779. It needs more than 32 bits yet is exact in a double, the form in
  // which the list carries numbers; cut to 32 bits it would come out as 3.
  record.framesReceived = (uint64_t{1} << 40) + 3;
  record.framesDropped = 7;
  record.queueCount = 1;
  record.queueCapacity = 1;
  // Because installed is true, this word must not reach the caller: the list says "active"
  // instead. The reason at the end comes from toolAvailable being false.
  record.cameraStatus = "deactivation-requested";
  // The comparison covers keys, value types and order, so moving an entry breaks it. The device
  // name, width, height and fps have no field set above and must appear all the same.
  const std::vector<StatusProperty> expected{
      {"supported", true},
      {"toolAvailable", false},
      {"installed", true},
      {"sourceRegistered", true},
      {"producerRunning", true},
      {"streaming", true},
      {"extensionResponsive", true},
      {"queueCount", 1.0},
      {"queueCapacity", 1.0},
      {"deviceName", std::string("Kestro Camera")},
      {"cameraStatus", std::string("active")},
      {"framesReceived", 1099511627779.0},
      {"framesDropped", 7.0},
      {"width", 1280.0},
      {"height", 720.0},
      {"fps", 30.0},
      {"reason", std::string("Kestro Camera Extension is missing from this app bundle.")},
  };
  EXPECT_EQ(StatusProperties(record), expected);

  // No reason, no key; the word passes through while the camera is not visible.
  StatusRecord idle = Usable();
  // With the camera not visible the word is no longer replaced by "active", and "unknown" matches
  // none of the reason rules.
  idle.installed = false;
  idle.cameraStatus = "unknown";
  auto properties = StatusProperties(idle);
  // The 17 entries above less the reason make 16, which leaves fps at the end. The indexes below
  // follow the same order: 10 is cameraStatus and 3 is sourceRegistered. ASSERT stops here on
  // another size, before an index could run past the end.
  ASSERT_EQ(properties.size(), 16u);
  EXPECT_EQ(properties.back().key, "fps");
  EXPECT_EQ(properties[10], (StatusProperty{"cameraStatus", std::string("unknown")}));
  EXPECT_EQ(properties[3], (StatusProperty{"sourceRegistered", false}));
}

// One row of the table: the record fields that the rules look at, and the expected reason, where
// nullopt means that none is given. The lost sink is not a column; it keeps its default here and
// has its own test below.
struct ReasonCase {
  const char* name;
  bool supported;
  bool toolAvailable;
  bool installed;
  const char* cameraStatus;
  const char* lastError;
  std::optional<std::string> reason;
};

TEST(StatusReason, FirstApplicableRuleWins) {
  // The table keeps a pointer into this string as the row's lastError, so the string has to
  // outlive the table. The same text is the expected reason, which shows that the message passes
  // through unaltered.
  const std::string restart = "Restart your Mac to finish enabling Kestro Camera.";
  // Rows let several rules apply at once to pin down their order. The first is unsupported and has
  // no bundle either, yet gives "Denied."; "unsupported" also lacks the bundle, yet gives the
  // system text.
  const ReasonCase table[] = {
      // 1: an activation message wins over everything, also while visible.
      {"message over unsupported", false, false, false, "error", "Denied.", "Denied."},
      {"message while visible", true, true, true, "restart-required", restart.c_str(), restart},
      // 2, 3: system and bundle, whatever the word.
      {"unsupported", false, false, true, "awaiting-user-approval", "",
       "Kestro Camera requires Apple Silicon and macOS 13 or newer."},
      {"bundle missing", true, false, true, "activation-requested", "",
       "Kestro Camera Extension is missing from this app bundle."},
      // 4 to 7: the activation words, only while the camera is not visible.
      {"awaiting approval", true, true, false, "awaiting-user-approval", "",
       "Allow Kestro Camera in System Settings; it will connect automatically."},
      {"activation requested", true, true, false, "activation-requested", "",
       "Kestro Camera is being enabled and will connect automatically."},
      {"activation completed", true, true, false, "activation-completed", "",
       "Kestro Camera is being enabled and will connect automatically."},
      {"deactivation awaiting approval", true, true, false, "deactivation-awaiting-user-approval", "",
       "Approve disabling Kestro Camera in System Settings."},
      {"deactivation requested", true, true, false, "deactivation-requested", "", "Kestro Camera is being disabled."},
      {"visible hides the activation words", true, true, true, "deactivation-requested", "", std::nullopt},
      {"visible while awaiting approval", true, true, true, "awaiting-user-approval", "", std::nullopt},
      // 8: nothing to tell.
      {"unknown", true, true, false, "unknown", "", std::nullopt},
      {"deactivation completed", true, true, false, "deactivation-completed", "", std::nullopt},
      {"error without a message", true, true, false, "error", "", std::nullopt},
      {"words compare exactly", true, true, false, "Activation-Requested", "", std::nullopt},
  };
  for (const ReasonCase& row : table) {
    StatusRecord record;
    record.supported = row.supported;
    record.toolAvailable = row.toolAvailable;
    record.installed = row.installed;
    record.cameraStatus = row.cameraStatus;
    record.lastError = row.lastError;
    // EXPECT lets the remaining rows run after a mismatch, and the name tells which row it was.
    EXPECT_EQ(StatusReason(record), row.reason) << row.name;
  }
}

TEST(StatusRecord, ALostSinkIsNotStreamingAndSaysHowToReconnect) {
  const std::string reconnect = "Kestro Camera restarted; call prepare() and start() to reconnect.";
  StatusRecord lost = Usable();
  // started stays true when the sink is lost, so producerRunning and streaming cannot be taken
  // from it alone; sinkLost has to turn both to false.
  lost.started = true;
  lost.sinkLost = true;
  const auto properties = StatusProperties(lost);
  EXPECT_EQ(properties[4], (StatusProperty{"producerRunning", false}));
  EXPECT_EQ(properties[5], (StatusProperty{"streaming", false}));
  EXPECT_EQ(properties.back(), (StatusProperty{"reason", reconnect}));
  // After the activation message and the bundle rules, before the activation words.
  lost.installed = false;
  // From here each step adds a rule that ranks higher and leaves the earlier conditions in place.
  // The activation word alone would now give a reason, but reconnecting wins; then the missing
  // bundle wins over that, and the message over both.
  lost.cameraStatus = "activation-requested";
  EXPECT_EQ(StatusReason(lost), reconnect);
  lost.toolAvailable = false;
  EXPECT_EQ(StatusReason(lost), "Kestro Camera Extension is missing from this app bundle.");
  lost.lastError = "Denied.";
  EXPECT_EQ(StatusReason(lost), "Denied.");
}

TEST(StatusRejection, RejectsAFailedWorkOrDiscovery) {
  StatusRecord ok = Usable();
  // The first argument says whether the work itself succeeded, and nullopt means that the query
  // may resolve. A stored discoveryError rejects even when the work succeeded, and it is preferred
  // to the general text when both failed.
  EXPECT_EQ(StatusRejection(true, ok), std::nullopt);
  EXPECT_EQ(StatusRejection(false, ok), "Kestro Camera status discovery failed.");
  StatusRecord failed = Usable();
  failed.discoveryError = "camera service unavailable";
  EXPECT_EQ(StatusRejection(true, failed), "camera service unavailable");
  EXPECT_EQ(StatusRejection(false, failed), "camera service unavailable");
}

TEST(DiscoveryErrorText, NamesEveryCaughtFailure) {
  // A missing and an empty text are treated alike: each gives the fallback for its kind of
  // failure. An empty result would be harmful, since a record with an empty discoveryError is not
  // rejected when the work succeeded.
  const struct {
    DiscoveryFailure failure;
    std::optional<std::string_view> text;
    const char* expected;
  } cases[] = {
      {DiscoveryFailure::platformException, "camera service unavailable", "camera service unavailable"},
      {DiscoveryFailure::platformException, std::nullopt, "macOS camera discovery failed."},
      {DiscoveryFailure::platformException, "", "macOS camera discovery failed."},
      {DiscoveryFailure::standardException, "std::bad_alloc", "std::bad_alloc"},
      {DiscoveryFailure::standardException, "", "Kestro Camera status discovery failed."},
      {DiscoveryFailure::otherException, std::nullopt, "Kestro Camera status discovery failed."},
  };
  for (const auto& c : cases) {
    std::string text = DiscoveryErrorText(c.failure, c.text);
    EXPECT_EQ(text, c.expected);
    // Whatever was caught, the query rejects instead of resolving half filled.
    StatusRecord record = Usable();
    record.discoveryError = text;
    EXPECT_EQ(StatusRejection(true, record), c.expected);
  }
}

}  // namespace
}  // namespace kestro::bridge

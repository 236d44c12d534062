/*
 * Drives the activation rules through a small model of the bridge and checks the resulting state
 * and pending flag. A call first passes the location check, then BeginSubmission accepts or drops
 * it; an accepted one adds a request that can later be approved, finished or failed. FinishRequest
 * decides whether a completion is stored. The tests cover the transitions, canceled requests,
 * return values, late completions and accepted paths.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "activation/ActivationRules.h"

namespace kestro::bridge {
namespace {

constexpr const char* kInside = "/Applications/Kestro Live.app";
constexpr const char* kOutside = "/Users/me/Downloads/Kestro Live.app";
const ActivationState kActivatingError{
    "error", "Kestro Live must be installed in /Applications before activating Kestro Camera."};
const ActivationState kDisablingError{"error",
                                      "Kestro Live must be installed in /Applications before disabling Kestro Camera."};

// The bridge's activation globals, driven only through the decisions, the
// way install, uninstall, the submission step and the delegate use them.
struct Bridge {
  ActivationState state;
  // Passed to BeginSubmission and FinishRequest, which change it: an accepted submission sets it,
  // and the first completion of that request clears it.
  bool pending = false;
  std::vector<ActivationRequestOutcome> requests;  // one delegate per submitted request

  // Returns false only for a wrong location. The location is checked first, so a call from outside
  // overwrites the state with an error but leaves a running request and its pending flag alone.
  bool call(const char* bundlePath, bool deactivating) {
    if (auto error = ApplicationLocationError(bundlePath, deactivating)) {
      state = *error;
      return false;
    }
    // Yields nothing while a request is pending. The call is then dropped without a new entry or a
    // state change, yet still returns true.
    if (auto submitted = BeginSubmission(pending, deactivating)) {
      requests.push_back({.completed = false, .deactivating = deactivating});
      state = *submitted;
    }
    return true;
  }
  bool install(const char* bundlePath = kInside) { return call(bundlePath, false); }
  bool uninstall(const char* bundlePath = kInside) { return call(bundlePath, true); }

  // Needs at least one submitted request. The reference must not be kept across another
  // submission, because push_back may move the elements.
  ActivationRequestOutcome& last() { return requests.back(); }
  // Approval writes the state directly and leaves pending set, since the request is still running.
  // The wording depends on whether the newest request deactivates.
  void approve() { state = ApprovalState(last()); }
  // Requests are not removed, so an index stays valid for the whole test and can address an old
  // request. The shorter overload picks the newest one.
  void finish(long result, size_t request) { complete(request, FinishedState(requests[request], result)); }
  void finish(long result) { finish(result, requests.size() - 1); }
  void fail(const char* description, size_t request) { complete(request, FailedState(description)); }
  void fail(const char* description) { fail(description, requests.size() - 1); }

 private:
  // The next state is already computed when it gets here; FinishRequest returns it for the first
  // completion and nothing for later ones, which keeps the current state.
  void complete(size_t request, const ActivationState& next) {
    if (auto stored = FinishRequest(requests[request], pending, next)) {
      state = *stored;
    }
  }
};

struct Transition {
  const char* name;
  // Brings a fresh bridge to the starting point; event is then the one action under test.
  std::function<void(Bridge&)> from;
  std::function<void(Bridge&)> event;
  ActivationState to;
  bool pending;
};

TEST(ActivationState, FollowsEveryTransitionOfTheTable) {
  using Step = std::function<void(Bridge&)>;
  const Step nothing = [](Bridge&) {};
  const Step install = [](Bridge& b) { b.install(); };
  const Step uninstall = [](Bridge& b) { b.uninstall(); };
  const Step installOutside = [](Bridge& b) { b.install(kOutside); };
  const Step uninstallOutside = [](Bridge& b) { b.uninstall(kOutside); };
  const Step approve = [](Bridge& b) { b.approve(); };
  // The result is captured by value because the returned step runs long after this call has ended.
  auto finish = [](long result) { return Step([result](Bridge& b) { b.finish(result); }); };
  auto fail = [](const char* description) { return Step([description](Bridge& b) { b.fail(description); }); };
  // Chains two steps by copying them, so awaiting below means install followed by approve.
  auto then = [](Step first, Step second) {
    return Step([first, second](Bridge& b) {
      first(b);
      second(b);
    });
  };
  const Step awaiting = then(install, approve);
  const Step completed = then(install, finish(0));
  const ActivationState restartEnabling{"restart-required", "Restart your Mac to finish enabling Kestro Camera."};
  const ActivationState restartDisabling{"restart-required", "Restart your Mac to finish disabling Kestro Camera."};

  // Result 1 asks for a restart, while 0, 7 and -1 all count as completed. An uninstall during a
  // pending activation is dropped, so that row keeps awaiting-user-approval and stays pending.
  const Transition table[] = {
      {"initial", nothing, nothing, {"unknown", ""}, false},
      {"install, not pending", nothing, install, {"activation-requested", ""}, true},
      {"install after a completion", completed, install, {"activation-requested", ""}, true},
      {"install after an error", installOutside, install, {"activation-requested", ""}, true},
      {"uninstall, not pending", completed, uninstall, {"deactivation-requested", ""}, true},
      {"install while pending", install, install, {"activation-requested", ""}, true},
      {"uninstall while awaiting approval", awaiting, uninstall, {"awaiting-user-approval", ""}, true},
      {"install outside", nothing, installOutside, kActivatingError, false},
      {"uninstall outside", completed, uninstallOutside, kDisablingError, false},
      {"install outside while pending", install, installOutside, kActivatingError, true},
      {"activation needs approval", install, approve, {"awaiting-user-approval", ""}, true},
      {"deactivation needs approval", uninstall, approve, {"deactivation-awaiting-user-approval", ""}, true},
      {"approval twice", awaiting, approve, {"awaiting-user-approval", ""}, true},
      {"activation finishes 0", awaiting, finish(0), {"activation-completed", ""}, false},
      {"activation finishes 7", install, finish(7), {"activation-completed", ""}, false},
      {"activation finishes -1", install, finish(-1), {"activation-completed", ""}, false},
      {"deactivation finishes 0", uninstall, finish(0), {"deactivation-completed", ""}, false},
      {"activation needs a restart", install, finish(1), restartEnabling, false},
      {"deactivation needs a restart", uninstall, finish(1), restartDisabling, false},
      {"activation fails", awaiting, fail("The operation was denied."), {"error", "The operation was denied."}, false},
      {"failure without a description", uninstall, fail(""), {"error", ""}, false},
  };
  for (const Transition& row : table) {
    // A new bridge for each row keeps the rows independent of their order.
    Bridge bridge;
    row.from(bridge);
    row.event(bridge);
    EXPECT_EQ(bridge.state, row.to) << row.name << ": got " << bridge.state.word << " / " << bridge.state.message;
    EXPECT_EQ(bridge.pending, row.pending) << row.name;
  }
}

TEST(ActivationState, OnlyAnActivationCanceledToKeepTheInstalledExtensionCompletes) {
  // The first row meets all three conditions, and each later row breaks exactly one of them, which
  // turns the result into an error carrying the description.
  const struct {
    const char* name;
    bool keptInstalledExtension;
    bool deactivating;
    bool requestCanceled;
    ActivationState expected;
  } cases[] = {
      {"kept an equal or newer extension", true, false, true, {"activation-completed", ""}},
      {"canceled, but nothing was kept", false, false, true, {"error", "canceled"}},
      {"kept, but failed otherwise", true, false, false, {"error", "canceled"}},
      {"a deactivation", true, true, true, {"error", "canceled"}},
  };
  for (const auto& c : cases) {
    ActivationRequestOutcome request;
    request.keptInstalledExtension = c.keptInstalledExtension;
    request.deactivating = c.deactivating;
    EXPECT_EQ(FailedState(request, c.requestCanceled, "canceled"), c.expected) << c.name;
  }
}

TEST(ActivationState, InstallAndUninstallReportOnlyTheLocation) {
  Bridge bridge;
  EXPECT_TRUE(bridge.install());
  EXPECT_TRUE(bridge.install());  // dropped, still "ok"
  EXPECT_TRUE(bridge.uninstall());
  // Three calls returned true, but only the first was submitted; the other two met the pending
  // flag.
  EXPECT_EQ(bridge.requests.size(), 1u);  // the state follows the first request only
  EXPECT_FALSE(bridge.requests[0].deactivating);
  EXPECT_FALSE(bridge.install(kOutside));
  EXPECT_EQ(bridge.requests.size(), 1u);
}

TEST(ActivationState, FirstCompletionWins) {
  Bridge bridge;
  bridge.install();
  bridge.finish(0);
  // Request 0 is already completed, so neither this failure nor the restart result after it may
  // replace activation-completed.
  bridge.fail("late failure");
  bridge.finish(1);
  EXPECT_EQ(bridge.state, (ActivationState{"activation-completed", ""}));
  EXPECT_TRUE(bridge.requests[0].completed);

  // A late completion of the old request neither changes the state of a new
  // one nor releases its pending flag.
  bridge.uninstall();
  // Index 0 is the old activation. The pending flag now belongs to request 1, so this must not
  // clear it.
  bridge.fail("late failure", 0);
  EXPECT_EQ(bridge.state, (ActivationState{"deactivation-requested", ""}));
  EXPECT_TRUE(bridge.pending);
  // The first 1 is the result that asks for a restart, the second the index of the new request.
  bridge.finish(1, 1);
  EXPECT_EQ(bridge.state.word, "restart-required");
  EXPECT_FALSE(bridge.pending);
}

TEST(ActivationState, OnlyTheApplicationsFolderItselfPasses) {
  // The match is case-sensitive and needs the slash after the folder name: /ApplicationsX and the
  // bare /Applications fail, while a subfolder passes.
  const struct {
    const char* path;
    bool passes;
  } cases[] = {
      {"/Applications/Kestro Live.app", true},      {"/Applications/Video/Kestro Live.app", true},
      {"/Users/me/Desktop/Kestro Live.app", false}, {"/applications/Kestro Live.app", false},
      {"/ApplicationsX/Kestro Live.app", false},    {"/Applications", false},
      {"Applications/Kestro Live.app", false},      {"", false},
  };
  for (const auto& c : cases) {
    // A value here is an error, so it must be present exactly when the path does not pass, for
    // activation and deactivation alike.
    EXPECT_EQ(ApplicationLocationError(c.path, false).has_value(), !c.passes) << c.path;
    EXPECT_EQ(ApplicationLocationError(c.path, true).has_value(), !c.passes) << c.path;
  }
  EXPECT_EQ(ApplicationLocationError(kOutside, false), kActivatingError);
  EXPECT_EQ(ApplicationLocationError(kOutside, true), kDisablingError);
}

}  // namespace
}  // namespace kestro::bridge

/*
 * Carries out activation and deactivation requests on one serial queue. activate() gathers the
 * facts, lets the activation rules decide, and then fails, launches, or asks the delegate on the
 * request's own queue before coming back to replace(). A launch is reported as finished only once
 * the program accepts a connection at its endpoint. The extension lock is a shared pointer passed
 * along these hops, so it lasts until the final step, and each path ends in one fail() or
 * finish().
 */
#include "ActivationRun.h"

#include <mac/NSBundle.h>
#include <StandIn/SystemExtensionsControl.h>
#include <dispatch/dispatch.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ActivationRules.h"
#include "ActiveExtensions.h"
#include "framework/CrossProcessInterface.h"
#include "ipc/publish/Publisher.h"
#include "ipc/remote/EndpointEvents.h"
#include "ipc/transport/RuntimeFolder.h"
#include "ipc/transport/SeqPacketSocket.h"

namespace standin::ipc {
namespace {

using Request = std::shared_ptr<mac::OSSystemExtensionRequest>;
using Record = std::shared_ptr<systemextensions::RequestRecord>;
using Lock = std::shared_ptr<FileDescriptor>;

// KESTRO_STANDIN_PUBLISH_LIMIT_MS shortens it for tests.
std::chrono::milliseconds publishLimit() {
  // The whole text must be a number from 1 to 600000: "250" gives 250 ms, while "", "250ms", "0"
  // and "600001" fall through to ten seconds. A number too large for long is clamped by strtol and
  // then fails the upper bound.
  if (const char* text = std::getenv("KESTRO_STANDIN_PUBLISH_LIMIT_MS"); text != nullptr) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value > 0 && value <= 600'000) {
      return std::chrono::milliseconds(value);
    }
  }
  return std::chrono::seconds(10);
}
constexpr auto kStopGrace = std::chrono::seconds(2);
constexpr auto kStopLimit = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// Runs one block at a time, so a launch waiting for its endpoint holds back later requests. While
// a delegate is being asked the queue is free, and the lock carried along covers that gap.
const dispatch_queue_t& managerQueue() {
  static const dispatch_queue_t queue =
      dispatch_queue_create("com.kestro.standin.systemextensions.manager", DISPATCH_QUEUE_SERIAL);
  return queue;
}

void fail(const Request& request, const Record& record, const RequestFailure& failure) {
  systemextensions::deliverSteps(request, record, {systemextensions::fail(failure.description, failure.code)});
}

void finish(const Request& request, const Record& record) {
  systemextensions::deliverSteps(request, record, {systemextensions::finish()});
}

// Gives an empty string when the folder cannot be had, which callers must test before using the
// path. Making::ReadOnly is for looking without creating the folder.
std::string endpointOf(pid_t pid, Making making = Making::Make) {
  auto folder = runtimeSubfolder("endpoints", making);
  return folder ? *folder + "/" + endpointFileName(pid) : std::string();
}

// Silent means still running at the deadline without accepting, which needs a different message
// from Ended.
enum class Publishing { Published, Ended, Silent };

// Until the program accepts at its endpoint, it ends, or the deadline passes.
Publishing waitForEndpoint(const ProcessIdentity& process) {
  const std::string path = endpointOf(process.pid);
  const auto deadline = std::chrono::steady_clock::now() + publishLimit();
  while (std::chrono::steady_clock::now() < deadline) {
    int error = 0;
    // The connection is only a probe and is not kept. It is tried before the running check, so a
    // program that already accepts counts as published.
    if (!path.empty() && connectTo(path, error)) {
      return Publishing::Published;
    }
    if (!isRunning(process)) {
      return Publishing::Ended;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  // One last look, so that a program that died during the final sleep is told as ended and not as
  // silent.
  return isRunning(process) ? Publishing::Silent : Publishing::Ended;
}

// Stops the program and clears what it left; false when it would not stop.
bool stopExtension(const ActiveExtension& active) {
  // Nothing is cleared unless the stop succeeds, so a program that would not stop keeps its record
  // and can be found by a later request.
  if (!stopProcess(active.process, active.keeper, kStopGrace, kStopLimit)) {
    return false;
  }
  forgetActiveExtension(active.identifier);
  // Whoever removes the runtime folder once the program is gone may have done so.
  if (const std::string path = endpointOf(active.process.pid, Making::ReadOnly); !path.empty()) {
    unlink(path.c_str());
  }
  // Its device leaves this process's lists now, not at the next look.
  endpointEnded(active.process.pid);
  return true;
}

// Blocks the manager's queue until the program publishes, ends or runs out of time. The caller
// must have dealt with any extension already active under this identifier.
void launch(const Request& request, const Record& record, const ExtensionBundle& bundle) {
  auto logs = runtimeSubfolder("logs");
  const std::string logName = "/logs/" + bundle.identifier + ".log";
  // Opened through the checked folder; told by its own path.
  const std::string logPath = logs ? *logs + "/" + bundle.identifier + ".log" : "/dev/null";
  const std::string shownLog = logs ? runtimeFolder().value_or(std::string()) + logName : "/dev/null";
  std::string reason;
  const auto launched = launchDetached(bundle.programFile->get(), bundle.program, logPath, reason);
  if (!launched) {
    fail(request, record, notStarted(bundle.identifier, reason));
    return;
  }
  const ProcessIdentity& process = launched->process;
  // Recorded before the wait, so the program can be found while it is still starting. Both failure
  // cases below must therefore forget it again.
  recordActiveExtension({bundle.identifier, process, launched->keeper, bundle.version, bundle.program});
  switch (waitForEndpoint(process)) {
    case Publishing::Published:
      break;
    case Publishing::Ended:
      // What it started goes with it before the failure is told.
      stopProcess(process, launched->keeper, kStopGrace, kStopLimit);
      forgetActiveExtension(bundle.identifier);
      fail(request, record, endedAtStart(bundle.identifier, shownLog));
      return;
    case Publishing::Silent:
      // It would never serve: a camera that "will connect" forever helps nobody.
      stopProcess(process, launched->keeper, kStopGrace, kStopLimit);
      forgetActiveExtension(bundle.identifier);
      fail(request, record,
           neverPublished(bundle.identifier,
                          static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(publishLimit()).count()),
                          shownLog));
      return;
  }
  finish(request, record);
}

void replace(const Request& request, const Record& record, const Lock& lock, const ExtensionBundle& bundle,
             mac::OSSystemExtensionReplacementAction answer) {
  const ReplacementDecision decision = decideReplacement(bundle.identifier, answer);
  if (decision.step == ReplacementStep::Fail) {
    fail(request, record, decision.failure);
    return;
  }
  // Looked up again because the delegate may have taken long to answer and the old extension may
  // have ended meanwhile. With none active there is nothing to stop, and the launch goes ahead.
  if (auto active = findActiveExtension(bundle.identifier); active && !stopExtension(*active)) {
    fail(request, record, notStopped(bundle.identifier));
    return;
  }
  launch(request, record, bundle);
  (void)lock;  // held until here
}

// The delegate's answer on the request's queue, the rest back on the manager's.
void askReplacement(const Request& request, const Record& record, const Lock& lock, const ExtensionBundle& bundle,
                    const ActiveExtension& active) {
  // Captures by value, since activate() returns before this block runs and its locals are gone by
  // then. The copied lock keeps the extension locked across both hops.
  dispatch_async(request->impl().queue, [request, record, lock, bundle, active] {
    auto answer = mac::OSSystemExtensionReplacementActionCancel;  // a vanished delegate answers nothing
    if (auto delegate = request->delegate()) {
      answer = delegate->requestActionForReplacingExtensionWithExtension(
          request, std::make_shared<mac::OSSystemExtensionProperties>(active.identifier, active.version),
          std::make_shared<mac::OSSystemExtensionProperties>(bundle.identifier, bundle.version));
      systemextensions::RequestLedger::shared().recordAnswer(record, answer);
    }
    // Stopping and launching can take seconds, so they go back to the manager's queue and do not
    // hold up the request's own.
    dispatch_async(managerQueue(),
                   [request, record, lock, bundle, answer] { replace(request, record, lock, bundle, answer); });
  });
}

void activate(const Request& request, const Record& record) {
  const std::string& identifier = request->identifier();
  // Without its folders the program could never publish: say so, rather
  // than what is missing because of it.
  for (const char* needed : {"Applications", "extensions", "endpoints"}) {
    if (auto refusal = runtimeFolderRefusal(needed)) {
      fail(request, record, runtimeFolderUnusable(identifier, *refusal));
      return;
    }
  }
  const std::string application = mac::NSBundle::mainBundle()->bundlePath();
  const bool valid = isBundleIdentifier(identifier);
  // Taken before the bundle and the active record are read, so the decision and the steps after it
  // fall under the same lock. An invalid identifier gets no lock and no lookup, and
  // decideActivation then rejects it first.
  Lock lock = valid ? lockExtension(identifier) : nullptr;
  const BundleReading bundle = readExtensionBundle(application, identifier);
  const auto active = valid ? findActiveExtension(identifier) : std::nullopt;
  const ActivationDecision decision = decideActivation(identifier, application, bundle, active.has_value());
  switch (decision.step) {
    case ActivationStep::Fail:
      fail(request, record, decision.failure);
      break;
    case ActivationStep::Launch:
      launch(request, record, *bundle.bundle);
      break;
    case ActivationStep::AskReplacement:
      // active has a value here, because AskReplacement is decided only when has_value() was true.
      askReplacement(request, record, lock, *bundle.bundle, *active);
      break;
  }
}

void deactivate(const Request& request, const Record& record) {
  const std::string& identifier = request->identifier();
  const std::string application = mac::NSBundle::mainBundle()->bundlePath();
  const bool valid = isBundleIdentifier(identifier);
  // ReadOnly, since stopping an extension gives no reason to create folders.
  Lock lock = valid ? lockExtension(identifier, Making::ReadOnly) : nullptr;
  const auto active = valid ? findActiveExtension(identifier) : std::nullopt;
  const DeactivationDecision decision = decideDeactivation(identifier, application, active.has_value());
  if (decision.step == DeactivationStep::Fail) {
    fail(request, record, decision.failure);
    return;
  }
  // The decision is Stop only when active has a value, so the dereference holds. A failed stop is
  // reported and the extension stays recorded as active.
  if (!stopExtension(*active)) {
    fail(request, record, notStopped(identifier));
    return;
  }
  finish(request, record);
}

}  // namespace

// Returns at once; the result reaches the request later through deliverSteps. The block's copies
// keep the request and its record alive until then. A kind other than activation is handled as a
// deactivation.
void carryOutRequest(const Request& request, const Record& record) {
  dispatch_async(managerQueue(), [request, record] {
    if (request->impl().kind == standin::systemextensions::RequestKind::activation) {
      activate(request, record);
    } else {
      deactivate(request, record);
    }
  });
}

}  // namespace standin::ipc

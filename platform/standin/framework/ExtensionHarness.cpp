/*
 * Plays the clients of an extension inside the test process: it connects them, starts and stops
 * streams, feeds sink streams and reads back what was received. Calls into a source run on the
 * framework queue that source expects and are waited for, so each returns its result directly. One
 * endpoint receives samples and answers consume requests for every client of the harness, told
 * apart by client ID. The harness also remembers which streams it attached and started, so that
 * disconnecting or destroying it can undo them in order.
 */
#include <StandIn/ExtensionClient.h>
#include <StandIn/ExtensionHarness.h>

#include <algorithm>
#include <mutex>

#include "FrameworkError.h"
#include "FrameworkQueues.h"
#include "HarnessEndpoint.h"
#include "StreamImpl.h"
#include "ProviderImpl.h"
#include "PublishRefusals.h"
#include "RunOnQueue.h"
#include "ServiceRegistry.h"
#include "StreamCore.h"

namespace standin {

using framework::RetainedSample;
using framework::runOnQueue;

namespace {

using ClientPointer = std::shared_ptr<mac::CMIOExtensionClient>;
using StreamPointer = std::shared_ptr<mac::CMIOExtensionStream>;

// Takes the first match in the order the streams were added. A null device, or one without a
// stream of that direction, gives null.
StreamPointer firstStream(const std::shared_ptr<mac::CMIOExtensionDevice>& device,
                          mac::CMIOExtensionStreamDirection direction) {
  if (!device) {
    return nullptr;
  }
  for (auto& stream : device->streams()) {
    if (stream->direction() == direction) {
      return stream;
    }
  }
  return nullptr;
}

}  // namespace

struct ExtensionHarness::State {
  std::shared_ptr<framework::HarnessEndpoint> endpoint = std::make_shared<framework::HarnessEndpoint>();

  struct Use {
    // Weak, so the harness does not keep a stream alive; users lock it and skip a stream that is
    // gone.
    std::weak_ptr<mac::CMIOExtensionStream> stream;
    ClientPointer client;
  };
  std::mutex mutex;
  std::vector<Use> attached;   // every (stream, client) this harness played
  std::vector<Use> streaming;  // those it started and has not stopped

  // Lets the endpoint play the client on that stream, once.
  void attach(const StreamPointer& stream, const ClientPointer& client) {
    // Held across the check and the attach, so two threads cannot attach the same pair twice, and
    // neither goes on before the attach is done.
    std::lock_guard lock(mutex);
    bool known = std::any_of(attached.begin(), attached.end(),
                             [&](const Use& use) { return use.client == client && use.stream.lock() == stream; });
    if (!known) {
      stream->impl().core->clients().attach(client, endpoint);
      attached.push_back({stream, client});
    }
  }

  void setStreaming(const StreamPointer& stream, const ClientPointer& client, bool on) {
    std::lock_guard lock(mutex);
    // Any old entry goes first, so a pair is listed at most once however often it is set.
    std::erase_if(streaming, [&](const Use& use) { return use.client == client && use.stream.lock() == stream; });
    if (on) {
      streaming.push_back({stream, client});
    }
  }
};

ExtensionHarness::ExtensionHarness() : state_(std::make_shared<State>()) {}

// Undoes the harness in steps: stop what still streams, close the endpoint, detach the clients,
// then let the queues run dry. Stopping comes first because stop() still works through the
// stream's client list.
ExtensionHarness::~ExtensionHarness() {
  std::vector<State::Use> streaming;
  {
    std::lock_guard lock(state_->mutex);
    // Copied and then walked without the mutex, because stop() takes the same mutex in
    // setStreaming() and would deadlock.
    streaming = state_->streaming;
  }
  // Runs backwards, so the stream started last is stopped first.
  for (auto use = streaming.rbegin(); use != streaming.rend(); ++use) {
    if (auto stream = use->stream.lock()) {
      stop(stream, use->client);
    }
  }
  state_->endpoint->close();
  std::vector<State::Use> attached;
  {
    std::lock_guard lock(state_->mutex);
    // The swap empties the list under the lock, and the detaching then runs without it.
    attached.swap(state_->attached);
  }
  for (const auto& use : attached) {
    if (auto stream = use.stream.lock()) {
      stream->impl().core->clients().detach(*use.client);
    }
  }
  settle();
  // Refusals live in a shared object and not in this harness, so unused ones would otherwise meet
  // the next harness.
  resetRefusals();
}

std::shared_ptr<mac::CMIOExtensionProvider> ExtensionHarness::provider() const {
  return framework::ServiceRegistry::shared().current();
}

// Only the first device added to the current provider counts; the stream lookups and the totals
// below build on this one.
std::shared_ptr<mac::CMIOExtensionDevice> ExtensionHarness::device() const {
  auto started = provider();
  if (!started) {
    return nullptr;
  }
  auto devices = started->devices();
  return devices.empty() ? nullptr : devices.front();
}

StreamPointer ExtensionHarness::sourceStream() const {
  return firstStream(device(), mac::CMIOExtensionStreamDirectionSource);
}

StreamPointer ExtensionHarness::sinkStream() const {
  return firstStream(device(), mac::CMIOExtensionStreamDirectionSink);
}

ClientPointer ExtensionHarness::newClient(const std::string& name, mac::ClientCodeIdentity identity) {
  return standin::framework::makeExtensionClient(name, std::move(identity));
}

// Clients connect on the provider's callback queue and act on the stream's.

bool ExtensionHarness::connectClient(const ClientPointer& client) {
  auto started = provider();
  if (!started || started->source() == nullptr || !client) {
    return false;
  }
  // The block captures locals by reference, which works because runOnQueue waits for the result.
  // The source's error is dropped, and the caller learns only true or false.
  return runOnQueue(started->impl().callbackQueue, [&] {
    std::shared_ptr<mac::NSError> error;
    return started->source()->connectClient(client, &error);
  });
}

void ExtensionHarness::disconnectClient(const ClientPointer& client) {
  auto started = provider();
  if (!started || started->source() == nullptr || !client) {
    return;
  }
  // A client that goes stops its streams first, as the platform does.
  std::vector<State::Use> streaming;
  {
    std::lock_guard lock(state_->mutex);
    // Collected first and stopped after the lock is released, since stop() changes this very list
    // under the same mutex.
    std::copy_if(state_->streaming.begin(), state_->streaming.end(), std::back_inserter(streaming),
                 [&](const State::Use& use) { return use.client == client; });
  }
  for (const auto& use : streaming) {
    if (auto stream = use.stream.lock()) {
      stop(stream, client);
    }
  }
  // Comes last, so the source has seen its streams stop by the time it hears that the client has
  // gone.
  runOnQueue(started->impl().callbackQueue, [&] { started->source()->disconnectClient(client); });
}

bool ExtensionHarness::authorize(const StreamPointer& stream, const ClientPointer& client) {
  if (!stream || stream->source() == nullptr || !client) {
    return false;
  }
  // Attached before the source is asked, so the stream knows the client when the answer is
  // recorded on it.
  state_->attach(stream, client);
  const auto& core = stream->impl().core;
  bool authorized =
      runOnQueue(core->callbackQueue(), [&] { return stream->source()->authorizedToStartStreamForClient(client); });
  // Kept with the stream's clients, where start() looks it up: a client refused here cannot start
  // the stream later.
  core->clients().recordAuthorization(*client, authorized);
  return authorized;
}

bool ExtensionHarness::start(const StreamPointer& stream, const ClientPointer& client) {
  if (!stream || stream->source() == nullptr || !client) {
    return false;
  }
  state_->attach(stream, client);
  const auto& core = stream->impl().core;
  auto& clients = core->clients();
  // The platform starts no stream for a client the source refused.
  if (clients.authorization(*client) == false) {
    return false;
  }
  // A reader before the source starts, so nothing sent once it has started is missed.
  if (!clients.beginStreaming(*client)) {
    // Neither the source nor the harness's own list has been touched yet, so there is nothing to
    // undo.
    return false;
  }
  // Listed before the source is called, so a disconnect that arrives during the start already
  // finds the stream.
  state_->setStreaming(stream, client, true);
  bool started = runOnQueue(core->callbackQueue(), [&] {
    std::shared_ptr<mac::NSError> error;
    return stream->source()->startStreamAndReturnError(&error);
  });
  // When the source fails to start, both records are taken back: the client no longer reads, and
  // the destructor will not stop a stream that never ran.
  if (!started) {
    clients.endStreaming(*client);
    state_->setStreaming(stream, client, false);
  }
  return started;
}

bool ExtensionHarness::stop(const StreamPointer& stream, const ClientPointer& client) {
  if (!stream || stream->source() == nullptr || !client) {
    return false;
  }
  const auto& core = stream->impl().core;
  // A client that asks to stop reads no more, whatever the source answers.
  if (!core->clients().endStreaming(*client)) {
    // The client was not streaming, so the source is not called; a second stop() in a row returns
    // false here.
    return false;
  }
  // Removed before the source answers, so even a failed stop is not tried again by the destructor.
  state_->setStreaming(stream, client, false);
  return runOnQueue(core->callbackQueue(), [&] {
    std::shared_ptr<mac::NSError> error;
    return stream->source()->stopStreamAndReturnError(&error);
  });
}

std::vector<ReceivedSample> ExtensionHarness::received(const ClientPointer& client) const {
  // Looked up by client ID alone, so the answer does not say which stream a sample came by. A null
  // client has an empty list.
  return client ? state_->endpoint->received(client->impl().clientID) : std::vector<ReceivedSample>{};
}

size_t ExtensionHarness::receivedCount(const ClientPointer& client) const {
  return client ? state_->endpoint->receivedCount(client->impl().clientID) : 0;
}

bool ExtensionHarness::waitForReceived(const ClientPointer& client, size_t count,
                                       std::chrono::milliseconds timeout) const {
  // A null client gives false at once, without waiting for the timeout.
  return client && state_->endpoint->waitForReceived(client->impl().clientID, count, timeout);
}

void ExtensionHarness::clearReceived(const ClientPointer& client) {
  if (client) {
    state_->endpoint->clearReceived(client->impl().clientID);
  }
}

void ExtensionHarness::queueSinkSample(const ClientPointer& client, CMSampleBufferRef sample) {
  if (client) {
    // The queued answer holds its own reference to the sample, so the caller may release theirs
    // after this call.
    state_->endpoint->queueAnswer(client->impl().clientID, RetainedSample::retain(sample), nullptr);
  }
}

void ExtensionHarness::queueSinkError(const ClientPointer& client, std::shared_ptr<mac::NSError> error,
                                      CMSampleBufferRef sample) {
  if (!client) {
    return;
  }
  // A missing error is replaced by a default one, so an answer queued here cannot pass for a
  // success. A sample may go along with the error.
  if (!error) {
    error = framework::frameworkError(framework::FrameworkErrorCode::ScriptedConsumeError,
                                      "Scripted consume error for client \"" + client->impl().name + "\".");
  }
  state_->endpoint->queueAnswer(client->impl().clientID, RetainedSample::retain(sample), std::move(error));
}

size_t ExtensionHarness::queuedSinkAnswers(const ClientPointer& client) const {
  return client ? state_->endpoint->queuedAnswers(client->impl().clientID) : 0;
}

void ExtensionHarness::holdConsumeRequests(bool hold) { state_->endpoint->setHold(hold); }

size_t ExtensionHarness::heldConsumeRequests() const { return state_->endpoint->heldCount(); }

ClientPointer ExtensionHarness::heldConsumeRequestClient(size_t index) const {
  return state_->endpoint->heldClient(index);
}

bool ExtensionHarness::waitForHeldConsumeRequests(size_t count, std::chrono::milliseconds timeout) const {
  return state_->endpoint->waitForHeld(count, timeout);
}

// Answers one request that was held back, picked by the same index that heldConsumeRequestClient()
// takes.
void ExtensionHarness::completeHeldConsumeRequest(size_t index, CMSampleBufferRef sample,
                                                  std::shared_ptr<mac::NSError> error) {
  state_->endpoint->completeHeld(index, RetainedSample::retain(sample), std::move(error));
}

uint64_t ExtensionHarness::consumeRequestCount() const {
  uint64_t count = 0;
  if (auto published = device()) {
    for (const auto& stream : published->streams()) {
      // Adds up the device's streams, so counts of 3 and 2 give 5. Requests that failed for lack
      // of a client are included, those without a handler are not; with no device the total is 0.
      count += stream->impl().core->consumeRequestCount();
    }
  }
  return count;
}

std::vector<ScheduledOutputRecord> ExtensionHarness::scheduledOutputs() const {
  std::vector<ScheduledOutputRecord> outputs;
  if (auto published = device()) {
    for (const auto& stream : published->streams()) {
      auto recorded = stream->impl().core->scheduledOutputs();
      // Records are grouped by stream, in the order the streams were added, so with several
      // streams the list as a whole need not be in time order.
      outputs.insert(outputs.end(), recorded.begin(), recorded.end());
    }
  }
  return outputs;
}

void ExtensionHarness::settle() { framework::flushFrameworkQueues(); }

// The refusal is met by addDevice() before its other checks, and the device is then not added. It
// is shared by the whole process, so it applies to whichever provider asks next.
void ExtensionHarness::refuseAddDevice(std::shared_ptr<mac::NSError> error) {
  framework::PublishRefusals::shared().refuseDevice(std::move(error));
}

void ExtensionHarness::refuseAddStream(size_t which, std::shared_ptr<mac::NSError> error) {
  framework::PublishRefusals::shared().refuseStream(which, std::move(error));
}

void ExtensionHarness::resetRefusals() { framework::PublishRefusals::shared().reset(); }

}  // namespace standin

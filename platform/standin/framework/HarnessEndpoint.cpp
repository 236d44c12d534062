/*
 * Keeps, per client ID, the samples delivered and the answers scripted for consume requests, with
 * one mutex over all of it. A request is failed, held, or answered from the front of its client's
 * queue, in that order of checks: closed, held, not streaming, answered. Requests are completed
 * and waiters notified after the mutex is released. Closing is final: nothing here clears the flag
 * again.
 */
#include "HarnessEndpoint.h"

#include <stdexcept>
#include <string>

#include "StreamCore.h"

namespace standin::framework {

void HarnessEndpoint::deliverSample(uint64_t clientID, CMSampleBufferRef sample, uint32_t discontinuity,
                                    uint64_t hostTimeInNanoseconds, uint64_t /*sequenceNumber*/) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      return;
    }
    // The buffer is borrowed from the caller, so the log takes its own reference. Indexing creates
    // the client's log on its first sample.
    clients_[clientID].received.push_back({RetainedSample::retain(sample), hostTimeInNanoseconds, discontinuity});
  }
  changed_.notify_all();
}

void HarnessEndpoint::answerConsumeRequest(const std::shared_ptr<ConsumeRequest>& request, bool streaming) {
  const mac::CMIOExtensionClient& client = *request->client();
  Answer answer;
  bool more = false;
  {
    std::unique_lock lock(mutex_);
    if (closed_) {
      // The lock is dropped before the request is completed, so that code run by the completion
      // can call back into this endpoint.
      lock.unlock();
      request->fail(FrameworkErrorCode::ClientGone, "Client \"" + client.impl().name + "\" has gone: the harness ended.");
      return;
    }
    // The hold is checked before streaming, so a request from a client that isn't streaming waits
    // too; it is judged when the hold ends.
    if (hold_) {
      held_.push_back(request);
      lock.unlock();
      // Wakes waitForHeld, whose condition is the length of this list.
      changed_.notify_all();
      return;
    }
    if (!streaming) {
      lock.unlock();
      request->fail(FrameworkErrorCode::ClientNotStreaming,
                    "Client \"" + client.impl().name + "\" is not streaming \"" + request->stream()->name() + "\".");
      return;
    }
    auto& answers = clients_[client.impl().clientID].answers;
    if (!answers.empty()) {
      answer = std::move(answers.front());
      answers.pop_front();
      // Tells the client whether another answer is already waiting: with two queued, the first
      // goes out with true and the second with false.
      more = !answers.empty();
    }
  }
  // No answer waiting: nothing (or the knob's error), at once.
  if (!answer.sample && !answer.error) {
    request->completeEmpty();
    return;
  }
  request->complete(std::move(answer.sample), std::move(answer.error), more);
}

std::vector<ReceivedSample> HarnessEndpoint::received(uint64_t clientID) const {
  std::vector<ReceivedSample> samples;
  std::lock_guard lock(mutex_);
  auto found = clients_.find(clientID);
  if (found != clients_.end()) {
    for (const auto& entry : found->second.received) {
      samples.push_back({entry.sample.get(), entry.hostTimeInNanoseconds, entry.discontinuity});
    }
  }
  return samples;
}

size_t HarnessEndpoint::receivedCount(uint64_t clientID) const {
  std::lock_guard lock(mutex_);
  auto found = clients_.find(clientID);
  return found == clients_.end() ? 0 : found->second.received.size();
}

bool HarnessEndpoint::waitForReceived(uint64_t clientID, size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Returns false on timeout. A client without a log never satisfies the condition, even for a
  // count of 0.
  return changed_.wait_for(lock, timeout, [&] {
    auto found = clients_.find(clientID);
    return found != clients_.end() && found->second.received.size() >= count;
  });
}

void HarnessEndpoint::clearReceived(uint64_t clientID) {
  // Declared before the lock, so it is destroyed after the unlock and the samples are released
  // outside the mutex.
  std::vector<Received> dropped;
  std::lock_guard lock(mutex_);
  auto found = clients_.find(clientID);
  if (found != clients_.end()) {
    dropped.swap(found->second.received);
  }
}

void HarnessEndpoint::queueAnswer(uint64_t clientID, RetainedSample sample, std::shared_ptr<mac::NSError> error) {
  std::lock_guard lock(mutex_);
  // After closing, the answer is dropped, so no sample is kept past the end.
  if (!closed_) {
    clients_[clientID].answers.push_back({std::move(sample), std::move(error)});
  }
}

size_t HarnessEndpoint::queuedAnswers(uint64_t clientID) const {
  std::lock_guard lock(mutex_);
  auto found = clients_.find(clientID);
  return found == clients_.end() ? 0 : found->second.answers.size();
}

void HarnessEndpoint::setHold(bool hold) {
  std::vector<std::shared_ptr<ConsumeRequest>> waited;
  {
    std::lock_guard lock(mutex_);
    hold_ = hold;
    if (!hold) {
      // Taking the whole list under the lock gives each request to exactly one caller, and a
      // request held from now on starts a new list.
      waited.swap(held_);
    }
  }
  // Back through the stream, which knows whether the client still streams.
  for (const auto& request : waited) {
    // Done without the lock, since a routed request can arrive at answerConsumeRequest, which
    // takes the same mutex.
    request->stream()->clients().route(request);
  }
}

size_t HarnessEndpoint::heldCount() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

std::shared_ptr<mac::CMIOExtensionClient> HarnessEndpoint::heldClient(size_t index) const {
  std::lock_guard lock(mutex_);
  return index < held_.size() ? held_[index]->client() : nullptr;
}

bool HarnessEndpoint::waitForHeld(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Counts the requests held at this moment, so ones already completed no longer add to it.
  return changed_.wait_for(lock, timeout, [&] { return held_.size() >= count; });
}

void HarnessEndpoint::completeHeld(size_t index, RetainedSample sample, std::shared_ptr<mac::NSError> error) {
  std::shared_ptr<ConsumeRequest> request;
  {
    std::lock_guard lock(mutex_);
    if (index >= held_.size()) {
      throw std::out_of_range("completeHeldConsumeRequest: no held request " + std::to_string(index) + " (" +
                              std::to_string(held_.size()) + " held)");
    }
    request = held_[index];
    // Later requests move down by one: after completing index 1 of three, the former index 2 is
    // index 1.
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  // Scripted answers still queued for the client aren't consulted, so the flag for more is plainly
  // false.
  request->complete(std::move(sample), std::move(error), false);
}

void HarnessEndpoint::close() {
  std::vector<std::shared_ptr<ConsumeRequest>> held;
  std::map<uint64_t, ClientLog> clients;
  {
    std::lock_guard lock(mutex_);
    // Set in the same locked step that empties the lists, so no sample or request can slip in
    // between.
    closed_ = true;
    hold_ = false;
    held.swap(held_);
    clients.swap(clients_);
  }
  changed_.notify_all();
  for (const auto& request : held) {
    request->fail(FrameworkErrorCode::ClientGone,
                  "Client \"" + request->client()->impl().name + "\" has gone: the harness ended.");
  }
  // The samples in `clients` are released here, outside the lock.
}

}  // namespace standin::framework

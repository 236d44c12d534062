/*
 * Keeps the shared books on submitted requests, with one mutex over all its containers. Scripts
 * queued beforehand are handed out first in, first out, as requests are admitted. An admitted
 * request is kept alive in the outstanding map until markFinished or reset drops it, while its
 * record stays listed until reset and refers to the request weakly.
 */
#include "RequestLedger.h"

#include "NeverDestroyed.h"

namespace standin::systemextensions {

RequestLedger& RequestLedger::shared() {
  static kestro::NeverDestroyed<RequestLedger> instance;
  return instance.get();
}

void RequestLedger::script(std::vector<Step> steps) {
  std::lock_guard guard(mutex_);
  scripts_.push_back(std::move(steps));
}

size_t RequestLedger::scripted() {
  std::lock_guard guard(mutex_);
  return scripts_.size();
}

std::pair<std::shared_ptr<RequestRecord>, std::optional<std::vector<Step>>> RequestLedger::admit(
    const std::shared_ptr<mac::OSSystemExtensionRequest>& request) {
  auto record = std::make_shared<RequestRecord>();
  record->info.identifier = request->identifier();
  record->info.kind = request->impl().kind;
  record->request = request;
  std::lock_guard guard(mutex_);
  // Stays empty when no script is waiting, which is different from a script with no steps. With
  // two scripts queued, a third request gets nullopt.
  std::optional<std::vector<Step>> steps;
  if (!scripts_.empty()) {
    steps = std::move(scripts_.front());
    scripts_.pop_front();
  }
  records_.push_back(record);
  outstanding_[record.get()] = request;
  return {record, std::move(steps)};
}

void RequestLedger::recordAnswer(const std::shared_ptr<RequestRecord>& record,
                                 mac::OSSystemExtensionReplacementAction action) {
  std::lock_guard guard(mutex_);
  record->info.replacementAnswers.push_back(action);
}

void RequestLedger::markFinished(const std::shared_ptr<RequestRecord>& record) {
  std::shared_ptr<mac::OSSystemExtensionRequest> released;  // dies after the lock is left
  std::lock_guard guard(mutex_);
  record->info.finished = true;
  // A second ending, or one that arrives after reset, finds no entry here and merely sets the flag
  // again.
  auto found = outstanding_.find(record.get());
  if (found != outstanding_.end()) {
    released = std::move(found->second);
    outstanding_.erase(found);
  }
}

std::vector<SubmittedRequest> RequestLedger::records() {
  std::lock_guard guard(mutex_);
  std::vector<SubmittedRequest> copies;
  copies.reserve(records_.size());
  for (const auto& record : records_) {
    // Copies are made under the lock, so the caller holds a snapshot that later answers do not
    // change.
    copies.push_back(record->info);
  }
  return copies;
}

std::shared_ptr<RequestRecord> RequestLedger::record(size_t index) {
  std::lock_guard guard(mutex_);
  return index < records_.size() ? records_[index] : nullptr;
}

size_t RequestLedger::outstanding() {
  std::lock_guard guard(mutex_);
  return outstanding_.size();
}

void RequestLedger::reset() {
  // Declared before the guard and so destroyed after it: requests released here are let go without
  // the mutex held.
  std::map<const RequestRecord*, std::shared_ptr<mac::OSSystemExtensionRequest>> released;
  std::lock_guard guard(mutex_);
  scripts_.clear();
  records_.clear();
  released.swap(outstanding_);
}

}  // namespace standin::systemextensions

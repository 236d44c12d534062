/*
 * Keeps the named entry points and decides, call by call, whether an armed stall, fault or empty
 * success applies. The functions in namespace standin look an entry up by name and arm, clear or
 * query it; the create calls consume what was armed through takeFault and takeProduceNothing. Use
 * counts change under one state mutex shared by all entries, and the atomic armed flag mirrors
 * them so that unarmed calls skip the lock.
 */
#include <StandIn/Faults.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "NeverDestroyed.h"
#include "EntryPoint.h"

namespace standin::faults {
namespace {

// A stalled call that nobody releases goes on by itself after this long, so
// a test that fails does not hang: as long as a request to a peer that never
// answers may take.
constexpr auto kStallLimit = std::chrono::seconds(10);

// Where both mutexes are needed, entriesMutex is taken first, as clearAllFaults does through
// disarm; the reverse order could deadlock.
struct Registry {
  std::mutex entriesMutex;  // the map
  std::mutex stateMutex;    // every entry's armed uses
  std::condition_variable released;
  std::map<std::string, std::unique_ptr<EntryPoint>, std::less<>> entries;
};

Registry& registry() {
  static kestro::NeverDestroyed<Registry> instance;  // outlives static destructors
  return instance.get();
}

}  // namespace

// The reference stays valid after the lock is gone: entries are never erased, and each sits in its
// own heap allocation.
EntryPoint& entryPoint(std::string_view name) {
  Registry& all = registry();
  std::lock_guard guard(all.entriesMutex);
  auto found = all.entries.find(name);
  if (found == all.entries.end()) {
    found = all.entries.emplace(std::string(name), std::make_unique<EntryPoint>(std::string(name))).first;
  }
  return *found->second;
}

std::optional<int32_t> EntryPoint::takeFault() {
  if (!armed_.load(std::memory_order_acquire)) {
    return std::nullopt;
  }
  Registry& all = registry();
  std::unique_lock guard(all.stateMutex);
  if (takeStallLocked()) {
    const uint64_t seen = releases_;
    stalled_.fetch_add(1, std::memory_order_acq_rel);
    // Waiting gives up the mutex, so others can arm or release meanwhile. The condition variable
    // serves all entries, so a call woken for another entry finds its own count unchanged and
    // sleeps on; a count that went from 3 to 4 lets it go.
    all.released.wait_for(guard, kStallLimit, [&] { return releases_ != seen; });
    stalled_.fetch_sub(1, std::memory_order_acq_rel);
  }
  // Read after the stall, so a fault armed or cleared during the wait counts. Armed with 2, two
  // calls fail and the third passes; a negative count is never lowered and so never runs out.
  if (faultUses_ == 0) {
    return std::nullopt;
  }
  if (faultUses_ > 0) {
    --faultUses_;
  }
  updateArmedLocked();
  return status_;
}

bool EntryPoint::takeProduceNothing() {
  if (!armed_.load(std::memory_order_acquire)) {
    return false;
  }
  std::lock_guard guard(registry().stateMutex);
  if (nothingUses_ == 0) {
    return false;
  }
  if (nothingUses_ > 0) {
    --nothingUses_;
  }
  updateArmedLocked();
  return true;
}

void EntryPoint::armFault(int32_t status, int uses) {
  std::lock_guard guard(registry().stateMutex);
  status_ = status;
  faultUses_ = uses;
  updateArmedLocked();
}

void EntryPoint::armProduceNothing(int uses) {
  std::lock_guard guard(registry().stateMutex);
  nothingUses_ = uses;
  updateArmedLocked();
}

void EntryPoint::armStall(int uses) {
  std::lock_guard guard(registry().stateMutex);
  stallUses_ = uses;
  updateArmedLocked();
}

void EntryPoint::releaseStalls() {
  Registry& all = registry();
  {
    std::lock_guard guard(all.stateMutex);
    stallUses_ = 0;
    // Counting releases, rather than setting a flag, frees the calls waiting now without letting
    // later stalls through.
    ++releases_;
    updateArmedLocked();
  }
  all.released.notify_all();
}

// The caller holds the state mutex. This only uses up one stall; the waiting is done in takeFault.
bool EntryPoint::takeStallLocked() {
  if (stallUses_ == 0) {
    return false;
  }
  if (stallUses_ > 0) {
    --stallUses_;
  }
  updateArmedLocked();
  return true;
}

void EntryPoint::disarm() {
  // Must come before the guard below, because releaseStalls locks the same non-recursive mutex.
  releaseStalls();
  std::lock_guard guard(registry().stateMutex);
  faultUses_ = 0;
  nothingUses_ = 0;
  updateArmedLocked();
}

// Run under the state mutex after each change to a use count; a stale false would make calls skip
// an armed fault.
void EntryPoint::updateArmedLocked() {
  armed_.store(faultUses_ != 0 || nothingUses_ != 0 || stallUses_ != 0, std::memory_order_release);
}

}  // namespace standin::faults

namespace standin {

void failCall(const std::string& name, int32_t status, int times) { faults::entryPoint(name).armFault(status, times); }

void clearFault(const std::string& name) { faults::entryPoint(name).disarm(); }

void clearAllFaults() {
  faults::Registry& all = faults::registry();
  std::lock_guard guard(all.entriesMutex);
  for (auto& [name, entry] : all.entries) {
    entry->disarm();
  }
}

std::optional<int32_t> takeFault(const std::string& name) {
  faults::EntryPoint& entry = faults::entryPoint(name);
  entry.count();
  return entry.takeFault();
}

void countCall(const std::string& name) { faults::entryPoint(name).count(); }

int64_t callCount(const std::string& name) { return faults::entryPoint(name).calls(); }

void resetCallCounts() {
  faults::Registry& all = faults::registry();
  std::lock_guard guard(all.entriesMutex);
  for (auto& [name, entry] : all.entries) {
    entry->resetCalls();
  }
}

void stallCall(const std::string& name, int times) { faults::entryPoint(name).armStall(times); }

void releaseStalledCalls(const std::string& name) { faults::entryPoint(name).releaseStalls(); }

int stalledCalls(const std::string& name) { return faults::entryPoint(name).stalledNow(); }

void produceNothing(const std::string& name, int times) { faults::entryPoint(name).armProduceNothing(times); }

bool takeProduceNothing(const std::string& name) { return faults::entryPoint(name).takeProduceNothing(); }

}  // namespace standin

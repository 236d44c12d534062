// Per-entry-point fault and call-count state behind <StandIn/Faults.h>.
// Stand-in functions reach their entry once per call site, so a call costs one
// relaxed increment and one relaxed load while no fault is armed.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin::faults {

class EntryPoint {
 public:
  explicit EntryPoint(std::string name) : name_(std::move(name)) {}
  EntryPoint(const EntryPoint&) = delete;
  EntryPoint& operator=(const EntryPoint&) = delete;

  const std::string& name() const { return name_; }
  void count() { calls_.fetch_add(1, std::memory_order_relaxed); }
  int64_t calls() const { return calls_.load(std::memory_order_relaxed); }
  void resetCalls() { calls_.store(0, std::memory_order_relaxed); }

  // The status to fail with, using up one of the armed uses. A stalled call
  // waits here first, until released (or for kStallLimit), then goes on.
  std::optional<int32_t> takeFault();
  // True when this create call is to succeed without producing anything.
  bool takeProduceNothing();

  // Arming; uses < 0 means every call, 0 disarms.
  void armFault(int32_t status, int uses);
  void armProduceNothing(int uses);
  void armStall(int uses);
  // Lets every waiting call go on and disarms the stall.
  void releaseStalls();
  int stalledNow() const { return stalled_.load(std::memory_order_acquire); }
  void disarm();

 private:
  void updateArmedLocked();
  bool takeStallLocked();

  const std::string name_;
  std::atomic<int64_t> calls_{0};
  std::atomic<bool> armed_{false};
  // Guarded by the registry's state mutex.
  int32_t status_ = 0;
  int faultUses_ = 0;
  int nothingUses_ = 0;
  int stallUses_ = 0;
  uint64_t releases_ = 0;
  std::atomic<int> stalled_{0};
};

// The entry of that name, made on first use; entries live for the process.
EntryPoint& entryPoint(std::string_view name);

template <size_t N>
struct EntryName {
  constexpr EntryName(const char (&text)[N]) { std::copy_n(text, N, chars); }
  char chars[N];
};

// Counts one call of the named entry point and returns its entry.
template <EntryName Name>
EntryPoint& enter() {
  static EntryPoint& entry = entryPoint(Name.chars);
  entry.count();
  return entry;
}

}  // namespace standin::faults

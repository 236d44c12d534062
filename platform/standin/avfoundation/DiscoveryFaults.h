// What a discovery does instead of answering at once: throw, wait for a
// while, or wait until tests release it. Safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace standin::capturedevices {

struct PlatformExceptionFault {
  std::optional<std::string> reason;
};
struct StandardExceptionFault {
  std::string message;
};
struct BadAllocFault {};
struct UnknownExceptionFault {};
struct DelayFault {
  std::chrono::milliseconds delay;
};
using DiscoveryFault =
    std::variant<PlatformExceptionFault, StandardExceptionFault, BadAllocFault, UnknownExceptionFault, DelayFault>;

class DiscoveryFaults {
 public:
  static DiscoveryFaults& shared();

  // uses < 0: every discovery; 0 disarms.
  void arm(DiscoveryFault fault, int uses);
  void clear();
  void hold();
  void release();
  size_t waiting();
  int64_t count();
  void resetCount();

  // Called at the start of each discovery: counts it, waits while held, then
  // throws or sleeps as armed.
  void enterDiscovery();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::optional<DiscoveryFault> fault_;
  int uses_ = 0;
  bool held_ = false;
  size_t waiting_ = 0;
  int64_t count_ = 0;
};

}  // namespace standin::capturedevices

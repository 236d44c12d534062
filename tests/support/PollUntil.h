// The one poll with a deadline, for every C++ test and the programs they
// start: looks at `condition` every `interval` until it holds or `timeout`
// has passed. Without gtest, so that helper programs can use it too; tests
// use Waits.h, whose failures say what never came.
#pragma once

#include <chrono>
#include <thread>

namespace testwaits {

template <typename Condition>
bool pollUntil(Condition&& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval = std::chrono::milliseconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(interval);
  }
  return true;
}

}  // namespace testwaits

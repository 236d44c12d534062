// How a test waits for what other threads or processes do: on the condition
// it needs, with a deadline that fails the test and names what never came.
// The clock alone decides nothing, apart from holdsFor's window.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "PollUntil.h"

namespace testwaits {

using namespace std::chrono_literals;

// Generous: the machine may be loaded and the build instrumented. Only a
// wait that is failing anyway takes this long.
inline constexpr std::chrono::milliseconds kPatience = 30s;

// That something does not happen can only be watched for a while: this long,
// ample for it to show on an idle machine. A pass says "not within the
// window", never "never".
inline constexpr std::chrono::milliseconds kQuietWindow = 200ms;

// Polls until `condition` holds; the failure says what never came.
inline ::testing::AssertionResult eventually(const std::string& what, const std::function<bool()>& condition,
                                             std::chrono::milliseconds timeout = kPatience) {
  if (!pollUntil(condition, timeout)) {
    return ::testing::AssertionFailure() << "never came within " << timeout.count() << " ms: " << what;
  }
  return ::testing::AssertionSuccess();
}

// The one check that nothing happens: `condition` holds at every look for
// the whole window; the failure says what changed.
inline ::testing::AssertionResult holdsFor(const std::string& what, const std::function<bool()>& condition,
                                           std::chrono::milliseconds window = kQuietWindow) {
  const auto end = std::chrono::steady_clock::now() + window;
  do {
    if (!condition()) {
      return ::testing::AssertionFailure() << "did not hold for " << window.count() << " ms: " << what;
    }
    std::this_thread::sleep_for(2ms);
  } while (std::chrono::steady_clock::now() < end);
  return condition() ? ::testing::AssertionSuccess()
                     : ::testing::AssertionFailure() << "did not hold for " << window.count() << " ms: " << what;
}

}  // namespace testwaits

// No C++ exception crosses into the JavaScript host: the guard turns it into
// a thrown JavaScript Error, after the scoped lock has been released. The
// host's throw is stood in for here by a recording definition.
#include <gtest/gtest.h>

#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "addon/CallbackGuard.h"
#include "producer/SinkConnection.h"

namespace {
std::string gThrownMessage;
int gThrowCount = 0;
}  // namespace

extern "C" napi_status napi_throw_error(napi_env /*env*/, const char* /*code*/, const char* message) {
  gThrownMessage = message;
  ++gThrowCount;
  return napi_ok;
}

namespace kestro::bridge {
namespace {

napi_value RunsOutOfMemoryHoldingTheLock(napi_env /*env*/, napi_callback_info /*info*/) {
  std::lock_guard<std::mutex> guard(gWriterMutex);
  throw std::bad_alloc();
}

napi_value FailsOtherwise(napi_env /*env*/, napi_callback_info /*info*/) { throw std::runtime_error("boom"); }

napi_value Returns(napi_env /*env*/, napi_callback_info /*info*/) { return reinterpret_cast<napi_value>(&gThrowCount); }

TEST(CallbackGuardTest, TurnsExceptionsIntoJavaScriptErrorsWithTheLockReleased) {
  const struct {
    napi_callback callback;
    const char* message;
  } cases[] = {
      {Guarded<RunsOutOfMemoryHoldingTheLock>, "Kestro Camera ran out of memory."},
      {Guarded<FailsOtherwise>, "Kestro Camera failed unexpectedly."},
  };
  for (const auto& c : cases) {
    gThrowCount = 0;
    EXPECT_EQ(c.callback(nullptr, nullptr), nullptr);
    EXPECT_EQ(gThrowCount, 1);
    EXPECT_EQ(gThrownMessage, c.message);
    ASSERT_TRUE(gWriterMutex.try_lock());
    gWriterMutex.unlock();
  }
  gThrowCount = 0;
  EXPECT_EQ(Guarded<Returns>(nullptr, nullptr), reinterpret_cast<napi_value>(&gThrowCount));
  EXPECT_EQ(gThrowCount, 0);
}

}  // namespace
}  // namespace kestro::bridge

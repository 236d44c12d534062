// Autorelease scopes nest per thread and must be closed innermost first.
#include <mac/AutoreleasePool.h>
#include <objc/objc.h>

#include <thread>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

TEST(AutoreleaseTest, ScopesNestAndCloseInnermostFirst) {
  void* outer = objc_autoreleasePoolPush();
  void* inner = objc_autoreleasePoolPush();
  EXPECT_NE(outer, nullptr);
  EXPECT_NE(outer, inner);
  // Closing the inner scope makes outer the innermost again, and the scoped pool that follows
  // opens and closes above it, so the last pop is still in order.
  objc_autoreleasePoolPop(inner);
  { mac::AutoreleasePool scoped; }
  objc_autoreleasePoolPop(outer);
}

TEST(AutoreleaseTest, EachThreadHasItsOwnScopes) {
  void* here = objc_autoreleasePoolPush();
  // The other thread pushes and pops while this thread's scope is open, and the join ends it
  // before that scope closes.
  std::thread other([] {
    void* there = objc_autoreleasePoolPush();
    objc_autoreleasePoolPop(there);
  });
  other.join();
  objc_autoreleasePoolPop(here);
}

TEST(AutoreleaseDeathTest, PoppingAnythingButTheInnermostAborts) {
  // The threadsafe style runs the statement in a freshly started process, which suits a statement
  // that starts a thread of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        void* outer = objc_autoreleasePoolPush();
        objc_autoreleasePoolPush();
        objc_autoreleasePoolPop(outer);
      },
      "not this thread's innermost autorelease pool");
  EXPECT_DEATH(objc_autoreleasePoolPop(nullptr), "innermost autorelease pool");
  // The join makes sure the token is stored before it is popped here.
  EXPECT_DEATH(
      {
        void* elsewhere = nullptr;
        std::thread([&] { elsewhere = objc_autoreleasePoolPush(); }).join();
        objc_autoreleasePoolPop(elsewhere);  // another thread's scope
      },
      "innermost autorelease pool");
}

}  // namespace
}  // namespace media_test

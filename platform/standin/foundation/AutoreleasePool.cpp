// Autorelease scopes. Strong references are shared_ptr, so there is nothing
// to drain; the scopes are kept per thread to catch unbalanced push and pop.
#include <mac/AutoreleasePool.h>
#include <objc/objc.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::atomic<uintptr_t> nextToken{1};
thread_local std::vector<uintptr_t> openScopes;

}  // namespace

void* objc_autoreleasePoolPush() {
  const uintptr_t token = nextToken.fetch_add(1, std::memory_order_relaxed);
  openScopes.push_back(token);
  return reinterpret_cast<void*>(token);
}

void objc_autoreleasePoolPop(void* pool) {
  const auto token = reinterpret_cast<uintptr_t>(pool);
  if (openScopes.empty() || openScopes.back() != token) {
    std::fprintf(stderr, "stand-in: objc_autoreleasePoolPop(%p) is not this thread's innermost autorelease pool\n",
                 pool);
    std::abort();
  }
  openScopes.pop_back();
}

namespace mac {

AutoreleasePool::AutoreleasePool() : token_(objc_autoreleasePoolPush()) {}
AutoreleasePool::~AutoreleasePool() { objc_autoreleasePoolPop(token_); }

}  // namespace mac

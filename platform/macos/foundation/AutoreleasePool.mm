// A scoped autorelease pool. @autoreleasepool is lexical, so the scoped form
// calls the runtime entry points that @autoreleasepool itself compiles to.
#include <mac/AutoreleasePool.h>

extern "C" void* objc_autoreleasePoolPush(void);
extern "C" void objc_autoreleasePoolPop(void* pool);

namespace mac {

AutoreleasePool::AutoreleasePool() : token_(objc_autoreleasePoolPush()) {}
AutoreleasePool::~AutoreleasePool() { objc_autoreleasePoolPop(token_); }

}  // namespace mac

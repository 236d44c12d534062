// Objective-C runtime stand-in: autorelease scopes, behind mac::AutoreleasePool.
#pragma once

void* objc_autoreleasePoolPush();
void objc_autoreleasePoolPop(void* pool);

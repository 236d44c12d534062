// The root class and protocol, declarations only. Under ARC the memory
// management messages are unavailable, as in Apple's header; the methods
// carry no nullability marks, as Apple declares them.
#pragma once

#include <objc/objc.h>

@class NSString, NSMethodSignature, NSInvocation;
@protocol NSObject
- (BOOL)isEqual:(id)object;
// Objects that isEqual: calls equal must return the same hash, or sets and dictionaries fail to
// find them.
@property(readonly) unsigned long hash;
@property(readonly) Class superclass;
- (Class)class __attribute__((availability(swift, unavailable)));
- (instancetype)self;
- (BOOL)isKindOfClass:(Class)aClass;
- (BOOL)isMemberOfClass:(Class)aClass;
- (BOOL)conformsToProtocol:(Protocol*)aProtocol;
- (BOOL)respondsToSelector:(SEL)aSelector;
- (instancetype)retain OBJC_ARC_UNAVAILABLE;
- (oneway void)release OBJC_ARC_UNAVAILABLE;
- (instancetype)autorelease OBJC_ARC_UNAVAILABLE;
- (unsigned long)retainCount OBJC_ARC_UNAVAILABLE;
@property(readonly, copy) NSString* description;
@end

__attribute__((objc_root_class))
API_AVAILABLE(macos(10.0))
@interface NSObject <NSObject> {
  Class isa;
}
+ (instancetype)new;
+ (instancetype)alloc;
- (instancetype)init;
- (void)dealloc;
- (id)copy;
- (id)mutableCopy;
+ (Class)class;
+ (BOOL)instancesRespondToSelector:(SEL)aSelector;
+ (BOOL)conformsToProtocol:(Protocol*)protocol;
@end


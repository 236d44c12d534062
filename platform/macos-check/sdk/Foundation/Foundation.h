// Foundation, declarations only: the classes and members that the macOS
// implementation uses, with the types, nullability, generics and ownership
// of Apple's reference. Object literals (@"", @(), @[], @{}) and for-in work
// over these declarations.
#pragma once

#include <limits.h>
#include <stdarg.h>
#include <stdint.h>

#include <CoreFoundation/CoreFoundation.h>
#include <objc/NSObject.h>
#include <objc/objc.h>

// Describes strings, numbers, collections, errors, exceptions, URLs, bundles and process
// information to the compiler; the only bodies are the two bridging functions at the end. The
// macros come first because the declarations are written with them. One nonnull region and one
// macos(10.0) region then enclose the rest from the forward declarations on, so an unmarked object
// pointer is nonnull and each nullable mark is an exception that callers have to handle. Strings
// and collections build on the copying and enumeration protocols, and errors, exceptions and
// bundles in turn carry strings and dictionaries.
#define NS_ASSUME_NONNULL_BEGIN _Pragma("clang assume_nonnull begin")
#define NS_ASSUME_NONNULL_END _Pragma("clang assume_nonnull end")
// The caller receives a +1 reference that ARC must release, whatever the method's name would
// imply.
#define NS_RETURNS_RETAINED __attribute__((ns_returns_retained))
#define NS_RETURNS_NOT_RETAINED __attribute__((ns_returns_not_retained))
// The returned pointer points into the receiver, so ARC keeps the receiver alive while the caller
// still uses the pointer.
#define NS_RETURNS_INNER_POINTER __attribute__((objc_returns_inner_pointer))
#define NS_CONSUMED __attribute__((ns_consumed))
#define NS_DESIGNATED_INITIALIZER __attribute__((objc_designated_initializer))
#define NS_UNAVAILABLE __attribute__((unavailable))
// F and A count parameters from 1: (1, 2) puts the format first and its arguments from the second
// on, and lets the compiler check them, %@ included.
#define NS_FORMAT_FUNCTION(F, A) __attribute__((format(__NSString__, F, A)))
#define NS_NOESCAPE __attribute__((noescape))
#define NS_ENUM(_type, _name) CF_ENUM(_type, _name)
#define NS_OPTIONS(_type, _name) CF_OPTIONS(_type, _name)
// Drops _type, the error domain, and fixes the underlying type to NSInteger, so the tie between
// domain and codes isn't checked.
#define NS_ERROR_ENUM(_type, _name) CF_ENUM(NSInteger, _name)
#define NS_TYPED_ENUM __attribute__((swift_wrapper(enum)))
#define NS_TYPED_EXTENSIBLE_ENUM __attribute__((swift_wrapper(struct)))
#define NS_SWIFT_NAME(_name) __attribute__((swift_name(#_name)))
// Has no plain C branch, so code that uses it must be compiled as C++ or Objective-C++.
#define FOUNDATION_EXPORT extern "C"

typedef long NSInteger;
typedef unsigned long NSUInteger;
#define NSIntegerMax LONG_MAX
// The largest signed value, not -1: a search result has to be compared with this constant, since a
// test for a negative index would miss it.
#define NSNotFound NSIntegerMax

typedef NS_ENUM(NSInteger, NSComparisonResult){
    // The values run -1, 0, 1. A message to nil returns 0, so comparing through a nil receiver
    // reads as NSOrderedSame.
    NSOrderedAscending = -1L,
    NSOrderedSame,
    NSOrderedDescending,
};

NS_ASSUME_NONNULL_BEGIN
API_AVAILABLE_BEGIN(macos(10.0))

@class NSString, NSArray<ObjectType>, NSDictionary<KeyType, ObjectType>, NSURL, NSError, NSCoder;

@protocol NSCopying
- (id)copyWithZone:(struct _NSZone* _Nullable)zone;
@end
@protocol NSMutableCopying
- (id)mutableCopyWithZone:(struct _NSZone* _Nullable)zone;
@end
@protocol NSCoding
- (void)encodeWithCoder:(NSCoder*)coder;
- (nullable instancetype)initWithCoder:(NSCoder*)coder;
@end
@protocol NSSecureCoding <NSCoding>
@required
@property(class, readonly) BOOL supportsSecureCoding;
@end

typedef struct {
  // Zero on the first call of a loop; the collection changes it to remember where it stands.
  unsigned long state;
  // Points at the current batch, either in the caller's buffer or in the collection's own storage.
  // The references are unretained, so the collection must keep its elements alive during the loop.
  id __unsafe_unretained _Nullable* _Nullable itemsPtr;
  // The loop compares the value behind this pointer with the one it saw at the start and raises if
  // it changed, which is how mutation during for-in is caught.
  unsigned long* _Nullable mutationsPtr;
  unsigned long extra[5];
} NSFastEnumerationState;
// Each call returns the size of one batch and 0 ends the loop. With a 16-slot buffer, 40 objects
// copied through it arrive as 16, 16, 8 and then 0.
@protocol NSFastEnumeration
- (NSUInteger)countByEnumeratingWithState:(NSFastEnumerationState*)state
                                  objects:(id __unsafe_unretained _Nullable[_Nonnull])buffer
                                    count:(NSUInteger)len;
@end

// Strings.
typedef NSUInteger NSStringEncoding;
enum { NSUTF8StringEncoding = 4 };
typedef NS_OPTIONS(NSUInteger, NSStringCompareOptions){
    // The options are bits to be combined: case-insensitive with numeric is 1 | 64 = 65, which
    // sorts "v2" before "V10" because runs of digits compare as numbers.
    NSCaseInsensitiveSearch = 1,
    NSLiteralSearch = 2,
    NSBackwardsSearch = 4,
    NSAnchoredSearch = 8,
    NSNumericSearch = 64,
};

@interface NSString : NSObject <NSCopying, NSMutableCopying, NSSecureCoding>
@property(readonly) NSUInteger length;
- (instancetype)init NS_DESIGNATED_INITIALIZER;
+ (instancetype)string;
- (nullable instancetype)initWithBytes:(const void*)bytes
                                length:(NSUInteger)len
                              encoding:(NSStringEncoding)encoding;
- (nullable instancetype)initWithUTF8String:(const char*)nullTerminatedCString;
+ (nullable instancetype)stringWithUTF8String:(const char*)nullTerminatedCString;
+ (instancetype)stringWithFormat:(NSString*)format, ... NS_FORMAT_FUNCTION(1, 2);
// Borrowed memory: copy the text if it has to outlive the string.
@property(nullable, readonly) const char* UTF8String NS_RETURNS_INNER_POINTER;
- (NSUInteger)lengthOfBytesUsingEncoding:(NSStringEncoding)enc;
- (NSComparisonResult)compare:(NSString*)string;
- (NSComparisonResult)compare:(NSString*)string options:(NSStringCompareOptions)mask;
- (NSComparisonResult)caseInsensitiveCompare:(NSString*)string;
- (BOOL)isEqualToString:(NSString*)aString;
- (BOOL)hasPrefix:(NSString*)str;
- (BOOL)hasSuffix:(NSString*)str;
- (NSString*)stringByAppendingPathComponent:(NSString*)str;
@end
@interface NSMutableString : NSString
- (void)appendString:(NSString*)aString;
@end

// Numbers.
@interface NSValue : NSObject <NSCopying>
@end
@interface NSNumber : NSValue
+ (NSNumber*)numberWithChar:(char)value;
+ (NSNumber*)numberWithUnsignedChar:(unsigned char)value;
+ (NSNumber*)numberWithShort:(short)value;
+ (NSNumber*)numberWithUnsignedShort:(unsigned short)value;
+ (NSNumber*)numberWithInt:(int)value;
+ (NSNumber*)numberWithUnsignedInt:(unsigned int)value;
+ (NSNumber*)numberWithLong:(long)value;
+ (NSNumber*)numberWithUnsignedLong:(unsigned long)value;
+ (NSNumber*)numberWithLongLong:(long long)value;
+ (NSNumber*)numberWithUnsignedLongLong:(unsigned long long)value;
+ (NSNumber*)numberWithFloat:(float)value;
+ (NSNumber*)numberWithDouble:(double)value;
+ (NSNumber*)numberWithBool:(BOOL)value;
+ (NSNumber*)numberWithInteger:(NSInteger)value;
+ (NSNumber*)numberWithUnsignedInteger:(NSUInteger)value;
// The getters convert instead of failing: a stored 3.7 reads as 3 here.
@property(readonly) int intValue;
@property(readonly) unsigned int unsignedIntValue;
@property(readonly) long long longLongValue;
// A stored -1 wraps and reads as 18446744073709551615.
@property(readonly) unsigned long long unsignedLongLongValue;
@property(readonly) double doubleValue;
@property(readonly) BOOL boolValue;
@property(readonly) NSInteger integerValue;
@property(readonly) NSUInteger unsignedIntegerValue;
@end

// Collections.
@interface NSArray<__covariant ObjectType> : NSObject <NSCopying, NSMutableCopying, NSFastEnumeration>
@property(readonly) NSUInteger count;
- (ObjectType)objectAtIndex:(NSUInteger)index;
- (ObjectType)objectAtIndexedSubscript:(NSUInteger)idx;
// nil for an empty array, where objectAtIndex: with 0 would raise.
@property(nullable, nonatomic, readonly) ObjectType firstObject;
+ (instancetype)array;
+ (instancetype)arrayWithObject:(ObjectType)anObject;
+ (instancetype)arrayWithObjects:(const ObjectType _Nonnull[_Nonnull])objects count:(NSUInteger)cnt;
@end
@interface NSMutableArray<ObjectType> : NSArray<ObjectType>
+ (instancetype)arrayWithCapacity:(NSUInteger)numItems;
- (void)addObject:(ObjectType)anObject;
@end

@interface NSDictionary<__covariant KeyType, __covariant ObjectType> : NSObject <NSCopying, NSMutableCopying, NSFastEnumeration>
@property(readonly) NSUInteger count;
- (nullable ObjectType)objectForKey:(KeyType)aKey;
- (nullable ObjectType)objectForKeyedSubscript:(KeyType)key;
+ (instancetype)dictionary;
+ (instancetype)dictionaryWithObjects:(const ObjectType _Nonnull[_Nullable])objects
                              forKeys:(const KeyType<NSCopying> _Nonnull[_Nullable])keys
                                count:(NSUInteger)cnt;
@end
@interface NSMutableDictionary<KeyType, ObjectType> : NSDictionary<KeyType, ObjectType>
+ (instancetype)dictionaryWithCapacity:(NSUInteger)numItems;
- (void)setObject:(ObjectType)anObject forKey:(KeyType<NSCopying>)aKey;
- (void)setObject:(nullable ObjectType)obj forKeyedSubscript:(KeyType<NSCopying>)key;
- (void)removeObjectForKey:(KeyType)aKey;
@end

@interface NSSet<__covariant ObjectType> : NSObject <NSCopying, NSMutableCopying, NSFastEnumeration>
@property(readonly) NSUInteger count;
- (nullable ObjectType)member:(ObjectType)object;
- (BOOL)containsObject:(ObjectType)anObject;
+ (instancetype)set;
+ (instancetype)setWithObject:(ObjectType)object;
+ (instancetype)setWithArray:(NSArray<ObjectType>*)array;
@end
@interface NSMutableSet<ObjectType> : NSSet<ObjectType>
+ (instancetype)setWithCapacity:(NSUInteger)numItems;
- (void)addObject:(ObjectType)object;
@end

// Errors.
typedef NSString* NSErrorDomain;
typedef NSString* NSErrorUserInfoKey NS_TYPED_EXTENSIBLE_ENUM;
FOUNDATION_EXPORT NSErrorUserInfoKey const NSLocalizedDescriptionKey;
API_AVAILABLE(macos(10.3))
@interface NSError : NSObject <NSCopying, NSSecureCoding>
- (instancetype)initWithDomain:(NSErrorDomain)domain
                          code:(NSInteger)code
                      userInfo:(nullable NSDictionary<NSErrorUserInfoKey, id>*)dict NS_DESIGNATED_INITIALIZER;
+ (instancetype)errorWithDomain:(NSErrorDomain)domain
                           code:(NSInteger)code
                       userInfo:(nullable NSDictionary<NSErrorUserInfoKey, id>*)dict;
@property(readonly, copy) NSErrorDomain domain;
@property(readonly) NSInteger code;
@property(readonly, copy) NSDictionary<NSErrorUserInfoKey, id>* userInfo;
@property(readonly, copy) NSString* localizedDescription;
@end

// Exceptions.
typedef NSString* NSExceptionName NS_TYPED_EXTENSIBLE_ENUM;
FOUNDATION_EXPORT NSExceptionName const NSGenericException;
FOUNDATION_EXPORT NSExceptionName const NSInvalidArgumentException;
FOUNDATION_EXPORT NSExceptionName const NSInternalInconsistencyException;
// The factory only builds the object; control leaves the caller at raise.
@interface NSException : NSObject <NSCopying>
+ (NSException*)exceptionWithName:(NSExceptionName)name
                           reason:(nullable NSString*)reason
                         userInfo:(nullable NSDictionary*)userInfo;
@property(readonly, copy) NSExceptionName name;
@property(nullable, readonly, copy) NSString* reason;
@property(nullable, readonly, copy) NSDictionary* userInfo;
- (void)raise;
@end

// UUIDs.
API_AVAILABLE(macos(10.8))
@interface NSUUID : NSObject <NSCopying, NSSecureCoding>
+ (instancetype)UUID;
- (instancetype)init NS_DESIGNATED_INITIALIZER;
- (nullable instancetype)initWithUUIDString:(NSString*)string;
- (instancetype)initWithUUIDBytes:(const unsigned char* _Nullable)bytes;
- (void)getUUIDBytes:(unsigned char*)uuid;
@property(readonly, copy) NSString* UUIDString;
@end

// URLs, bundles, files, the process.
@interface NSURL : NSObject <NSSecureCoding, NSCopying>
+ (NSURL*)fileURLWithPath:(NSString*)path;
- (nullable NSURL*)URLByAppendingPathComponent:(NSString*)pathComponent;
@property(nullable, readonly, copy) NSString* path;
// Belongs to the URL, like UTF8String to its string; copy it to keep it longer.
@property(readonly) const char* fileSystemRepresentation NS_RETURNS_INNER_POINTER;
@end

@interface NSBundle : NSObject
@property(class, readonly, strong) NSBundle* mainBundle;
@property(readonly, copy) NSString* bundlePath;
@property(readonly, copy) NSURL* bundleURL;
// nil when the bundle's information has no identifier, as with a bare command-line tool.
@property(nullable, readonly, copy) NSString* bundleIdentifier;
@property(nullable, readonly, copy) NSDictionary<NSString*, id>* infoDictionary;
- (nullable id)objectForInfoDictionaryKey:(NSString*)key;
@end

@interface NSFileManager : NSObject
@property(class, readonly, strong) NSFileManager* defaultManager;
- (BOOL)fileExistsAtPath:(NSString*)path;
- (BOOL)fileExistsAtPath:(NSString*)path isDirectory:(nullable BOOL*)isDirectory;
@end

typedef struct {
  // Versions compare by major, then minor, then patch: 14.0.0 passes a check for at least 13.4.1
  // although its minor number is lower.
  NSInteger majorVersion;
  NSInteger minorVersion;
  NSInteger patchVersion;
} NSOperatingSystemVersion;
@interface NSProcessInfo : NSObject
@property(class, readonly, strong) NSProcessInfo* processInfo;
@property(readonly) NSOperatingSystemVersion operatingSystemVersion API_AVAILABLE(macos(10.10));
- (BOOL)isOperatingSystemAtLeastVersion:(NSOperatingSystemVersion)version API_AVAILABLE(macos(10.10));
@property(readonly) int processIdentifier;
@end

// Toll-free bridging: hand a +1 CF reference to ARC, or take one from it.
inline __attribute__((always_inline)) id _Nullable CFBridgingRelease(CFTypeRef CF_CONSUMED _Nullable X) {
  // ARC takes over the existing +1 without another retain. A reference the caller doesn't own
  // would be released once too often.
  return (__bridge_transfer id)X;
}
// Moves ownership out of ARC: the caller must balance the result with CFRelease or
// CFBridgingRelease, or the object leaks.
inline __attribute__((always_inline)) CFTypeRef _Nullable CFBridgingRetain(id _Nullable X) CF_RETURNS_RETAINED {
  return (__bridge_retained CFTypeRef)X;
}

// Ends the pushed availability attribute, which would otherwise spread to declarations in the
// including file.
API_AVAILABLE_END
NS_ASSUME_NONNULL_END

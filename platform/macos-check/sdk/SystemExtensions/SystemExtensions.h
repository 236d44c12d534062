// SystemExtensions, declarations only: the manager, activation and
// deactivation requests, their delegate protocol and extension properties.
#pragma once

#include <Foundation/Foundation.h>
#include <dispatch/dispatch.h>

// Object pointers from here to the matching end marker count as nonnull unless marked otherwise,
// as the weak delegate below is.
NS_ASSUME_NONNULL_BEGIN
API_AVAILABLE_BEGIN(macos(10.15))

FOUNDATION_EXPORT NSErrorDomain const OSSystemExtensionErrorDomain;
// A code has meaning only together with its domain, so compare both before reading one. The codes
// start at 1, which leaves 0 outside the list.
typedef NS_ERROR_ENUM(OSSystemExtensionErrorDomain, OSSystemExtensionErrorCode){
    OSSystemExtensionErrorUnknown = 1,
    OSSystemExtensionErrorMissingEntitlement = 2,
    OSSystemExtensionErrorUnsupportedParentBundleLocation = 3,
    OSSystemExtensionErrorExtensionNotFound = 4,
    OSSystemExtensionErrorExtensionMissingIdentifier = 5,
    OSSystemExtensionErrorDuplicateExtensionIdentifer = 6,
    OSSystemExtensionErrorUnknownExtensionCategory = 7,
    OSSystemExtensionErrorCodeSignatureInvalid = 8,
    OSSystemExtensionErrorValidationFailed = 9,
    OSSystemExtensionErrorForbiddenBySystemPolicy = 10,
    OSSystemExtensionErrorRequestCanceled = 11,
    OSSystemExtensionErrorRequestSuperseded = 12,
    OSSystemExtensionErrorAuthorizationRequired = 13,
};

// The delegate returns one of these from its replacement callback. A message to a nil object
// returns zero, which reads here as Cancel.
typedef NS_ENUM(NSInteger, OSSystemExtensionReplacementAction){
    OSSystemExtensionReplacementActionCancel = 0,
    OSSystemExtensionReplacementActionReplace = 1,
};
// Both values arrive through didFinishWithResult, so a finished request does not yet mean a
// working extension: the second value still needs a reboot.
typedef NS_ENUM(NSInteger, OSSystemExtensionRequestResult){
    OSSystemExtensionRequestCompleted = 0,
    OSSystemExtensionRequestWillCompleteAfterReboot = 1,
};

@interface OSSystemExtensionProperties : NSObject
@property(strong, readonly) NSURL* URL;
@property(strong, readonly) NSString* bundleIdentifier;
@property(strong, readonly) NSString* bundleVersion;
@property(strong, readonly) NSString* bundleShortVersion;
@end

@class OSSystemExtensionRequest;
// All four callbacks are required. They arrive on the queue given when the request was created, so
// state they share with other threads needs its own protection.
@protocol OSSystemExtensionRequestDelegate <NSObject>
@required
- (OSSystemExtensionReplacementAction)request:(OSSystemExtensionRequest*)request
                  actionForReplacingExtension:(OSSystemExtensionProperties*)existing
                                withExtension:(OSSystemExtensionProperties*)ext;
- (void)requestNeedsUserApproval:(OSSystemExtensionRequest*)request;
- (void)request:(OSSystemExtensionRequest*)request didFinishWithResult:(OSSystemExtensionRequestResult)result;
- (void)request:(OSSystemExtensionRequest*)request didFailWithError:(NSError*)error;
@end

@interface OSSystemExtensionRequest : NSObject
+ (instancetype)activationRequestForExtension:(NSString*)identifier queue:(dispatch_queue_t)queue;
+ (instancetype)deactivationRequestForExtension:(NSString*)identifier queue:(dispatch_queue_t)queue;
// The request does not keep its delegate alive. Someone else must hold it strongly until the
// request finishes or fails, or the callbacks reach nobody.
@property(nonatomic, weak, nullable) id<OSSystemExtensionRequestDelegate> delegate;
@property(nonatomic, readonly) NSString* identifier;
@end

@interface OSSystemExtensionManager : NSObject
- (instancetype)init NS_UNAVAILABLE;
// With init marked unavailable, callers get the manager here.
@property(class, readonly) OSSystemExtensionManager* sharedManager;
- (void)submitRequest:(OSSystemExtensionRequest*)request;
@end

API_AVAILABLE_END
NS_ASSUME_NONNULL_END

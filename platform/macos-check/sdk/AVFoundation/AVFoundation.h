// AVFoundation, declarations only: capture devices and their discovery.
// AVCaptureDeviceTypeExternal came with macOS 14; before it the external
// camera type was AVCaptureDeviceTypeExternalUnknown, deprecated since.
#pragma once

#include <Foundation/Foundation.h>

// Declares enough of the capture API for code to compile against, with no bodies. A discovery
// session is created from device types, a media type and a position, and its devices array holds
// the matching AVCaptureDevice objects. Both classes rule out new and init, so callers cannot
// construct them directly. Pointers are non-null unless marked, as the session's mediaType is.
NS_ASSUME_NONNULL_BEGIN
API_AVAILABLE_BEGIN(macos(10.7))

typedef NSString* AVMediaType NS_TYPED_ENUM;
FOUNDATION_EXPORT AVMediaType const AVMediaTypeVideo;
FOUNDATION_EXPORT AVMediaType const AVMediaTypeAudio;

typedef NSString* AVCaptureDeviceType NS_TYPED_ENUM;
FOUNDATION_EXPORT AVCaptureDeviceType const AVCaptureDeviceTypeBuiltInWideAngleCamera API_AVAILABLE(macos(10.15));
// Code that also deploys to systems before 14.0 needs an availability check around this constant
// and falls back to the one below, whose deprecation begins at the same version.
FOUNDATION_EXPORT AVCaptureDeviceType const AVCaptureDeviceTypeExternal API_AVAILABLE(macos(14.0));
FOUNDATION_EXPORT AVCaptureDeviceType const AVCaptureDeviceTypeExternalUnknown
    API_DEPRECATED("Use AVCaptureDeviceTypeExternal instead.", macos(10.15, 14.0));

// Unspecified is zero, so a zero-initialised position names neither side.
typedef NS_ENUM(NSInteger, AVCaptureDevicePosition){
    AVCaptureDevicePositionUnspecified = 0,
    AVCaptureDevicePositionBack = 1,
    AVCaptureDevicePositionFront = 2,
};

@interface AVCaptureDevice : NSObject
+ (instancetype)new NS_UNAVAILABLE;
- (instancetype)init NS_UNAVAILABLE;
@property(nonatomic, readonly) NSString* uniqueID;
@property(nonatomic, readonly) NSString* modelID;
@property(nonatomic, readonly) NSString* localizedName;
@property(nonatomic, readonly) AVCaptureDeviceType deviceType;
@property(nonatomic, readonly) AVCaptureDevicePosition position;
- (BOOL)hasMediaType:(AVMediaType)mediaType;
@end

API_AVAILABLE(macos(10.15))
@interface AVCaptureDeviceDiscoverySession : NSObject
+ (instancetype)new NS_UNAVAILABLE;
- (instancetype)init NS_UNAVAILABLE;
+ (instancetype)discoverySessionWithDeviceTypes:(NSArray<AVCaptureDeviceType>*)deviceTypes
                                      mediaType:(nullable AVMediaType)mediaType
                                       position:(AVCaptureDevicePosition)position;
@property(nonatomic, readonly) NSArray<AVCaptureDevice*>* devices;
@end

API_AVAILABLE_END
NS_ASSUME_NONNULL_END

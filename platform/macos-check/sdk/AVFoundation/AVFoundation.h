// AVFoundation, declarations only: capture devices and their discovery.
// AVCaptureDeviceTypeExternal came with macOS 14; before it the external
// camera type was AVCaptureDeviceTypeExternalUnknown, deprecated since.
#pragma once

#include <Foundation/Foundation.h>

NS_ASSUME_NONNULL_BEGIN

typedef NSString* AVMediaType NS_TYPED_ENUM;
FOUNDATION_EXPORT AVMediaType const AVMediaTypeVideo;
FOUNDATION_EXPORT AVMediaType const AVMediaTypeAudio;

typedef NSString* AVCaptureDeviceType NS_TYPED_ENUM;
FOUNDATION_EXPORT AVCaptureDeviceType const AVCaptureDeviceTypeBuiltInWideAngleCamera;
FOUNDATION_EXPORT AVCaptureDeviceType const AVCaptureDeviceTypeExternal
    __attribute__((availability(macos, introduced = 14.0)));
FOUNDATION_EXPORT AVCaptureDeviceType const AVCaptureDeviceTypeExternalUnknown
    __attribute__((availability(macos, introduced = 10.15, deprecated = 14.0)));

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

@interface AVCaptureDeviceDiscoverySession : NSObject
+ (instancetype)new NS_UNAVAILABLE;
- (instancetype)init NS_UNAVAILABLE;
+ (instancetype)discoverySessionWithDeviceTypes:(NSArray<AVCaptureDeviceType>*)deviceTypes
                                      mediaType:(nullable AVMediaType)mediaType
                                       position:(AVCaptureDevicePosition)position;
@property(nonatomic, readonly) NSArray<AVCaptureDevice*>* devices;
@end

NS_ASSUME_NONNULL_END

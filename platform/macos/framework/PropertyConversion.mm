#import "framework/PropertyConversion.h"

#import "Bridging.h"

namespace kestro::macos {
namespace {

NSNumber* _Nullable numberOrNil(id _Nullable value) {
  return [value isKindOfClass:[NSNumber class]] ? static_cast<NSNumber*>(value) : nil;
}

NSString* _Nullable stringOrNil(id _Nullable value) {
  return [value isKindOfClass:[NSString class]] ? static_cast<NSString*>(value) : nil;
}

NSDictionary* emptyStates() { return @{}; }

}  // namespace

CMIOExtensionProviderProperties* toFramework(const mac::CMIOExtensionProviderProperties& properties) {
  CMIOExtensionProviderProperties* result = [[CMIOExtensionProviderProperties alloc] initWithDictionary:emptyStates()];
  if (properties.name()) {
    result.name = toNSString(*properties.name());
  }
  if (properties.manufacturer()) {
    result.manufacturer = toNSString(*properties.manufacturer());
  }
  return result;
}

CMIOExtensionDeviceProperties* toFramework(const mac::CMIOExtensionDeviceProperties& properties) {
  CMIOExtensionDeviceProperties* result = [[CMIOExtensionDeviceProperties alloc] initWithDictionary:emptyStates()];
  if (properties.model()) {
    result.model = toNSString(*properties.model());
  }
  if (properties.transportType()) {
    result.transportType = @(*properties.transportType());
  }
  if (properties.suspended()) {
    result.suspended = @(*properties.suspended());
  }
  return result;
}

CMIOExtensionStreamProperties* toFramework(const mac::CMIOExtensionStreamProperties& properties) {
  CMIOExtensionStreamProperties* result = [[CMIOExtensionStreamProperties alloc] initWithDictionary:emptyStates()];
  if (properties.activeFormatIndex()) {
    result.activeFormatIndex = @(static_cast<NSInteger>(*properties.activeFormatIndex()));
  }
  if (properties.frameDuration()) {
    result.frameDuration = CFBridgingRelease(CMTimeCopyAsDictionary(*properties.frameDuration(), kCFAllocatorDefault));
  }
  if (properties.sinkBufferQueueSize()) {
    result.sinkBufferQueueSize = @(*properties.sinkBufferQueueSize());
  }
  if (properties.sinkBuffersRequiredForStartup()) {
    result.sinkBuffersRequiredForStartup = @(*properties.sinkBuffersRequiredForStartup());
  }
  return result;
}

std::shared_ptr<mac::CMIOExtensionProviderProperties> fromFramework(CMIOExtensionProviderProperties* properties) {
  auto result = mac::CMIOExtensionProviderProperties::initWithDictionary({});
  if (NSString* name = stringOrNil(properties.name)) {
    result->setName(toStdString(name));
  }
  if (NSString* manufacturer = stringOrNil(properties.manufacturer)) {
    result->setManufacturer(toStdString(manufacturer));
  }
  return result;
}

std::shared_ptr<mac::CMIOExtensionDeviceProperties> fromFramework(CMIOExtensionDeviceProperties* properties) {
  auto result = mac::CMIOExtensionDeviceProperties::initWithDictionary({});
  if (NSString* model = stringOrNil(properties.model)) {
    result->setModel(toStdString(model));
  }
  if (NSNumber* transportType = numberOrNil(properties.transportType)) {
    result->setTransportType(transportType.unsignedIntValue);
  }
  if (NSNumber* suspended = numberOrNil(properties.suspended)) {
    result->setSuspended(suspended.boolValue);
  }
  return result;
}

std::shared_ptr<mac::CMIOExtensionStreamProperties> fromFramework(CMIOExtensionStreamProperties* properties) {
  auto result = mac::CMIOExtensionStreamProperties::initWithDictionary({});
  if (NSNumber* index = numberOrNil(properties.activeFormatIndex)) {
    result->setActiveFormatIndex(index.longLongValue);
  }
  id duration = properties.frameDuration;
  if ([duration isKindOfClass:[NSDictionary class]]) {
    // An unreadable dictionary gives an invalid time, which the source refuses.
    result->setFrameDuration(CMTimeMakeFromDictionary((__bridge CFDictionaryRef)duration));
  }
  if (NSNumber* size = numberOrNil(properties.sinkBufferQueueSize)) {
    result->setSinkBufferQueueSize(size.unsignedIntValue);
  }
  if (NSNumber* count = numberOrNil(properties.sinkBuffersRequiredForStartup)) {
    result->setSinkBuffersRequiredForStartup(count.unsignedIntValue);
  }
  return result;
}

NSError* sourceUnavailableError() {
  return [NSError errorWithDomain:@"KestroCameraPlatform"
                             code:1
                         userInfo:@{NSLocalizedDescriptionKey : @"The camera's source is not available."}];
}

}  // namespace kestro::macos

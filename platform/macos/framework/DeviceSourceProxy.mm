#import "framework/DeviceSourceProxy.h"

#import "Bridging.h"
#import "framework/PropertyConversion.h"
#include "framework/SourceLink.h"

#include <memory>

using kestro::macos::SourceLink;

@implementation KestroDeviceSourceProxy {
  std::unique_ptr<SourceLink<mac::CMIOExtensionDeviceSource>> _link;
}

- (instancetype)initWithSource:(mac::CMIOExtensionDeviceSource*)source {
  if ((self = [super init])) {
    _link = std::make_unique<SourceLink<mac::CMIOExtensionDeviceSource>>(source);
  }
  return self;
}

- (void)detach {
  _link->detach();
}

- (NSSet<CMIOExtensionProperty>*)availableProperties {
  return kestro::macos::toNSPropertySet(
      _link->forward(mac::CMIOExtensionPropertySet{},
                     [](mac::CMIOExtensionDeviceSource& source) { return source.availableProperties(); }));
}

- (nullable CMIOExtensionDeviceProperties*)devicePropertiesForProperties:(NSSet<CMIOExtensionProperty>*)properties
                                                                   error:(NSError* _Nullable __autoreleasing*)outError {
  std::shared_ptr<mac::NSError> slot;
  const auto answer = _link->forward(
      std::shared_ptr<mac::CMIOExtensionDeviceProperties>(), [&](mac::CMIOExtensionDeviceSource& source) {
        return source.devicePropertiesForProperties(kestro::macos::toMacPropertySet(properties), &slot);
      });
  if (!answer) {
    if (outError != nullptr) {
      *outError = slot ? kestro::macos::toNSError(*slot) : kestro::macos::sourceUnavailableError();
    }
    return nil;
  }
  return kestro::macos::toFramework(*answer);
}

- (BOOL)setDeviceProperties:(CMIOExtensionDeviceProperties*)deviceProperties
                      error:(NSError* _Nullable __autoreleasing*)outError {
  std::shared_ptr<mac::NSError> slot;
  const bool set = _link->forward(false, [&](mac::CMIOExtensionDeviceSource& source) {
    return source.setDeviceProperties(kestro::macos::fromFramework(deviceProperties), &slot);
  });
  kestro::macos::fillErrorOut(outError, slot);
  return set;
}

@end

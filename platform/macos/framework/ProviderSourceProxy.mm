#import "framework/ProviderSourceProxy.h"

#import "Bridging.h"
#import "framework/ClientImpl.h"
#import "framework/PropertyConversion.h"
#include "framework/SourceLink.h"

#include <memory>

using kestro::macos::SourceLink;

@implementation KestroProviderSourceProxy {
  std::unique_ptr<SourceLink<mac::CMIOExtensionProviderSource>> _link;
}

- (instancetype)initWithSource:(mac::CMIOExtensionProviderSource*)source {
  if ((self = [super init])) {
    _link = std::make_unique<SourceLink<mac::CMIOExtensionProviderSource>>(source);
  }
  return self;
}

- (void)detach {
  _link->detach();
}

- (BOOL)connectClient:(CMIOExtensionClient*)client error:(NSError* _Nullable __autoreleasing*)outError {
  std::shared_ptr<mac::NSError> slot;
  const bool connected = _link->forward(false, [&](mac::CMIOExtensionProviderSource& source) {
    return source.connectClient(kestro::macos::wrapClient(client), &slot);
  });
  kestro::macos::fillErrorOut(outError, slot);
  return connected;
}

- (void)disconnectClient:(CMIOExtensionClient*)client {
  _link->forwardVoid(
      [&](mac::CMIOExtensionProviderSource& source) { source.disconnectClient(kestro::macos::wrapClient(client)); });
}

- (NSSet<CMIOExtensionProperty>*)availableProperties {
  return kestro::macos::toNSPropertySet(_link->forward(
      mac::CMIOExtensionPropertySet{},
      [](mac::CMIOExtensionProviderSource& source) { return source.availableProperties(); }));
}

- (nullable CMIOExtensionProviderProperties*)providerPropertiesForProperties:(NSSet<CMIOExtensionProperty>*)properties
                                                                       error:(NSError* _Nullable __autoreleasing*)outError {
  std::shared_ptr<mac::NSError> slot;
  const auto answer = _link->forward(
      std::shared_ptr<mac::CMIOExtensionProviderProperties>(), [&](mac::CMIOExtensionProviderSource& source) {
        return source.providerPropertiesForProperties(kestro::macos::toMacPropertySet(properties), &slot);
      });
  if (!answer) {
    if (outError != nullptr) {
      *outError = slot ? kestro::macos::toNSError(*slot) : kestro::macos::sourceUnavailableError();
    }
    return nil;
  }
  return kestro::macos::toFramework(*answer);
}

- (BOOL)setProviderProperties:(CMIOExtensionProviderProperties*)providerProperties
                        error:(NSError* _Nullable __autoreleasing*)outError {
  std::shared_ptr<mac::NSError> slot;
  const bool set = _link->forward(false, [&](mac::CMIOExtensionProviderSource& source) {
    return source.setProviderProperties(kestro::macos::fromFramework(providerProperties), &slot);
  });
  kestro::macos::fillErrorOut(outError, slot);
  return set;
}

@end

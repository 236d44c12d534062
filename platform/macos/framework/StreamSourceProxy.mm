#import "framework/StreamSourceProxy.h"

#import "Bridging.h"
#import "framework/ClientImpl.h"
#import "framework/PropertyConversion.h"
#include "framework/SourceLink.h"

#include <memory>
#include <mutex>

using kestro::macos::SourceLink;

namespace {

NSArray<NSDictionary*>* durationDictionaries(const std::vector<CMTime>& durations) {
  NSMutableArray<NSDictionary*>* dictionaries = [NSMutableArray arrayWithCapacity:durations.size()];
  for (const CMTime& duration : durations) {
    if (NSDictionary* dictionary = CFBridgingRelease(CMTimeCopyAsDictionary(duration, kCFAllocatorDefault))) {
      [dictionaries addObject:dictionary];
    }
  }
  return dictionaries;
}

CMIOExtensionStreamFormat* toFramework(const mac::CMIOExtensionStreamFormat& format) {
  return [[CMIOExtensionStreamFormat alloc] initWithFormatDescription:format.formatDescription()
                                                     maxFrameDuration:format.maxFrameDuration()
                                                     minFrameDuration:format.minFrameDuration()
                                                  validFrameDurations:durationDictionaries(format.validFrameDurations())];
}

}  // namespace

@implementation KestroStreamSourceProxy {
  std::unique_ptr<SourceLink<mac::CMIOExtensionStreamSource>> _link;
  // Formats never change in a stream's life: made once, on the first ask.
  std::once_flag _formatsOnce;
  NSArray<CMIOExtensionStreamFormat*>* _formats;
}

- (instancetype)initWithSource:(mac::CMIOExtensionStreamSource*)source {
  if ((self = [super init])) {
    _link = std::make_unique<SourceLink<mac::CMIOExtensionStreamSource>>(source);
    _formats = @[];
  }
  return self;
}

- (void)detach {
  _link->detach();
}

- (NSArray<CMIOExtensionStreamFormat*>*)formats {
  std::call_once(_formatsOnce, [&] {
    NSMutableArray<CMIOExtensionStreamFormat*>* formats = [NSMutableArray array];
    _link->forwardVoid([&](mac::CMIOExtensionStreamSource& source) {
      for (const auto& format : source.formats()) {
        [formats addObject:toFramework(*format)];
      }
    });
    _formats = formats;
  });
  return _formats;
}

- (NSSet<CMIOExtensionProperty>*)availableProperties {
  return kestro::macos::toNSPropertySet(
      _link->forward(mac::CMIOExtensionPropertySet{},
                     [](mac::CMIOExtensionStreamSource& source) { return source.availableProperties(); }));
}

- (nullable CMIOExtensionStreamProperties*)streamPropertiesForProperties:(NSSet<CMIOExtensionProperty>*)properties
                                                                   error:(NSError* _Nullable __autoreleasing*)outError {
  std::shared_ptr<mac::NSError> slot;
  const auto answer = _link->forward(
      std::shared_ptr<mac::CMIOExtensionStreamProperties>(), [&](mac::CMIOExtensionStreamSource& source) {
        return source.streamPropertiesForProperties(kestro::macos::toMacPropertySet(properties), &slot);
      });
  if (!answer) {
    if (outError != nullptr) {
      *outError = slot ? kestro::macos::toNSError(*slot) : kestro::macos::sourceUnavailableError();
    }
    return nil;
  }
  return kestro::macos::toFramework(*answer);
}

- (BOOL)setStreamProperties:(CMIOExtensionStreamProperties*)streamProperties
                      error:(NSError* _Nullable __autoreleasing*)outError {
  std::shared_ptr<mac::NSError> slot;
  const bool set = _link->forward(false, [&](mac::CMIOExtensionStreamSource& source) {
    return source.setStreamProperties(kestro::macos::fromFramework(streamProperties), &slot);
  });
  kestro::macos::fillErrorOut(outError, slot);
  return set;
}

- (BOOL)authorizedToStartStreamForClient:(CMIOExtensionClient*)client {
  return _link->forward(false, [&](mac::CMIOExtensionStreamSource& source) {
    return source.authorizedToStartStreamForClient(kestro::macos::wrapClient(client));
  });
}

- (BOOL)startStreamAndReturnError:(NSError* _Nullable __autoreleasing*)outError {
  std::shared_ptr<mac::NSError> slot;
  const bool started = _link->forward(
      false, [&](mac::CMIOExtensionStreamSource& source) { return source.startStreamAndReturnError(&slot); });
  kestro::macos::fillErrorOut(outError, slot);
  return started;
}

- (BOOL)stopStreamAndReturnError:(NSError* _Nullable __autoreleasing*)outError {
  std::shared_ptr<mac::NSError> slot;
  const bool stopped = _link->forward(
      false, [&](mac::CMIOExtensionStreamSource& source) { return source.stopStreamAndReturnError(&slot); });
  kestro::macos::fillErrorOut(outError, slot);
  return stopped;
}

@end

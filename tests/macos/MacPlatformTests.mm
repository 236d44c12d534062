// The macOS implementation in-process, on the real frameworks: property
// conversions, the source proxies, streams and devices over the framework's
// own objects, an activation request that is never submitted, capture-device
// discovery, Objective-C exceptions, and the code requirement of the sink.
// Starting the service needs an installed system extension; nothing here does.
#import <AVFoundation/AVFoundation.h>
#import <CoreMediaIO/CMIOExtension.h>
#import <Foundation/Foundation.h>
#import <SystemExtensions/SystemExtensions.h>

#import "Bridging.h"
#import "framework/DeviceImpl.h"
#import "framework/DeviceSourceProxy.h"
#import "framework/PropertyConversion.h"
#import "framework/ProviderSourceProxy.h"
#import "framework/StreamImpl.h"
#import "framework/StreamSourceProxy.h"
#import "security/CodeSigningIdentity.h"
#import "systemextensions/RequestImpl.h"

#include <gtest/gtest.h>
#include <mac/AVFoundation.h>
#include <mac/CMIOExtension.h>
#include <mac/NSException.h>
#include <mac/NSString.h>
#include <mac/NSUUID.h>
#include <mac/SystemExtensions.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "KestroStreamContract.h"
#include "decisions/ProducerAuthorization.h"

// Extension properties with the values a test gives: the framework's own
// class has no public way to make one.
@interface KestroTestExtensionProperties : OSSystemExtensionProperties
- (instancetype)initWithIdentifier:(NSString*)identifier version:(NSString*)version;
@end

@implementation KestroTestExtensionProperties {
  NSString* _identifier;
  NSString* _version;
}
- (instancetype)initWithIdentifier:(NSString*)identifier version:(NSString*)version {
  if ((self = [super init])) {
    _identifier = identifier;
    _version = version;
  }
  return self;
}
- (NSString*)bundleIdentifier {
  return _identifier;
}
- (NSString*)bundleVersion {
  return _version;
}
@end

namespace {

std::shared_ptr<mac::NSUUID> uuid(const char* text) { return mac::NSUUID::initWithUUIDString(text); }

CMFormatDescriptionRef cameraFormat() {
  CMFormatDescriptionRef format = nullptr;
  const OSStatus status = CMVideoFormatDescriptionCreate(kCFAllocatorDefault, kCVPixelFormatType_32BGRA, 1280, 720,
                                                         nullptr, &format);
  return status == 0 ? format : nullptr;
}

// A stream source that answers with fixed values and counts its starts.
class FixedStreamSource : public mac::CMIOExtensionStreamSource {
 public:
  FixedStreamSource() {
    CMFormatDescriptionRef format = cameraFormat();
    formats_.push_back(std::make_shared<mac::CMIOExtensionStreamFormat>(format, CMTimeMake(1, 30), CMTimeMake(1, 30),
                                                                        std::vector<CMTime>{CMTimeMake(1, 30)}));
    if (format != nullptr) {
      CFRelease(format);  // the stream format holds its own reference
    }
  }
  const mac::CMIOExtensionStreamFormatList& formats() override { return formats_; }
  mac::CMIOExtensionPropertySet availableProperties() override {
    return {mac::CMIOExtensionPropertyStreamActiveFormatIndex, mac::CMIOExtensionPropertyStreamFrameDuration};
  }
  std::shared_ptr<mac::CMIOExtensionStreamProperties> streamPropertiesForProperties(
      const mac::CMIOExtensionPropertySet& /*properties*/, mac::NSErrorSlot /*error*/) override {
    auto answer = mac::CMIOExtensionStreamProperties::initWithDictionary({});
    answer->setActiveFormatIndex(0);
    answer->setFrameDuration(CMTimeMake(1, 30));
    return answer;
  }
  bool setStreamProperties(const std::shared_ptr<mac::CMIOExtensionStreamProperties>& /*properties*/,
                           mac::NSErrorSlot /*error*/) override {
    return true;
  }
  bool authorizedToStartStreamForClient(const std::shared_ptr<mac::CMIOExtensionClient>& /*client*/) override {
    return true;
  }
  bool startStreamAndReturnError(mac::NSErrorSlot /*error*/) override {
    ++starts;
    return true;
  }
  bool stopStreamAndReturnError(mac::NSErrorSlot /*error*/) override { return true; }
  int starts = 0;

 private:
  mac::CMIOExtensionStreamFormatList formats_;
};

class FixedDeviceSource : public mac::CMIOExtensionDeviceSource {
 public:
  mac::CMIOExtensionPropertySet availableProperties() override { return {mac::CMIOExtensionPropertyDeviceModel}; }
  std::shared_ptr<mac::CMIOExtensionDeviceProperties> devicePropertiesForProperties(
      const mac::CMIOExtensionPropertySet& /*properties*/, mac::NSErrorSlot /*error*/) override {
    auto answer = mac::CMIOExtensionDeviceProperties::initWithDictionary({});
    answer->setModel("Kestro Camera");
    return answer;
  }
  bool setDeviceProperties(const std::shared_ptr<mac::CMIOExtensionDeviceProperties>& /*properties*/,
                           mac::NSErrorSlot /*error*/) override {
    return true;
  }
};

class FixedProviderSource : public mac::CMIOExtensionProviderSource {
 public:
  mac::CMIOExtensionPropertySet availableProperties() override { return {mac::CMIOExtensionPropertyProviderName}; }
  std::shared_ptr<mac::CMIOExtensionProviderProperties> providerPropertiesForProperties(
      const mac::CMIOExtensionPropertySet& /*properties*/, mac::NSErrorSlot /*error*/) override {
    auto answer = mac::CMIOExtensionProviderProperties::initWithDictionary({});
    answer->setName("Kestro Live");
    return answer;
  }
  bool setProviderProperties(const std::shared_ptr<mac::CMIOExtensionProviderProperties>& /*properties*/,
                             mac::NSErrorSlot /*error*/) override {
    return true;
  }
  bool connectClient(const std::shared_ptr<mac::CMIOExtensionClient>& /*client*/, mac::NSErrorSlot /*error*/) override {
    return true;
  }
  void disconnectClient(const std::shared_ptr<mac::CMIOExtensionClient>& /*client*/) override {}
};

TEST(MacPropertyConversion, StreamValuesTakeTheFrameworksTypesAndComeBack) {
  auto properties = mac::CMIOExtensionStreamProperties::initWithDictionary({});
  properties->setActiveFormatIndex(0);
  properties->setFrameDuration(CMTimeMake(1, 30));
  properties->setSinkBufferQueueSize(4);
  properties->setSinkBuffersRequiredForStartup(1);

  CMIOExtensionStreamProperties* framework = kestro::macos::toFramework(*properties);
  ASSERT_TRUE([framework.frameDuration isKindOfClass:[NSDictionary class]]);
  const CMTime duration = CMTimeMakeFromDictionary((__bridge CFDictionaryRef)framework.frameDuration);
  EXPECT_EQ(CMTimeCompare(duration, CMTimeMake(1, 30)), 0);
  ASSERT_TRUE([framework.activeFormatIndex isKindOfClass:[NSNumber class]]);
  EXPECT_EQ(framework.activeFormatIndex.integerValue, 0);
  EXPECT_EQ(framework.sinkBufferQueueSize.unsignedIntValue, 4u);

  const auto back = kestro::macos::fromFramework(framework);
  ASSERT_TRUE(back->frameDuration());
  EXPECT_EQ(CMTimeCompare(*back->frameDuration(), CMTimeMake(1, 30)), 0);
  EXPECT_EQ(back->activeFormatIndex(), 0);
  EXPECT_EQ(back->sinkBufferQueueSize(), 4u);
  EXPECT_EQ(back->sinkBuffersRequiredForStartup(), 1u);
}

TEST(MacPropertyConversion, DeviceAndProviderValuesComeBack) {
  auto device = mac::CMIOExtensionDeviceProperties::initWithDictionary({});
  device->setModel("Kestro Camera");
  device->setTransportType(0x76697274);  // 'virt'
  device->setSuspended(false);
  const auto deviceBack = kestro::macos::fromFramework(kestro::macos::toFramework(*device));
  EXPECT_EQ(deviceBack->model(), "Kestro Camera");
  EXPECT_EQ(deviceBack->transportType(), 0x76697274u);
  EXPECT_EQ(deviceBack->suspended(), false);

  auto provider = mac::CMIOExtensionProviderProperties::initWithDictionary({});
  provider->setName("Kestro Live");
  provider->setManufacturer("Kestro");
  const auto providerBack = kestro::macos::fromFramework(kestro::macos::toFramework(*provider));
  EXPECT_EQ(providerBack->name(), "Kestro Live");
  EXPECT_EQ(providerBack->manufacturer(), "Kestro");
}

TEST(MacPropertyConversion, ValuesOfTheWrongClassReadAsAbsent) {
  CMIOExtensionStreamProperties* stream = [CMIOExtensionStreamProperties streamPropertiesWithDictionary:@{}];
  stream.activeFormatIndex = (NSNumber*)(id) @"zero";
  stream.frameDuration = (NSDictionary*)(id) @30;
  stream.sinkBufferQueueSize = (NSNumber*)(id) @[];
  const auto streamBack = kestro::macos::fromFramework(stream);
  EXPECT_FALSE(streamBack->activeFormatIndex());
  EXPECT_FALSE(streamBack->frameDuration());
  EXPECT_FALSE(streamBack->sinkBufferQueueSize());

  CMIOExtensionDeviceProperties* device = [CMIOExtensionDeviceProperties devicePropertiesWithDictionary:@{}];
  device.model = (NSString*)(id) @7;
  device.suspended = (NSNumber*)(id) @"no";
  const auto deviceBack = kestro::macos::fromFramework(device);
  EXPECT_FALSE(deviceBack->model());
  EXPECT_FALSE(deviceBack->suspended());
}

TEST(MacSourceProxies, StreamProxyAnswersTheFrameworkAndGoesQuietWhenDetached) {
  FixedStreamSource source;
  KestroStreamSourceProxy* proxy = [[KestroStreamSourceProxy alloc] initWithSource:&source];
  EXPECT_EQ(proxy.formats.count, 1u);
  EXPECT_TRUE([proxy.availableProperties containsObject:CMIOExtensionPropertyStreamFrameDuration]);
  NSError* error = nil;
  CMIOExtensionStreamProperties* answer =
      [proxy streamPropertiesForProperties:proxy.availableProperties error:&error];
  ASSERT_NE(answer, nil);
  EXPECT_EQ(CMTimeCompare(CMTimeMakeFromDictionary((__bridge CFDictionaryRef)answer.frameDuration), CMTimeMake(1, 30)),
            0);
  EXPECT_TRUE([proxy startStreamAndReturnError:&error]);
  EXPECT_EQ(source.starts, 1);

  [proxy detach];
  EXPECT_EQ(proxy.availableProperties.count, 0u);
  error = nil;
  EXPECT_EQ([proxy streamPropertiesForProperties:[NSSet set] error:&error], nil);
  EXPECT_NE(error, nil) << "a detached source answers with an error, not silence";
  EXPECT_FALSE([proxy startStreamAndReturnError:&error]);
  EXPECT_EQ(source.starts, 1);
}

TEST(MacSourceProxies, DeviceAndProviderProxiesAnswerAndDetach) {
  FixedDeviceSource deviceSource;
  KestroDeviceSourceProxy* device = [[KestroDeviceSourceProxy alloc] initWithSource:&deviceSource];
  NSError* error = nil;
  CMIOExtensionDeviceProperties* deviceAnswer =
      [device devicePropertiesForProperties:device.availableProperties error:&error];
  ASSERT_NE(deviceAnswer, nil);
  EXPECT_TRUE([deviceAnswer.model isEqualToString:@"Kestro Camera"]);
  [device detach];
  EXPECT_EQ(device.availableProperties.count, 0u);
  EXPECT_EQ([device devicePropertiesForProperties:[NSSet set] error:&error], nil);

  FixedProviderSource providerSource;
  KestroProviderSourceProxy* provider = [[KestroProviderSourceProxy alloc] initWithSource:&providerSource];
  CMIOExtensionProviderProperties* providerAnswer =
      [provider providerPropertiesForProperties:provider.availableProperties error:&error];
  ASSERT_NE(providerAnswer, nil);
  EXPECT_TRUE([providerAnswer.name isEqualToString:@"Kestro Live"]);
  [provider detach];
  EXPECT_EQ(provider.availableProperties.count, 0u);
  EXPECT_EQ([provider providerPropertiesForProperties:[NSSet set] error:&error], nil);
}

// Made without a system extension: only starting the service needs one. A
// runner that refuses says how here.
TEST(MacFrameworkObjects, StreamAndDeviceStandOnTheFrameworksObjects) {
  FixedStreamSource streamSource;
  FixedDeviceSource deviceSource;
  @try {
    auto stream = std::make_shared<mac::CMIOExtensionStream>(
        "Kestro Camera", uuid("6B2C4F8E-0D3A-4E51-9B7C-2A1F5E8D9C01"), mac::CMIOExtensionStreamDirectionSource,
        mac::CMIOExtensionStreamClockTypeHostTime, &streamSource);
    ::CMIOExtensionStream* frameworkStream = kestro::macos::frameworkStream(*stream);
    EXPECT_TRUE([frameworkStream.localizedName isEqualToString:@"Kestro Camera"]);
    EXPECT_EQ(frameworkStream.direction, CMIOExtensionStreamDirectionSource);
    EXPECT_EQ(stream->streamID()->UUIDString(), "6B2C4F8E-0D3A-4E51-9B7C-2A1F5E8D9C01");

    auto device = std::make_shared<mac::CMIOExtensionDevice>(
        "Kestro Camera", uuid("6B2C4F8E-0D3A-4E51-9B7C-2A1F5E8D9C02"), std::nullopt, &deviceSource);
    ::CMIOExtensionDevice* frameworkDevice = kestro::macos::frameworkDevice(*device);
    EXPECT_EQ(frameworkDevice.legacyDeviceID, nil);
    std::shared_ptr<mac::NSError> error;
    EXPECT_TRUE(device->addStream(stream, &error))
        << "addStream refused: " << (error ? error->localizedDescription() : std::string("no error given"));
    EXPECT_EQ(frameworkDevice.streams.count, 1u);
  } @catch (NSException* exception) {
    FAIL() << "the framework raised " << kestro::macos::toStdString(exception.name) << ": "
           << kestro::macos::toStdString(exception.reason);
  }
}

class ReplacementDelegate : public mac::OSSystemExtensionRequestDelegate {
 public:
  mac::OSSystemExtensionReplacementAction requestActionForReplacingExtensionWithExtension(
      const std::shared_ptr<mac::OSSystemExtensionRequest>& /*request*/,
      const std::shared_ptr<mac::OSSystemExtensionProperties>& existing,
      const std::shared_ptr<mac::OSSystemExtensionProperties>& extension) override {
    ++asked;
    if (!existing->bundleVersion() || !extension->bundleVersion()) {
      return mac::OSSystemExtensionReplacementActionCancel;
    }
    return mac::NSString::compare(*existing->bundleVersion(), *extension->bundleVersion(), mac::NSNumericSearch) < 0
               ? mac::OSSystemExtensionReplacementActionReplace
               : mac::OSSystemExtensionReplacementActionCancel;
  }
  void requestNeedsUserApproval(const std::shared_ptr<mac::OSSystemExtensionRequest>& /*request*/) override {}
  void requestDidFinishWithResult(const std::shared_ptr<mac::OSSystemExtensionRequest>& /*request*/,
                                  mac::OSSystemExtensionRequestResult /*result*/) override {}
  void requestDidFailWithError(const std::shared_ptr<mac::OSSystemExtensionRequest>& /*request*/,
                               const std::shared_ptr<mac::NSError>& /*error*/) override {}
  int asked = 0;
};

TEST(MacActivationRequest, ItsDelegateAnswersTheReplacementQuestionWithoutBeingSubmitted) {
  dispatch_queue_t queue = dispatch_queue_create("kestro.test.activation", DISPATCH_QUEUE_SERIAL);
  const auto request = mac::OSSystemExtensionRequest::activationRequestForExtension(
      kestro::extensionBundleIdentifier, queue);
  const auto delegate = std::make_shared<ReplacementDelegate>();
  request->setDelegate(delegate);
  EXPECT_EQ(request->identifier(), kestro::extensionBundleIdentifier);

  ::OSSystemExtensionRequest* framework = request->impl().request;
  EXPECT_EQ(framework.delegate, request->impl().proxy) << "the framework reports to our proxy";
  NSString* identifier = kestro::macos::toNSString(kestro::extensionBundleIdentifier);
  OSSystemExtensionProperties* installed = [[KestroTestExtensionProperties alloc] initWithIdentifier:identifier
                                                                                            version:@"1.9"];
  OSSystemExtensionProperties* bundled = [[KestroTestExtensionProperties alloc] initWithIdentifier:identifier
                                                                                          version:@"1.10"];
  EXPECT_EQ([framework.delegate request:framework actionForReplacingExtension:installed withExtension:bundled],
            OSSystemExtensionReplacementActionReplace);
  EXPECT_EQ([framework.delegate request:framework actionForReplacingExtension:bundled withExtension:installed],
            OSSystemExtensionReplacementActionCancel);
  EXPECT_EQ(delegate->asked, 2);
}

TEST(MacCaptureDevices, DiscoveryRunsOnThisMachinesDevices) {
  const auto session = mac::AVCaptureDeviceDiscoverySession::discoverySessionWithDeviceTypes(
      {mac::AVCaptureDeviceTypeBuiltInWideAngleCamera, mac::AVCaptureDeviceTypeExternalUnknown},
      mac::AVMediaTypeVideo, mac::AVCaptureDevicePositionUnspecified);
  std::vector<std::shared_ptr<mac::AVCaptureDevice>> devices;
  EXPECT_NO_THROW(devices = session->devices());
  std::cout << "capture devices on this machine: " << devices.size() << "\n";
  for (const auto& device : devices) {
    EXPECT_FALSE(device->uniqueID().empty());
    std::cout << "  " << device->localizedName() << " (" << device->uniqueID() << ")\n";
  }
}

TEST(MacCaptureDevices, AnObjectiveCExceptionBecomesAMacNSException) {
  // AVFoundation refuses a device type it does not know.
  const auto session = mac::AVCaptureDeviceDiscoverySession::discoverySessionWithDeviceTypes(
      {"com.kestro.not-a-device-type"}, mac::AVMediaTypeVideo, mac::AVCaptureDevicePositionUnspecified);
  try {
    (void)session->devices();
    ADD_FAILURE() << "AVFoundation raised nothing for an unknown device type";
  } catch (const mac::NSException& exception) {
    EXPECT_FALSE(exception.name().empty());
    std::cout << "raised " << exception.name() << ": " << exception.reason().value_or("(no reason)") << "\n";
  }
}

TEST(MacCodeRequirement, ThisAdHocSignedProcessIsNotOurApplication) {
  // The process's own code is found and its ad hoc signature holds...
  EXPECT_TRUE(kestro::macos::processSatisfiesCodeRequirement(getpid(), "always"));
  // ...but it is not signed by our team under Apple's anchor.
  EXPECT_FALSE(kestro::macos::processSatisfiesCodeRequirement(getpid(), kestro::producerCodeRequirement()));
  EXPECT_FALSE(kestro::macos::processSatisfiesCodeRequirement(getpid(), "not a requirement ("));
  EXPECT_FALSE(kestro::macos::processSatisfiesCodeRequirement(0, "always"));
}

}  // namespace

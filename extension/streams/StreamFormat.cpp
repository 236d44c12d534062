#include "streams/StreamFormat.h"

#include "CFReference.h"
#include "FatalStop.h"
#include "KestroStreamContract.h"
#include "decisions/SampleTiming.h"

namespace kestro {
namespace {

std::shared_ptr<mac::NSUUID> parseUUID(const char* text) {
  auto uuid = mac::NSUUID::initWithUUIDString(text);
  if (!uuid) {
    fatalTrap();  // the texts are constants; a typo must not publish a null identity
  }
  return uuid;
}

}  // namespace

const std::shared_ptr<mac::NSUUID>& deviceID() {
  static const std::shared_ptr<mac::NSUUID> value = parseUUID(deviceIDText);
  return value;
}

const std::shared_ptr<mac::NSUUID>& sourceStreamID() {
  static const std::shared_ptr<mac::NSUUID> value = parseUUID(sourceStreamIDText);
  return value;
}

const std::shared_ptr<mac::NSUUID>& sinkStreamID() {
  static const std::shared_ptr<mac::NSUUID> value = parseUUID(sinkStreamIDText);
  return value;
}

mac::CMIOExtensionStreamFormatList makeStreamFormats() {
  mac::CMIOExtensionStreamFormatList formats;
  for (const VideoFormat& format : offeredFormats) {
    CFReference<CMVideoFormatDescriptionRef> description;
    const OSStatus status = CMVideoFormatDescriptionCreate(kCFAllocatorDefault, format.pixelFormat, format.width,
                                                           format.height, nullptr, description.out());
    if (status != noErr || !description) {
      fatalTrap();
    }
    // The format keeps its own reference to the description.
    const CMTime duration = CMTimeMake(format.frameDurationValue(), format.frameDurationTimescale());
    formats.push_back(std::make_shared<mac::CMIOExtensionStreamFormat>(description.get(), duration, duration,
                                                                       std::vector<CMTime>{duration}));
  }
  return formats;
}

std::shared_ptr<mac::NSError> unsupportedFormatError() {
  return std::make_shared<mac::NSError>(cameraIdentifier, unsupportedFormatErrorCode,
                                        std::map<mac::NSErrorUserInfoKey, std::string>{
                                            {mac::NSLocalizedDescriptionKey, unsupportedFormatErrorDescription}});
}

}  // namespace kestro

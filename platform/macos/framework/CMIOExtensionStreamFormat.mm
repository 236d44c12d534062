// A stream format of the mac:: interface: the description is retained for
// the format's life, as the framework's own format does.
#include <mac/CMIOExtension.h>

namespace mac {

CMIOExtensionStreamFormat::CMIOExtensionStreamFormat(CMFormatDescriptionRef formatDescription, CMTime maxFrameDuration,
                                                     CMTime minFrameDuration, std::vector<CMTime> validFrameDurations)
    : formatDescription_(static_cast<CMFormatDescriptionRef>(CFRetain(formatDescription))),
      maxFrameDuration_(maxFrameDuration),
      minFrameDuration_(minFrameDuration),
      validFrameDurations_(std::move(validFrameDurations)) {}

CMIOExtensionStreamFormat::~CMIOExtensionStreamFormat() { CFRelease(formatDescription_); }

}  // namespace mac

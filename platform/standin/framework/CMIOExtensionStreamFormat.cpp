/*
 * Describes one stream format and holds a reference to its Core Media description from
 * construction to destruction.
 */
#include <mac/CMIOExtension.h>

namespace mac {

CMIOExtensionStreamFormat::CMIOExtensionStreamFormat(CMFormatDescriptionRef formatDescription, CMTime maxFrameDuration,
                                                     CMTime minFrameDuration, std::vector<CMTime> validFrameDurations)
    : formatDescription_(formatDescription),
      maxFrameDuration_(maxFrameDuration),
      minFrameDuration_(minFrameDuration),
      validFrameDurations_(std::move(validFrameDurations)) {
  // A format may have no description; CFRetain and CFRelease must not be given null, so both
  // places test for it.
  if (formatDescription_ != nullptr) {
    CFRetain(formatDescription_);
  }
}

CMIOExtensionStreamFormat::~CMIOExtensionStreamFormat() {
  if (formatDescription_ != nullptr) {
    CFRelease(formatDescription_);
  }
}

}  // namespace mac

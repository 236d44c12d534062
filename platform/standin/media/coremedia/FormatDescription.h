// Video format descriptions: media type, codec (the pixel format for
// uncompressed video), dimensions and optional extensions.
#pragma once

#include <CoreMedia/CoreMedia.h>

#include "media/corefoundation/CFObject.h"

struct opaqueCMFormatDescription final : standin::media::CFObject {
  static constexpr standin::ObjectKind kKind = standin::ObjectKind::FormatDescription;

  // Takes its own reference to the extensions, when there are any.
  opaqueCMFormatDescription(CMMediaType mediaType, FourCharCode subType, CMVideoDimensions dimensions,
                            CFDictionaryRef extensions);
  ~opaqueCMFormatDescription() override;

  CMMediaType mediaType() const { return mediaType_; }
  FourCharCode subType() const { return subType_; }
  CMVideoDimensions dimensions() const { return dimensions_; }
  CFDictionaryRef extensions() const { return extensions_; }
  // Same media type, subtype and dimensions.
  bool sameFormat(const opaqueCMFormatDescription& other) const;

 private:
  const CMMediaType mediaType_;
  const FourCharCode subType_;
  const CMVideoDimensions dimensions_;
  const CFDictionaryRef extensions_;
};

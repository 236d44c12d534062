// The stream format unit: the formats both streams advertise (the camera's
// own timed by decisions/SampleTiming.h's frame duration), the published
// identities as UUID objects and the extension's only error of its own.
#pragma once

#include <CoreMedia/CoreMedia.h>
#include <mac/CMIOExtension.h>
#include <mac/Foundation.h>

#include <memory>

namespace kestro {

// Process-wide values, made once on first use.
const std::shared_ptr<mac::NSUUID>& deviceID();
const std::shared_ptr<mac::NSUUID>& sourceStreamID();
const std::shared_ptr<mac::NSUUID>& sinkStreamID();

// A new list with a new format object for each offered format, in index
// order; aborts when a format description cannot be made, since the camera
// cannot exist without it.
mac::CMIOExtensionStreamFormatList makeStreamFormats();

// A new error for an active format index past the offered formats.
std::shared_ptr<mac::NSError> unsupportedFormatError();

}  // namespace kestro

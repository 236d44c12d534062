// The stream format unit: the one format both streams advertise (timed by
// decisions/SampleTiming.h's frame duration), the published identities as
// UUID objects and the extension's only error of its own.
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

// A new one-element list with a new format object; aborts when the format
// description cannot be made, since the camera cannot exist without it.
mac::CMIOExtensionStreamFormatList makeStreamFormats();

// A new error for an active format index other than 0.
std::shared_ptr<mac::NSError> unsupportedFormatError();

}  // namespace kestro

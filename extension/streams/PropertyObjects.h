// Turns the property answers into the framework's properties objects, and
// applies a stream's set request for the active format index.
#pragma once

#include <mac/CMIOExtension.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "decisions/PropertyAnswers.h"

namespace kestro {

std::shared_ptr<mac::CMIOExtensionProviderProperties> makeProviderProperties(const ProviderPropertyAnswer& answer);
std::shared_ptr<mac::CMIOExtensionDeviceProperties> makeDeviceProperties(const DevicePropertyAnswer& answer);
std::shared_ptr<mac::CMIOExtensionStreamProperties> makeStreamProperties(const StreamPropertyAnswer& answer);

// Stores the index of an offered format in `activeFormatIndex`; any other
// index fails with unsupportedFormatError in `error` (when given) and
// changes nothing.
bool applyStreamProperties(const std::shared_ptr<mac::CMIOExtensionStreamProperties>& properties,
                           std::atomic<int64_t>& activeFormatIndex, mac::NSErrorSlot error);

}  // namespace kestro

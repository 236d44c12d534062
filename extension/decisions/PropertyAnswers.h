// What the provider, the device and the two streams answer to property
// requests, and how a requested format index is judged: plain values over
// the requested key set, so the sources only copy them into framework objects.
#pragma once

#include <CoreMedia/CoreMedia.h>
#include <mac/CMIOExtension.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kestro {

// The platform's virtual transport type, 'virt'.
inline constexpr uint32_t virtualTransportType = 0x76697274;

enum class StreamRole { Source, Sink };

struct ProviderPropertyAnswer {
  std::optional<std::string> name;
  std::optional<std::string> manufacturer;
};

struct DevicePropertyAnswer {
  std::optional<uint32_t> transportType;
  std::optional<std::string> model;
  std::optional<bool> suspended;
};

struct StreamPropertyAnswer {
  std::optional<int64_t> activeFormatIndex;
  std::optional<CMTime> frameDuration;
  std::optional<uint32_t> sinkBufferQueueSize;
  std::optional<uint32_t> sinkBuffersRequiredForStartup;
};

mac::CMIOExtensionPropertySet providerAvailableProperties();
mac::CMIOExtensionPropertySet deviceAvailableProperties();
mac::CMIOExtensionPropertySet streamAvailableProperties(StreamRole role);

// Keys outside the role's available set are ignored.
ProviderPropertyAnswer answerProviderProperties(const mac::CMIOExtensionPropertySet& keys);
DevicePropertyAnswer answerDeviceProperties(const mac::CMIOExtensionPropertySet& keys);
StreamPropertyAnswer answerStreamProperties(StreamRole role, const mac::CMIOExtensionPropertySet& keys,
                                            int64_t activeFormatIndex);

// A set request names no index (keep), the index of an offered format (store)
// or anything else (reject).
enum class FormatIndexRequest { Keep, Store, Reject };
FormatIndexRequest judgeFormatIndex(const std::optional<int64_t>& requested);

}  // namespace kestro

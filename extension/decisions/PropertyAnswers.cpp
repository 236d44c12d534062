/*
 * Maps requested property keys to plain answers and lists the keys that each object offers. An
 * answer starts with every field unset, and a field is filled when its key was asked for, so an
 * empty key set gives an empty answer. Nothing is stored here: the active format index comes from
 * the caller, and judgeFormatIndex tells what to do with a new one. A key added to an available
 * set also needs a branch in the matching answer function, or requests for it stay unanswered.
 */
#include "decisions/PropertyAnswers.h"

#include <iterator>

#include "KestroStreamContract.h"
#include "decisions/SampleTiming.h"

namespace kestro {
namespace {

bool has(const mac::CMIOExtensionPropertySet& keys, const mac::CMIOExtensionProperty& key) {
  return keys.count(key) != 0;
}

}  // namespace

mac::CMIOExtensionPropertySet providerAvailableProperties() {
  return {mac::CMIOExtensionPropertyProviderName, mac::CMIOExtensionPropertyProviderManufacturer};
}

mac::CMIOExtensionPropertySet deviceAvailableProperties() {
  return {mac::CMIOExtensionPropertyDeviceTransportType, mac::CMIOExtensionPropertyDeviceModel,
          mac::CMIOExtensionPropertyDeviceIsSuspended};
}

mac::CMIOExtensionPropertySet streamAvailableProperties(StreamRole role) {
  mac::CMIOExtensionPropertySet keys{mac::CMIOExtensionPropertyStreamActiveFormatIndex,
                                     mac::CMIOExtensionPropertyStreamFrameDuration};
  // The same role test guards these two keys in answerStreamProperties; the two places have to
  // change together.
  if (role == StreamRole::Sink) {
    keys.insert(mac::CMIOExtensionPropertyStreamSinkBufferQueueSize);
    keys.insert(mac::CMIOExtensionPropertyStreamSinkBuffersRequiredForStartup);
  }
  return keys;
}

ProviderPropertyAnswer answerProviderProperties(const mac::CMIOExtensionPropertySet& keys) {
  ProviderPropertyAnswer answer;
  if (has(keys, mac::CMIOExtensionPropertyProviderName)) {
    answer.name = cameraName;
  }
  if (has(keys, mac::CMIOExtensionPropertyProviderManufacturer)) {
    answer.manufacturer = manufacturerName;
  }
  return answer;
}

DevicePropertyAnswer answerDeviceProperties(const mac::CMIOExtensionPropertySet& keys) {
  DevicePropertyAnswer answer;
  if (has(keys, mac::CMIOExtensionPropertyDeviceTransportType)) {
    answer.transportType = virtualTransportType;
  }
  if (has(keys, mac::CMIOExtensionPropertyDeviceModel)) {
    answer.model = deviceModel;
  }
  if (has(keys, mac::CMIOExtensionPropertyDeviceIsSuspended)) {
    // An optional holding false is an answer, unlike an unset one, which means the key was not
    // requested.
    answer.suspended = false;
  }
  return answer;
}

StreamPropertyAnswer answerStreamProperties(StreamRole role, const mac::CMIOExtensionPropertySet& keys,
                                            int64_t activeFormatIndex) {
  StreamPropertyAnswer answer;
  if (has(keys, mac::CMIOExtensionPropertyStreamActiveFormatIndex)) {
    // Passed through as given; the range check belongs to judgeFormatIndex, before an index is
    // stored.
    answer.activeFormatIndex = activeFormatIndex;
  }
  if (has(keys, mac::CMIOExtensionPropertyStreamFrameDuration)) {
    answer.frameDuration = frameDuration();
  }
  if (role == StreamRole::Sink) {
    if (has(keys, mac::CMIOExtensionPropertyStreamSinkBufferQueueSize)) {
      answer.sinkBufferQueueSize = sinkBufferQueueSize;
    }
    if (has(keys, mac::CMIOExtensionPropertyStreamSinkBuffersRequiredForStartup)) {
      answer.sinkBuffersRequiredForStartup = sinkBuffersRequiredForStartup;
    }
  }
  return answer;
}

FormatIndexRequest judgeFormatIndex(const std::optional<int64_t>& requested) {
  // No index is not an error: the request may concern other properties, and the current format
  // stays.
  if (!requested) {
    return FormatIndexRequest::Keep;
  }
  // The sign is tested first because the cast turns a negative index into a huge unsigned one.
  // With n offered formats 0 to n - 1 are stored, while -1 and n are rejected.
  const bool offered = *requested >= 0 && static_cast<uint64_t>(*requested) < std::size(offeredFormats);
  return offered ? FormatIndexRequest::Store : FormatIndexRequest::Reject;
}

}  // namespace kestro

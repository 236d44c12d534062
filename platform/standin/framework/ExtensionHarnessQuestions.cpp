// The harness's questions to the served provider, device and streams: each
// runs on the queue where the framework calls that source, and returns its answer.
#include <StandIn/ExtensionHarness.h>

#include "StreamImpl.h"
#include "ProviderImpl.h"
#include "RunOnQueue.h"
#include "StreamCore.h"

namespace standin {

using framework::runOnQueue;
using StreamPointer = std::shared_ptr<mac::CMIOExtensionStream>;

// Provider and device questions run on the provider's callback queue.

mac::CMIOExtensionPropertySet ExtensionHarness::providerAvailableProperties() {
  auto started = provider();
  // Without a started provider or its source, the answer is an empty set and no queue is touched,
  // so a caller can't tell this from a source that lists no properties.
  if (!started || started->source() == nullptr) {
    return {};
  }
  // The call blocks until the block has run, which is why the lambda may capture locals by
  // reference. Calling this from a block on that same serial queue would deadlock, and so it is
  // for the other questions here.
  return runOnQueue(started->impl().callbackQueue, [&] { return started->source()->availableProperties(); });
}

std::shared_ptr<mac::CMIOExtensionProviderProperties> ExtensionHarness::providerProperties(
    const mac::CMIOExtensionPropertySet& keys) {
  auto started = provider();
  if (!started || started->source() == nullptr) {
    return nullptr;
  }
  return runOnQueue(started->impl().callbackQueue, [&] {
    // The error exists only to give the source a slot to write to. It is dropped with the block,
    // so the caller learns of a failure only through the returned pointer.
    std::shared_ptr<mac::NSError> error;
    return started->source()->providerPropertiesForProperties(keys, &error);
  });
}

bool ExtensionHarness::setProviderProperties(const std::shared_ptr<mac::CMIOExtensionProviderProperties>& properties) {
  auto started = provider();
  // False stands both for having nobody to ask and for the source's own refusal.
  if (!started || started->source() == nullptr) {
    return false;
  }
  return runOnQueue(started->impl().callbackQueue, [&] {
    std::shared_ptr<mac::NSError> error;
    return started->source()->setProviderProperties(properties, &error);
  });
}

mac::CMIOExtensionPropertySet ExtensionHarness::deviceAvailableProperties() {
  // The provider is needed even though the device's source answers, because the callback queue
  // belongs to the provider.
  auto started = provider();
  auto published = device();
  // Both objects are held as locals for the whole call, so neither can be destroyed while the
  // block runs.
  if (!started || !published || published->source() == nullptr) {
    return {};
  }
  return runOnQueue(started->impl().callbackQueue, [&] { return published->source()->availableProperties(); });
}

std::shared_ptr<mac::CMIOExtensionDeviceProperties> ExtensionHarness::deviceProperties(
    const mac::CMIOExtensionPropertySet& keys) {
  auto started = provider();
  auto published = device();
  if (!started || !published || published->source() == nullptr) {
    return nullptr;
  }
  return runOnQueue(started->impl().callbackQueue, [&] {
    std::shared_ptr<mac::NSError> error;
    return published->source()->devicePropertiesForProperties(keys, &error);
  });
}

bool ExtensionHarness::setDeviceProperties(const std::shared_ptr<mac::CMIOExtensionDeviceProperties>& properties) {
  auto started = provider();
  auto published = device();
  if (!started || !published || published->source() == nullptr) {
    return false;
  }
  return runOnQueue(started->impl().callbackQueue, [&] {
    // As with the provider, the source's error is discarded and only the bool comes back.
    std::shared_ptr<mac::NSError> error;
    return published->source()->setDeviceProperties(properties, &error);
  });
}

// Stream questions run on the stream's callback queue.

mac::CMIOExtensionStreamFormatList ExtensionHarness::streamFormats(const StreamPointer& stream) {
  // The stream is the caller's to supply, so a null one is answered like one without a source:
  // with an empty list.
  if (!stream || stream->source() == nullptr) {
    return {};
  }
  // The list is constructed inside the block, so reading what formats() returns happens on the
  // stream's queue and only a finished value leaves it.
  return runOnQueue(stream->impl().core->callbackQueue(),
                    [&] { return mac::CMIOExtensionStreamFormatList(stream->source()->formats()); });
}

mac::CMIOExtensionPropertySet ExtensionHarness::streamAvailableProperties(const StreamPointer& stream) {
  if (!stream || stream->source() == nullptr) {
    return {};
  }
  return runOnQueue(stream->impl().core->callbackQueue(), [&] { return stream->source()->availableProperties(); });
}

std::shared_ptr<mac::CMIOExtensionStreamProperties> ExtensionHarness::streamProperties(
    const StreamPointer& stream, const mac::CMIOExtensionPropertySet& keys) {
  if (!stream || stream->source() == nullptr) {
    return nullptr;
  }
  return runOnQueue(stream->impl().core->callbackQueue(), [&] {
    std::shared_ptr<mac::NSError> error;
    return stream->source()->streamPropertiesForProperties(keys, &error);
  });
}

bool ExtensionHarness::setStreamProperties(const StreamPointer& stream,
                                           const std::shared_ptr<mac::CMIOExtensionStreamProperties>& properties,
                                           std::shared_ptr<mac::NSError>* error) {
  // On this path the caller's error slot is left as it was, so false with no new error means that
  // no source was asked.
  if (!stream || stream->source() == nullptr) {
    return false;
  }
  // Unlike the other setters, this one hands the caller's own slot to the source. The slot is
  // written on the callback queue, but before this call returns.
  return runOnQueue(stream->impl().core->callbackQueue(),
                    [&] { return stream->source()->setStreamProperties(properties, error); });
}

}  // namespace standin

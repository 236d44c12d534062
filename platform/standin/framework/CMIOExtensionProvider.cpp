/*
 * Holds a provider's source, queues and published devices, and enters the provider in the shared
 * service registry or takes it out. The callback queue is settled at construction: the client's
 * queue if there is one, otherwise a queue made for this provider. Devices are added under a mutex
 * and handed out as a copied list.
 */
#include <mac/CMIOExtension.h>

#include <algorithm>

#include "FrameworkError.h"
#include "FrameworkQueues.h"
#include "ProviderImpl.h"
#include "PublishRefusals.h"
#include "ServiceRegistry.h"

namespace mac {

using standin::framework::frameworkError;
using standin::framework::FrameworkErrorCode;
using standin::framework::storeError;

namespace {

dispatch_queue_t callbackQueueFor(const dispatch_queue_t& clientQueue) {
  if (clientQueue) {
    standin::framework::recordFrameworkQueue(clientQueue);
    return clientQueue;
  }
  return standin::framework::makeFrameworkQueue("com.kestro.standin.framework.provider");
}

}  // namespace

CMIOExtensionProvider::CMIOExtensionProvider(CMIOExtensionProviderSource* source, dispatch_queue_t clientQueue)
    : impl_(std::make_unique<Impl>()) {
  impl_->source = source;
  // Must come before the move below: a moved-from queue could test as empty, and the provider
  // would then get a queue of its own instead of the client's. With no client queue, clientQueue
  // stays empty and only callbackQueue is usable.
  impl_->callbackQueue = callbackQueueFor(clientQueue);
  impl_->clientQueue = std::move(clientQueue);
}

CMIOExtensionProvider::~CMIOExtensionProvider() = default;

CMIOExtensionProviderSource* CMIOExtensionProvider::source() const { return impl_->source; }

// Only records the provider: clients reach it later, on framework queues.
void CMIOExtensionProvider::startServiceWithProvider(const std::shared_ptr<CMIOExtensionProvider>& provider) {
  if (provider) {
    standin::framework::ServiceRegistry::shared().add(provider);
  }
}

// Null is ignored, as when starting, so a caller may stop a service it never created.
void CMIOExtensionProvider::stopServiceWithProvider(const std::shared_ptr<CMIOExtensionProvider>& provider) {
  if (provider) {
    standin::framework::ServiceRegistry::shared().remove(provider);
  }
}

bool CMIOExtensionProvider::addDevice(const std::shared_ptr<CMIOExtensionDevice>& device, NSErrorSlot error) {
  // Taken before the device is examined, so a prepared refusal also answers a call that would have
  // failed for a null or repeated device.
  if (auto refusal = standin::framework::PublishRefusals::shared().takeForDevice()) {
    storeError(error, std::move(refusal));
    return false;
  }
  if (!device) {
    storeError(error, frameworkError(FrameworkErrorCode::InvalidArgument, "addDevice needs a device."));
    return false;
  }
  std::lock_guard lock(impl_->devicesMutex);
  // The lock covers the search and the append together; sameness is by pointer, not by name or
  // device ID.
  if (std::find(impl_->devices.begin(), impl_->devices.end(), device) != impl_->devices.end()) {
    storeError(error, frameworkError(FrameworkErrorCode::AlreadyPublished,
                                     "Device \"" + device->localizedName() + "\" was added already."));
    return false;
  }
  impl_->devices.push_back(device);
  return true;
}

std::vector<std::shared_ptr<CMIOExtensionDevice>> CMIOExtensionProvider::devices() const {
  std::lock_guard lock(impl_->devicesMutex);
  return impl_->devices;
}

}  // namespace mac

// The extension as a whole: owns the device source, publishes its device on
// the provider and answers provider properties.
#pragma once

#include <mac/CMIOExtension.h>
#include <mac/NSObject.h>

#include <memory>

#include "startup/ZovaVavoRiveDeviceSource.h"

namespace kestro {

class ZovaVavoRiveProviderSource : public mac::NSObject, public mac::CMIOExtensionProviderSource {
 public:
  // Builds and publishes the whole camera; stops the process when the
  // framework refuses the device.
  ZovaVavoRiveProviderSource();

  // Created on first read (in the constructor) and kept.
  const std::shared_ptr<mac::CMIOExtensionProvider>& provider();
  const std::shared_ptr<ZovaVavoRiveDeviceSource>& deviceSource() const { return deviceSource_; }

  // CMIOExtensionProviderSource
  mac::CMIOExtensionPropertySet availableProperties() override;
  std::shared_ptr<mac::CMIOExtensionProviderProperties> providerPropertiesForProperties(
      const mac::CMIOExtensionPropertySet& properties, mac::NSErrorSlot error) override;
  bool setProviderProperties(const std::shared_ptr<mac::CMIOExtensionProviderProperties>& providerProperties,
                             mac::NSErrorSlot error) override;
  bool connectClient(const std::shared_ptr<mac::CMIOExtensionClient>& client, mac::NSErrorSlot error) override;
  void disconnectClient(const std::shared_ptr<mac::CMIOExtensionClient>& client) override;

 private:
  const std::shared_ptr<ZovaVavoRiveDeviceSource> deviceSource_;
  std::shared_ptr<mac::CMIOExtensionProvider> provider_;
};

}  // namespace kestro

// The camera device "Kestro Camera": builds the routing state and both
// streams, publishes the streams on its device and answers device properties.
#pragma once

#include <mac/CMIOExtension.h>
#include <mac/NSObject.h>

#include <memory>

#include "streams/ZovaVavoRiveSinkStreamSource.h"
#include "streams/ZovaVavoRiveSourceStreamSource.h"

namespace kestro {

class ZovaVavoRiveDeviceSource : public mac::NSObject, public mac::CMIOExtensionDeviceSource {
 public:
  // Stops the process when the framework refuses a stream.
  ZovaVavoRiveDeviceSource();

  // Created on first read (in the constructor) and kept.
  const std::shared_ptr<mac::CMIOExtensionDevice>& device();
  const std::shared_ptr<ZovaVavoRiveSourceStreamSource>& sourceStreamSource() const { return sourceStreamSource_; }
  const std::shared_ptr<ZovaVavoRiveSinkStreamSource>& sinkStreamSource() const { return sinkStreamSource_; }

  // CMIOExtensionDeviceSource
  mac::CMIOExtensionPropertySet availableProperties() override;
  std::shared_ptr<mac::CMIOExtensionDeviceProperties> devicePropertiesForProperties(
      const mac::CMIOExtensionPropertySet& properties, mac::NSErrorSlot error) override;
  bool setDeviceProperties(const std::shared_ptr<mac::CMIOExtensionDeviceProperties>& deviceProperties,
                           mac::NSErrorSlot error) override;

 private:
  void publishStreams();

  std::shared_ptr<ZovaVavoRiveSourceStreamSource> sourceStreamSource_;
  std::shared_ptr<ZovaVavoRiveSinkStreamSource> sinkStreamSource_;
  std::shared_ptr<mac::CMIOExtensionDevice> device_;
};

}  // namespace kestro

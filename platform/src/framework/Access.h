// The framework's own reach into the private parts of its public objects.
#pragma once

#include <CoreMediaIO/CMIOExtension.h>

#include <memory>

namespace standin::framework {

struct Access {
  static const std::shared_ptr<StreamCore>& core(const mac::CMIOExtensionStream& stream) { return stream.core_; }
  // Where provider and device callbacks run.
  static const dispatch_queue_t& callbackQueue(const mac::CMIOExtensionProvider& provider) {
    return provider.callbackQueue_;
  }
};

}  // namespace standin::framework

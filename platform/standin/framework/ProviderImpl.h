// The stand-in's state behind a mac::CMIOExtensionProvider (its opaque
// Impl), for the framework's own files; the cross-process part reaches its
// callback queue through CrossProcessInterface.h.
#pragma once

#include <mac/CMIOExtension.h>

#include <memory>
#include <mutex>
#include <vector>

struct mac::CMIOExtensionProvider::Impl {
  CMIOExtensionProviderSource* source;
  dispatch_queue_t clientQueue;
  dispatch_queue_t callbackQueue;  // the client queue, or the framework's own
  std::mutex devicesMutex;
  std::vector<std::shared_ptr<CMIOExtensionDevice>> devices;
};

// The providers this process serves. startServiceWithProvider records one,
// stopServiceWithProvider removes it. Providers are held weakly: their owners
// keep them alive, and a provider that has gone is no longer served. Each
// start is told to the cross-process part (which publishes the providers to
// other processes), outside the registry's lock.
#pragma once

#include <mac/CMIOExtension.h>

#include <memory>
#include <mutex>
#include <vector>

namespace standin::framework {

class ServiceRegistry {
 public:
  static ServiceRegistry& shared();

  void add(const std::shared_ptr<mac::CMIOExtensionProvider>& provider);
  void remove(const std::shared_ptr<mac::CMIOExtensionProvider>& provider);
  // The most recently started provider still served, or null.
  std::shared_ptr<mac::CMIOExtensionProvider> current() const;
  std::vector<std::shared_ptr<mac::CMIOExtensionProvider>> all() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::weak_ptr<mac::CMIOExtensionProvider>> providers_;
};

}  // namespace standin::framework

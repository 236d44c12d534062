/*
 * Lists started providers in the order they were added, holding them weakly so that registration
 * doesn't extend their lives. Adding also announces the provider to the cross-process hooks, and
 * lookups skip providers that have died.
 */
#include "ServiceRegistry.h"

#include <algorithm>

#include "support/CrossProcessHooks.h"

namespace standin::framework {

ServiceRegistry& ServiceRegistry::shared() {
  static ServiceRegistry registry;
  return registry;
}

void ServiceRegistry::add(const std::shared_ptr<mac::CMIOExtensionProvider>& provider) {
  {
    std::lock_guard lock(mutex_);
    std::erase_if(providers_, [](const auto& weak) { return weak.expired(); });
    bool known =
        std::any_of(providers_.begin(), providers_.end(), [&](const auto& weak) { return weak.lock() == provider; });
    // A provider added again keeps its old place, so it doesn't become the current one by that.
    if (!known) {
      providers_.push_back(provider);
    }
  }
  // Called after the mutex is released, so the hook may use the registry. It runs for an already
  // known provider too.
  support::crossProcessHooks().providerStarted(provider);
}

void ServiceRegistry::remove(const std::shared_ptr<mac::CMIOExtensionProvider>& provider) {
  std::lock_guard lock(mutex_);
  std::erase_if(providers_, [&](const auto& weak) {
    auto live = weak.lock();
    return !live || live == provider;
  });
}

std::shared_ptr<mac::CMIOExtensionProvider> ServiceRegistry::current() const {
  std::lock_guard lock(mutex_);
  // Walks from the newest entry back: if the last one added has died, the one before it is
  // current.
  for (auto entry = providers_.rbegin(); entry != providers_.rend(); ++entry) {
    if (auto provider = entry->lock()) {
      return provider;
    }
  }
  return nullptr;
}

std::vector<std::shared_ptr<mac::CMIOExtensionProvider>> ServiceRegistry::all() const {
  std::vector<std::shared_ptr<mac::CMIOExtensionProvider>> live;
  std::lock_guard lock(mutex_);
  for (const auto& weak : providers_) {
    if (auto provider = weak.lock()) {
      live.push_back(std::move(provider));
    }
  }
  return live;
}

}  // namespace standin::framework

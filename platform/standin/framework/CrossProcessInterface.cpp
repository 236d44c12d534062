#include "CrossProcessInterface.h"

#include <atomic>

#include "StreamImpl.h"
#include "ProviderImpl.h"
#include "support/Fatal.h"

namespace standin::framework {
namespace {

// Constant-initialized: valid before any initializer of the library runs.
constinit std::atomic<const CrossProcessHooks*> installedHooks{nullptr};

}  // namespace

void installCrossProcessHooks(const CrossProcessHooks& hooks) {
  const CrossProcessHooks* none = nullptr;
  if (!installedHooks.compare_exchange_strong(none, &hooks, std::memory_order_acq_rel)) {
    support::fatal("the cross-process hooks were installed twice");
  }
}

const CrossProcessHooks& crossProcessHooks() {
  const CrossProcessHooks* hooks = installedHooks.load(std::memory_order_acquire);
  if (hooks == nullptr) {
    support::fatal("a cross-process hook was called before the library installed them");
  }
  return *hooks;
}

const std::shared_ptr<StreamCore>& streamCore(const mac::CMIOExtensionStream& stream) { return stream.impl().core; }

const dispatch_queue_t& providerCallbackQueue(const mac::CMIOExtensionProvider& provider) {
  return provider.impl().callbackQueue;
}

}  // namespace standin::framework

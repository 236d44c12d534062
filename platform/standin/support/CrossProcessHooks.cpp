/*
 * Holds the process-wide pointer to the hook table. The release on installing pairs with the
 * acquire on reading, so a thread that sees the pointer also sees the filled-in table.
 */
#include "CrossProcessHooks.h"

#include <atomic>

#include "Fatal.h"

namespace standin::support {
namespace {

// Constant-initialized: valid before any initializer of the library runs.
constinit std::atomic<const CrossProcessHooks*> installedHooks{nullptr};

}  // namespace

void installCrossProcessHooks(const CrossProcessHooks& hooks) {
  const CrossProcessHooks* none = nullptr;
  // Check and store are one step, so two racing installers cannot both succeed.
  if (!installedHooks.compare_exchange_strong(none, &hooks, std::memory_order_acq_rel)) {
    fatal("the cross-process hooks were installed twice");
  }
}

const CrossProcessHooks& crossProcessHooks() {
  const CrossProcessHooks* hooks = installedHooks.load(std::memory_order_acquire);
  if (hooks == nullptr) {
    fatal("a cross-process hook was called before the library installed them");
  }
  return *hooks;
}

}  // namespace standin::support

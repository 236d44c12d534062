#include "ZovaVavoRiveCameraBridge.h"

#include <iterator>

#include "activation/ActivationFunctions.h"
#include "addon/CallbackGuard.h"
#include "producer/ProducerFunctions.h"
#include "producer/ProducerRules.h"
#include "producer/SinkConnection.h"
#include "producer/ZovaVavoRiveWriterLock.h"
#include "status/StatusFunctions.h"

namespace kestro::bridge {

// One row per exported function, in export order.
// clang-format off
const ExportEntry kExportTable[] = {
    {"getStatus", Guarded<GetStatus>},
    {"install", Guarded<Install>},
    {"uninstall", Guarded<Uninstall>},
    {"prepare", Guarded<Prepare>},
    {"start", Guarded<Start>},
    {"pushFrame", Guarded<PushFrame>},
    {"stop", Guarded<Stop>},
    {"cleanup", Guarded<Cleanup>},
};
// clang-format on
const size_t kExportCount = std::size(kExportTable);

namespace {

// Loads whose shutdown hook has not run yet; guarded by gWriterMutex.
size_t gEnvironments = 0;

}  // namespace

napi_value Init(napi_env env, napi_value exports) {
  for (const ExportEntry& entry : kExportTable) {
    napi_value function = nullptr;
    if (napi_create_function(env, entry.name, NAPI_AUTO_LENGTH, entry.callback, nullptr, &function) == napi_ok) {
      napi_set_named_property(env, exports, entry.name, function);
    }
  }
  // Each load gets its own environment handle; as the hook's argument it keeps
  // a second load into the same JavaScript environment from registering the
  // same (hook, argument) pair twice, which the host aborts on.
  if (napi_add_env_cleanup_hook(env, Finalize, env) == napi_ok) {
    const ZovaVavoRiveWriterLock guard(ZovaVavoRiveWriterLock::Brief);
    ++gEnvironments;
  }
  return exports;
}

void Finalize(void* environment) {
  ZovaVavoRiveWriterLock guard(ZovaVavoRiveWriterLock::Brief);
  if (gEnvironments > 0) {
    --gEnvironments;
  }
  // A worker that only loaded the addon leaves the main thread's stream
  // running, and costs it no frame.
  if (ShutdownClosesSink(environment, gSinkOwner, gEnvironments)) {
    guard.mayWaitOnPlatform();
    CloseSinkLocked();
  }
}

}  // namespace kestro::bridge

extern "C" {

NAPI_MODULE_EXPORT int32_t node_api_module_get_api_version_v1(void) { return NAPI_VERSION; }

NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  return kestro::bridge::Init(env, exports);
}
}

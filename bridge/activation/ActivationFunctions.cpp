#include "activation/ActivationFunctions.h"

#include <mac/NSBundle.h>
#include <dispatch/dispatch.h>

#include <optional>
#include <string>

#include "activation/ActivationRequests.h"
#include "activation/ActivationRules.h"
#include "addon/Values.h"
#include "producer/SinkConnection.h"
#include "producer/ZovaVavoRiveWriterLock.h"

namespace kestro::bridge {
namespace {

napi_value RequestActivationChange(napi_env env, bool deactivating) {
  napi_value result = nullptr;
  napi_create_object(env, &result);
  const std::string bundlePath = mac::NSBundle::mainBundle()->bundlePath();
  if (const std::optional<ActivationState> refused = ApplicationLocationError(bundlePath, deactivating)) {
    SetActivationState(refused->word, refused->message);
    Set(env, result, "ok", Bool(env, false));
    Set(env, result, "error", String(env, refused->message.c_str()));
    return result;
  }
  if (deactivating) {
    // The producer lets go of the camera before the extension is asked to go.
    const ZovaVavoRiveWriterLock guard(ZovaVavoRiveWriterLock::MayWaitOnPlatform);
    CloseSinkLocked();
  }
  dispatch_async(dispatch_get_main_queue(), [deactivating] { SubmitExtensionRequest(deactivating); });
  Set(env, result, "ok", Bool(env, true));
  return result;
}

}  // namespace

napi_value Install(napi_env env, napi_callback_info /*info*/) { return RequestActivationChange(env, false); }

napi_value Uninstall(napi_env env, napi_callback_info /*info*/) { return RequestActivationChange(env, true); }

}  // namespace kestro::bridge

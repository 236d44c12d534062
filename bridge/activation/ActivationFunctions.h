// install and uninstall: the addon's activation functions. Each returns at
// once { ok: true } once it has handed the request to the main dispatch
// queue, or { ok: false, error } when the application is not under
// "/Applications/". Neither throws; the outcome is read through getStatus.
#pragma once

#include <node_api.h>

namespace kestro::bridge {

napi_value Install(napi_env env, napi_callback_info info);
// Closes the producer's sink connection before handing over the deactivation.
napi_value Uninstall(napi_env env, napi_callback_info info);

}  // namespace kestro::bridge

// The five producer functions of the addon: prepare, start, pushFrame, stop,
// cleanup. Each reads and checks its arguments first, then holds
// gWriterMutex for the rest of its body.
#pragma once

#include <node_api.h>

namespace kestro::bridge {

// The configuration check of prepare and start: true, or throws and returns false.
bool ValidateConfig(napi_env env, napi_value config);

napi_value Prepare(napi_env env, napi_callback_info info);
napi_value Start(napi_env env, napi_callback_info info);
napi_value PushFrame(napi_env env, napi_callback_info info);
napi_value Stop(napi_env env, napi_callback_info info);
napi_value Cleanup(napi_env env, napi_callback_info info);

}  // namespace kestro::bridge

// Making JavaScript values and reading properties of the objects JavaScript
// passes in. Only OneObjectArgument throws; the readers report failure by
// returning false, leave their output untouched and leave no exception pending.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <string>

namespace kestro::bridge {

napi_value Undefined(napi_env env);
napi_value Bool(napi_env env, bool value);
napi_value String(napi_env env, const char* text);
void Set(napi_env env, napi_value object, const char* name, napi_value value);
void SetNumber(napi_env env, napi_value object, const char* name, double value);

// Present (own or inherited) and readable.
bool GetNamed(napi_env env, napi_value object, const char* name, napi_value* value);
bool GetUint32(napi_env env, napi_value object, const char* name, uint32_t* value);
bool GetDouble(napi_env env, napi_value object, const char* name, double* value);
bool GetString(napi_env env, napi_value object, const char* name, std::string* value);

// Exactly one argument, an object (arrays included); otherwise throws the
// TypeError "Expected one configuration object." and returns false.
bool OneObjectArgument(napi_env env, napi_callback_info info, napi_value* value);

}  // namespace kestro::bridge

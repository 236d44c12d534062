#include "addon/Values.h"

#include <vector>

namespace kestro::bridge {
namespace {

// A getter or Proxy trap that threw leaves its exception pending; the caller
// reports its own, specified error instead.
bool ClearPendingException(napi_env env) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value ignored = nullptr;
    napi_get_and_clear_last_exception(env, &ignored);
  }
  return false;
}

}  // namespace

napi_value Undefined(napi_env env) {
  napi_value value = nullptr;
  napi_get_undefined(env, &value);
  return value;
}

napi_value Bool(napi_env env, bool flag) {
  napi_value value = nullptr;
  napi_get_boolean(env, flag, &value);
  return value;
}

napi_value String(napi_env env, const char* text) {
  napi_value value = nullptr;
  napi_create_string_utf8(env, text, NAPI_AUTO_LENGTH, &value);
  return value;
}

void Set(napi_env env, napi_value object, const char* name, napi_value value) {
  napi_set_named_property(env, object, name, value);
}

void SetNumber(napi_env env, napi_value object, const char* name, double number) {
  napi_value value = nullptr;
  napi_create_double(env, number, &value);
  Set(env, object, name, value);
}

bool GetNamed(napi_env env, napi_value object, const char* name, napi_value* value) {
  bool present = false;
  if (napi_has_named_property(env, object, name, &present) != napi_ok) {
    return ClearPendingException(env);
  }
  if (!present) {
    return false;
  }
  napi_value read = nullptr;
  if (napi_get_named_property(env, object, name, &read) != napi_ok) {
    return ClearPendingException(env);
  }
  *value = read;
  return true;
}

bool GetUint32(napi_env env, napi_value object, const char* name, uint32_t* value) {
  napi_value read = nullptr;
  if (!GetNamed(env, object, name, &read)) {
    return false;
  }
  uint32_t converted = 0;
  if (napi_get_value_uint32(env, read, &converted) != napi_ok) {
    return ClearPendingException(env);
  }
  *value = converted;
  return true;
}

bool GetDouble(napi_env env, napi_value object, const char* name, double* value) {
  napi_value read = nullptr;
  if (!GetNamed(env, object, name, &read)) {
    return false;
  }
  double converted = 0;
  if (napi_get_value_double(env, read, &converted) != napi_ok) {
    return ClearPendingException(env);
  }
  *value = converted;
  return true;
}

bool GetString(napi_env env, napi_value object, const char* name, std::string* value) {
  napi_value read = nullptr;
  if (!GetNamed(env, object, name, &read)) {
    return false;
  }
  size_t length = 0;
  if (napi_get_value_string_utf8(env, read, nullptr, 0, &length) != napi_ok) {
    return ClearPendingException(env);
  }
  std::vector<char> buffer(length + 1, '\0');
  size_t copied = 0;
  if (napi_get_value_string_utf8(env, read, buffer.data(), buffer.size(), &copied) != napi_ok) {
    return ClearPendingException(env);
  }
  value->assign(buffer.data(), copied);
  return true;
}

bool OneObjectArgument(napi_env env, napi_callback_info info, napi_value* value) {
  size_t count = 1;
  napi_value argument = nullptr;
  napi_valuetype type = napi_undefined;
  if (napi_get_cb_info(env, info, &count, &argument, nullptr, nullptr) != napi_ok || count != 1 ||
      napi_typeof(env, argument, &type) != napi_ok || type != napi_object) {
    napi_throw_type_error(env, nullptr, "Expected one configuration object.");
    return false;
  }
  *value = argument;
  return true;
}

}  // namespace kestro::bridge

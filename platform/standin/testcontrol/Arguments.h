// Argument reading for the test-control functions: a wrong argument throws a
// TypeError naming it (this is a test tool; it fails loudly).
#pragma once

#include <node_api.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace testcontrol {

// Thrown to leave a callback after a JavaScript exception has been set.
struct Thrown {};

class Arguments {
 public:
  Arguments(napi_env env, napi_callback_info info);

  size_t count() const { return values_.size(); }
  napi_value at(size_t index) const;
  bool present(size_t index) const;
  bool isNull(size_t index) const;
  uint32_t uint32(size_t index, const char* what) const;
  int32_t int32(size_t index, const char* what) const;
  int64_t int64(size_t index, const char* what) const;
  double number(size_t index, const char* what) const;
  bool boolean(size_t index, const char* what) const;
  std::string string(size_t index, const char* what) const;
  // Data and length of an ArrayBuffer, typed array or Buffer.
  std::pair<uint8_t*, size_t> bytes(size_t index, const char* what) const;
  // A named property of an object argument, when present and not undefined.
  std::optional<napi_value> property(size_t index, const char* name) const;

  napi_env env() const { return env_; }

 private:
  napi_env env_;
  std::vector<napi_value> values_;
};

[[noreturn]] void throwType(napi_env env, const std::string& message);
void check(napi_env env, napi_status status, const char* what);

napi_value undefinedValue(napi_env env);
napi_value booleanValue(napi_env env, bool value);
napi_value numberValue(napi_env env, double value);
napi_value stringValue(napi_env env, const std::string& value);
napi_value objectValue(napi_env env);
void setProperty(napi_env env, napi_value object, const char* name, napi_value value);

int32_t toInt32(napi_env env, napi_value value, const char* what);
uint32_t toUint32(napi_env env, napi_value value, const char* what);
bool toBoolean(napi_env env, napi_value value, const char* what);

// Runs a callback body, turning Thrown into a return without a value.
template <typename Body>
napi_value guard(napi_env env, Body&& body) {
  try {
    return body();
  } catch (const Thrown&) {
    return nullptr;
  } catch (const std::exception& error) {
    napi_throw_error(env, nullptr, error.what());
    return nullptr;
  }
}

}  // namespace testcontrol

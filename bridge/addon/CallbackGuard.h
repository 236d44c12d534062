// Keeps C++ exceptions from crossing into the JavaScript host, where they
// would end the process: an allocation failure or any other exception inside
// an exported function becomes a thrown JavaScript Error. Scoped owners have
// released the lock and every platform object by the time it is caught.
#pragma once

#include <node_api.h>

#include <new>

#include "addon/Messages.h"

namespace kestro::bridge {

inline void ThrowUnexpected(napi_env env, const char* suffix) noexcept {
  // Preallocated text: building a message may itself fail for want of memory.
  static const char* const kFallback = "Kestro Camera failed unexpectedly.";
  try {
    napi_throw_error(env, nullptr, CameraMessage(suffix).c_str());
  } catch (...) {
    napi_throw_error(env, nullptr, kFallback);
  }
}

template <napi_value (*Callback)(napi_env, napi_callback_info)>
napi_value Guarded(napi_env env, napi_callback_info info) noexcept {
  try {
    return Callback(env, info);
  } catch (const std::bad_alloc&) {
    ThrowUnexpected(env, " ran out of memory.");
  } catch (...) {
    ThrowUnexpected(env, " failed unexpectedly.");
  }
  return nullptr;
}

}  // namespace kestro::bridge

// The addon as the JavaScript host sees it: the export table, registration
// and the environment cleanup hook that closes the sink connection.
#pragma once

#include <node_api.h>

#include <cstddef>

namespace kestro::bridge {

struct ExportEntry {
  const char* name;
  napi_callback callback;
};

// The exported functions, in export order.
extern const ExportEntry kExportTable[];
extern const size_t kExportCount;

// Sets one function per table row on the exports object and registers
// Finalize for the environment; returns the same exports object.
napi_value Init(napi_env env, napi_value exports);
// An environment shuts down (the argument is its handle, as registered):
// closes the sink connection when that environment opened it or was the last
// one to have loaded the addon.
void Finalize(void* environment);

}  // namespace kestro::bridge

extern "C" {
NAPI_MODULE_EXPORT int32_t node_api_module_get_api_version_v1(void);
NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports);
}

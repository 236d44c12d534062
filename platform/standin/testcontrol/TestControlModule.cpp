// Registration of KestroTestControl.node.
#include <node_api.h>

#include "Arguments.h"
#include "Functions.h"

namespace testcontrol {
namespace {

napi_value init(napi_env env, napi_value exports) {
  // All groups land on the same exports object, so names must be unique across them; a repeated
  // name would replace the earlier function.
  for (FunctionGroup group : {deviceFunctions(), consumerFunctions(), platformFunctions(), systemExtensionFunctions(),
                              captureDeviceFunctions(), foundationFunctions(), mainQueueFunctions()}) {
    for (size_t index = 0; index < group.count; ++index) {
      const Function& function = group.functions[index];
      napi_value value = nullptr;
      // NAPI_AUTO_LENGTH makes Node-API measure the name, which must therefore be zero-terminated.
      napi_create_function(env, function.name, NAPI_AUTO_LENGTH, function.callback, nullptr, &value);
      napi_set_named_property(env, exports, function.name, value);
    }
  }
  return exports;
}

}  // namespace
}  // namespace testcontrol

extern "C" {
// Node looks up this function and the next by their exact names, hence the C linkage.
NAPI_MODULE_EXPORT int32_t node_api_module_get_api_version_v1(void) { return NAPI_VERSION; }
NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  return testcontrol::init(env, exports);
}
}

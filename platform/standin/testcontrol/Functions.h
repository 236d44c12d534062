// The test-control functions, grouped by what they control; the module
// exports each group's table.
#pragma once

#include <node_api.h>

#include <cstddef>

namespace testcontrol {

struct Function {
  const char* name;
  napi_callback callback;
};

struct FunctionGroup {
  const Function* functions;
  size_t count;
};

// Devices, streams and property scripts of the simulated system.
FunctionGroup deviceFunctions();
// The stream consumers and the samples they took.
FunctionGroup consumerFunctions();
// Faults, live objects, the row-pitch knob, the clock, and a plain memcpy.
FunctionGroup platformFunctions();
// Scripted system-extension requests and their record.
FunctionGroup systemExtensionFunctions();
// Capture devices and discovery faults.
FunctionGroup captureDeviceFunctions();
// The main bundle's path and the operating-system version.
FunctionGroup foundationFunctions();
// Holding and stepping the main dispatch queue.
FunctionGroup mainQueueFunctions();

}  // namespace testcontrol

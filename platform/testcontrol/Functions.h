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

}  // namespace testcontrol

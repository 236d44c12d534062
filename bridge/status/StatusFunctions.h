// getStatus: a promise of the camera's status. The discovery runs as
// Node-API asynchronous work on a worker thread; the promise is settled on
// the JavaScript thread.
#pragma once

#include <node_api.h>

#include "status/StatusRules.h"

namespace kestro::bridge {

// One query, from GetStatus to the end of CompleteStatus.
struct StatusWork {
  napi_env env = nullptr;
  napi_deferred deferred = nullptr;
  napi_async_work work = nullptr;
  StatusRecord record;
  // False when discovery failed without a text of its own.
  bool discovered = true;
};

napi_value GetStatus(napi_env env, napi_callback_info info);
// Worker thread: touches no JavaScript value.
void ExecuteStatus(napi_env env, void* data);
// JavaScript thread: settles the promise, deletes the work, frees the record.
void CompleteStatus(napi_env env, napi_status status, void* data);

}  // namespace kestro::bridge

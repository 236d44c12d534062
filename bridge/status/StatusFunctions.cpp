#include "status/StatusFunctions.h"

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "addon/Messages.h"
#include "addon/Values.h"
#include "status/StatusDiscovery.h"

namespace kestro::bridge {
namespace {

napi_value ThrowError(napi_env env, const char* suffix) {
  napi_throw_error(env, nullptr, CameraMessage(suffix).c_str());
  return nullptr;
}

void Reject(napi_env env, napi_deferred deferred, const char* message) {
  napi_value error = nullptr;
  napi_create_error(env, nullptr, String(env, message), &error);
  napi_reject_deferred(env, deferred, error);
}

napi_value StatusObject(napi_env env, const StatusRecord& record) {
  napi_value object = nullptr;
  napi_create_object(env, &object);
  for (const StatusProperty& property : StatusProperties(record)) {
    const std::string key(property.key);
    std::visit(
        [&](const auto& value) {
          using Value = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Value, bool>) {
            Set(env, object, key.c_str(), Bool(env, value));
          } else if constexpr (std::is_same_v<Value, double>) {
            SetNumber(env, object, key.c_str(), value);
          } else {
            Set(env, object, key.c_str(), String(env, value.c_str()));
          }
        },
        property.value);
  }
  return object;
}

}  // namespace

napi_value GetStatus(napi_env env, napi_callback_info /*info*/) {
  auto query = std::make_unique<StatusWork>();
  query->env = env;
  napi_value promise = nullptr;
  if (napi_create_promise(env, &query->deferred, &promise) != napi_ok) {
    return ThrowError(env, " status discovery could not start.");
  }
  napi_value resourceName = String(env, (DesktopProductName() + "CameraStatus").c_str());
  if (napi_create_async_work(env, nullptr, resourceName, ExecuteStatus, CompleteStatus, query.get(), &query->work) !=
      napi_ok) {
    return ThrowError(env, " status discovery could not start.");
  }
  if (napi_queue_async_work(env, query->work) != napi_ok) {
    napi_delete_async_work(env, query->work);
    return ThrowError(env, " status discovery could not be queued.");
  }
  (void)query.release();  // the work's until CompleteStatus
  return promise;
}

void ExecuteStatus(napi_env /*env*/, void* data) {
  auto* query = static_cast<StatusWork*>(data);
  query->discovered = DiscoverStatus(query->record);
}

void CompleteStatus(napi_env env, napi_status status, void* data) {
  std::unique_ptr<StatusWork> query(static_cast<StatusWork*>(data));
  try {
    if (const std::optional<std::string> rejection =
            StatusRejection(status == napi_ok && query->discovered, query->record)) {
      Reject(env, query->deferred, rejection->c_str());
    } else {
      napi_resolve_deferred(env, query->deferred, StatusObject(env, query->record));
    }
  } catch (...) {
    // Out of memory while building the answer: the promise still settles.
    Reject(env, query->deferred, "Kestro Camera status discovery failed.");
  }
  napi_delete_async_work(env, query->work);
}

}  // namespace kestro::bridge

// Runs a call on a framework queue from the calling thread and returns its answer.
#pragma once

#include <dispatch/dispatch.h>

#include <optional>
#include <type_traits>
#include <utility>

namespace standin::framework {

template <typename Function>
auto runOnQueue(const dispatch_queue_t& queue, Function&& function) {
  using Result = std::invoke_result_t<Function&>;
  if constexpr (std::is_void_v<Result>) {
    dispatch_sync(queue, [&] { function(); });
  } else {
    std::optional<Result> result;
    dispatch_sync(queue, [&] { result.emplace(function()); });
    return std::move(*result);
  }
}

}  // namespace standin::framework

// The main dispatch queue: hold it, step it, release it.
#include <StandIn/MainQueue.h>

#include <iterator>

#include "Arguments.h"
#include "Functions.h"

namespace testcontrol {
namespace {

namespace mq = standin::mainqueue;

napi_value holdMainQueue(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] {
    mq::hold();
    return undefinedValue(env);
  });
}

napi_value releaseMainQueue(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] {
    mq::release();
    return undefinedValue(env);
  });
}

napi_value mainQueuePending(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] { return numberValue(env, static_cast<double>(mq::pending())); });
}

// Runs the oldest pending block on the JavaScript thread, as the main queue.
napi_value runOneOnMainQueue(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] { return booleanValue(env, mq::runOne()); });
}

// Runs pending blocks, and those they enqueue, until none are left; how many ran.
napi_value runAllOnMainQueue(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] { return numberValue(env, static_cast<double>(mq::runAll())); });
}

const Function kFunctions[] = {
    {"holdMainQueue", holdMainQueue},         {"releaseMainQueue", releaseMainQueue},
    {"mainQueuePending", mainQueuePending},   {"runOneOnMainQueue", runOneOnMainQueue},
    {"runAllOnMainQueue", runAllOnMainQueue},
};

}  // namespace

FunctionGroup mainQueueFunctions() { return {kFunctions, std::size(kFunctions)}; }

}  // namespace testcontrol

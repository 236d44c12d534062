// Devices, streams and property scripts.
#include <StandIn/SimulatedSystem.h>

#include <iterator>

#include "Arguments.h"
#include "Functions.h"

namespace testcontrol {
namespace {

namespace hw = standin::hardware;

// Four characters packed first-most-significant; "", null or undefined means any scope.
uint32_t fourCharCode(const Arguments& args, size_t index, const char* what) {
  // Null has to be caught before the string is read, since args.string would refuse it with a
  // TypeError.
  if (!args.present(index) || args.isNull(index)) {
    return hw::anyScope;
  }
  const std::string code = args.string(index, what);
  if (code.empty()) {
    return hw::anyScope;
  }
  // The size is in UTF-8 bytes, so four characters pass only if they are ASCII: "abcé" has 5 bytes
  // and is refused.
  if (code.size() != 4) {
    throwType(args.env(), std::string(what) + " must be four characters");
  }
  // "glob" becomes 0x676C6F62. Going through unsigned char keeps a byte of 0x80 or more from being
  // sign-extended over the characters above it.
  return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

// The scope is mandatory and matched exactly; a missing argument, a non-string or another spelling
// throws. No return follows the last line because throwType never returns.
hw::StreamScope scopeOf(const Arguments& args, size_t index) {
  const std::string scope = args.string(index, "scope");
  if (scope == "output") {
    return hw::StreamScope::Output;
  }
  if (scope == "input") {
    return hw::StreamScope::Input;
  }
  if (scope == "both") {
    return hw::StreamScope::Both;
  }
  throwType(args.env(), "scope must be 'output', 'input' or 'both'");
}

napi_value addDevice(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    return numberValue(env, hw::addDevice(args.string(0, "uniqueID"), args.string(1, "name")));
  });
}

napi_value removeDevice(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    return booleanValue(env, hw::removeDevice(args.uint32(0, "device")));
  });
}

napi_value addStream(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    hw::StreamOptions options;
    // The fourth argument may be left out, and the capacity then keeps the default from
    // StreamOptions.
    if (auto capacity = args.property(3, "queueCapacity")) {
      options.queueCapacity = toInt32(env, *capacity, "queueCapacity");
    }
    return numberValue(env, hw::addStream(args.uint32(0, "device"), args.string(1, "name"), scopeOf(args, 2), options));
  });
}

// scriptProperty(object, selector, scope, {sizeStatus, size, dataStatus, bytesUsed, nullReference})
napi_value scriptProperty(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    hw::PropertyScript script;
    // Each field is overwritten only when its property is given; the others keep the defaults of
    // PropertyScript. With no fourth argument all five lookups come back empty. A property set to
    // null is not skipped but fails its conversion.
    if (auto value = args.property(3, "sizeStatus")) {
      script.sizeStatus = toInt32(env, *value, "sizeStatus");
    }
    if (auto value = args.property(3, "size")) {
      script.size = toUint32(env, *value, "size");
    }
    if (auto value = args.property(3, "dataStatus")) {
      script.dataStatus = toInt32(env, *value, "dataStatus");
    }
    if (auto value = args.property(3, "bytesUsed")) {
      script.bytesUsed = toUint32(env, *value, "bytesUsed");
    }
    if (auto value = args.property(3, "nullReference")) {
      script.nullReference = toBoolean(env, *value, "nullReference");
    }
    const uint32_t selector = fourCharCode(args, 1, "selector");
    // fourCharCode answers a missing, null or empty argument with anyScope. That is a fair answer
    // for a scope but not for a selector, so it is turned into an error here.
    if (selector == hw::anyScope) {
      throwType(env, "selector must be four characters");
    }
    // Everything is converted before the call, so a wrong argument throws with no part of the
    // script installed.
    hw::scriptProperty(args.uint32(0, "object"), selector, fourCharCode(args, 2, "scope"), script);
    return undefinedValue(env);
  });
}

const Function kFunctions[] = {
    {"addDevice", addDevice},
    {"removeDevice", removeDevice},
    {"addStream", addStream},
    {"scriptProperty", scriptProperty},
};

}  // namespace

FunctionGroup deviceFunctions() { return {kFunctions, std::size(kFunctions)}; }

}  // namespace testcontrol

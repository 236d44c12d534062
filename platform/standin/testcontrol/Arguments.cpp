/*
 * Reads the arguments of a Node-API callback and builds the values it returns. The constructor
 * collects the argument handles once, and the typed getters convert them on request. A failed
 * check sets a JavaScript exception and throws Thrown, which unwinds to guard, where the callback
 * returns and the pending exception reaches the script. Callers therefore belong inside guard, and
 * an Arguments object must not outlive its callback, since the handles it stores do not.
 */
#include "Arguments.h"

#include <exception>

namespace testcontrol {

void throwType(napi_env env, const std::string& message) {
  // The JavaScript exception must be set before the throw, because guard turns Thrown into a bare
  // return and raises nothing itself.
  napi_throw_type_error(env, nullptr, message.c_str());
  throw Thrown{};
}

void check(napi_env env, napi_status status, const char* what) {
  if (status != napi_ok) {
    // The failed call may have left an exception pending, for example from a getter that threw
    // while property was reading it. That one is kept, and the general message is used when there
    // is none.
    bool pending = false;
    napi_is_exception_pending(env, &pending);
    if (!pending) {
      napi_throw_error(env, nullptr, (std::string("test control: ") + what + " failed").c_str());
    }
    throw Thrown{};
  }
}

Arguments::Arguments(napi_env env, napi_callback_info info) : env_(env) {
  size_t count = 0;
  // With no array given, this call just reports how many arguments were passed; the second call
  // fills the vector sized from it.
  check(env, napi_get_cb_info(env, info, &count, nullptr, nullptr, nullptr), "reading arguments");
  values_.resize(count);
  if (count != 0) {
    check(env, napi_get_cb_info(env, info, &count, values_.data(), nullptr, nullptr), "reading arguments");
  }
}

napi_value Arguments::at(size_t index) const {
  if (index >= values_.size()) {
    // Indexes start at 0 but the message counts from 1, so at(0) in a call without arguments
    // reports "missing argument 1".
    throwType(env_, "missing argument " + std::to_string(index + 1));
  }
  return values_[index];
}

bool Arguments::present(size_t index) const {
  if (index >= values_.size()) {
    return false;
  }
  napi_valuetype type = napi_undefined;
  napi_typeof(env_, values_[index], &type);
  // An argument left out and one passed as undefined are treated alike. Null counts as present, so
  // callers that accept null ask isNull as well.
  return type != napi_undefined;
}

bool Arguments::isNull(size_t index) const {
  if (index >= values_.size()) {
    return false;
  }
  napi_valuetype type = napi_undefined;
  napi_typeof(env_, values_[index], &type);
  return type == napi_null;
}

int32_t toInt32(napi_env env, napi_value value, const char* what) {
  napi_valuetype type = napi_undefined;
  napi_typeof(env, value, &type);
  if (type != napi_number) {
    throwType(env, std::string(what) + " must be a number");
  }
  int32_t result = 0;
  // Past the type check Node-API does not reject by range: a fraction is cut off, NaN and
  // infinities give 0, and larger values keep their low 32 bits, so 4294967297 arrives as 1.
  check(env, napi_get_value_int32(env, value, &result), what);
  return result;
}

uint32_t toUint32(napi_env env, napi_value value, const char* what) {
  napi_valuetype type = napi_undefined;
  napi_typeof(env, value, &type);
  if (type != napi_number) {
    throwType(env, std::string(what) + " must be a number");
  }
  uint32_t result = 0;
  // A negative number wraps instead of failing: -1 arrives as 4294967295.
  check(env, napi_get_value_uint32(env, value, &result), what);
  return result;
}

bool toBoolean(napi_env env, napi_value value, const char* what) {
  bool result = false;
  // Node-API does not convert here, so truthy values such as 1 are refused with the TypeError.
  if (napi_get_value_bool(env, value, &result) != napi_ok) {
    throwType(env, std::string(what) + " must be a boolean");
  }
  return result;
}

uint32_t Arguments::uint32(size_t index, const char* what) const { return toUint32(env_, at(index), what); }

int32_t Arguments::int32(size_t index, const char* what) const { return toInt32(env_, at(index), what); }

int64_t Arguments::int64(size_t index, const char* what) const {
  napi_value value = at(index);
  napi_valuetype type = napi_undefined;
  napi_typeof(env_, value, &type);
  // BigInt is accepted because a JavaScript number holds integers exactly only up to 2^53, less
  // than an int64_t can carry.
  if (type == napi_bigint) {
    int64_t result = 0;
    bool lossless = false;
    check(env_, napi_get_value_bigint_int64(env_, value, &result, &lossless), what);
    return result;
  }
  if (type != napi_number) {
    throwType(env_, std::string(what) + " must be a number or a BigInt");
  }
  int64_t result = 0;
  // Fractions are cut toward zero and NaN gives 0, so 2.9 is read as 2.
  check(env_, napi_get_value_int64(env_, value, &result), what);
  return result;
}

double Arguments::number(size_t index, const char* what) const {
  double result = 0;
  if (napi_get_value_double(env_, at(index), &result) != napi_ok) {
    throwType(env_, std::string(what) + " must be a number");
  }
  return result;
}

bool Arguments::boolean(size_t index, const char* what) const { return toBoolean(env_, at(index), what); }

std::string Arguments::string(size_t index, const char* what) const {
  napi_value value = at(index);
  size_t length = 0;
  // A null buffer asks for the length in UTF-8 bytes, without the terminator; a failing status
  // here doubles as the type check.
  if (napi_get_value_string_utf8(env_, value, nullptr, 0, &length) != napi_ok) {
    throwType(env_, std::string(what) + " must be a string");
  }
  // One byte more than the text, because Node-API writes a terminator and would otherwise cut the
  // last character. For "abc" the length is 3, the buffer 4 and copied 3, and the resize drops the
  // terminator again.
  std::string result(length + 1, '\0');
  size_t copied = 0;
  check(env_, napi_get_value_string_utf8(env_, value, result.data(), result.size(), &copied), what);
  result.resize(copied);
  return result;
}

std::pair<uint8_t*, size_t> Arguments::bytes(size_t index, const char* what) const {
  napi_value value = at(index);
  bool isArrayBuffer = false;
  napi_is_arraybuffer(env_, value, &isArrayBuffer);
  void* data = nullptr;
  size_t length = 0;
  if (isArrayBuffer) {
    // The pointer leads into memory owned by the JavaScript buffer; nothing is copied, so it must
    // not be used after that buffer is gone.
    check(env_, napi_get_arraybuffer_info(env_, value, &data, &length), what);
    return {static_cast<uint8_t*>(data), length};
  }
  bool isTypedArray = false;
  napi_is_typedarray(env_, value, &isTypedArray);
  if (isTypedArray) {
    napi_typedarray_type type = napi_uint8_array;
    size_t elements = 0;
    napi_value buffer = nullptr;
    size_t offset = 0;
    check(env_, napi_get_typedarray_info(env_, value, &type, &elements, &data, &buffer, &offset), what);
    // The info call counts elements, not bytes, so the size is read from the object: a Uint16Array
    // of 4 elements has a byteLength of 8. The data pointer already includes the view's offset
    // into its buffer.
    napi_value lengthValue = nullptr;
    check(env_, napi_get_named_property(env_, value, "byteLength", &lengthValue), what);
    uint32_t byteLength = 0;
    check(env_, napi_get_value_uint32(env_, lengthValue, &byteLength), what);
    return {static_cast<uint8_t*>(data), byteLength};
  }
  throwType(env_, std::string(what) + " must be an ArrayBuffer or a typed array");
}

std::optional<napi_value> Arguments::property(size_t index, const char* name) const {
  if (!present(index)) {
    return std::nullopt;
  }
  napi_value object = at(index);
  napi_valuetype type = napi_undefined;
  napi_typeof(env_, object, &type);
  // Null has a type of its own in Node-API and is refused here, whereas a missing or undefined
  // argument has already returned nullopt above.
  if (type != napi_object) {
    throwType(env_, "argument " + std::to_string(index + 1) + " must be an object");
  }
  napi_value value = nullptr;
  check(env_, napi_get_named_property(env_, object, name, &value), name);
  napi_typeof(env_, value, &type);
  // A property that is null is handed back as a value, so the caller's conversion decides about
  // it.
  if (type == napi_undefined) {
    return std::nullopt;
  }
  return value;
}

napi_value undefinedValue(napi_env env) {
  napi_value value = nullptr;
  napi_get_undefined(env, &value);
  return value;
}

napi_value booleanValue(napi_env env, bool flag) {
  napi_value value = nullptr;
  napi_get_boolean(env, flag, &value);
  return value;
}

napi_value numberValue(napi_env env, double number) {
  napi_value value = nullptr;
  napi_create_double(env, number, &value);
  return value;
}

napi_value stringValue(napi_env env, const std::string& text) {
  napi_value value = nullptr;
  // The length is passed explicitly, so text containing null bytes is not cut short.
  napi_create_string_utf8(env, text.data(), text.size(), &value);
  return value;
}

napi_value objectValue(napi_env env) {
  napi_value value = nullptr;
  check(env, napi_create_object(env, &value), "creating an object");
  return value;
}

void setProperty(napi_env env, napi_value object, const char* name, napi_value value) {
  check(env, napi_set_named_property(env, object, name, value), name);
}

}  // namespace testcontrol

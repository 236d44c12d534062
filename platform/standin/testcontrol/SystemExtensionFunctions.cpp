// The SystemExtensions stand-in: what each submitted request reports, and
// the record of the submitted requests and the delegates' answers.
#include <StandIn/SystemExtensionsControl.h>

#include <iterator>

#include "Arguments.h"
#include "Functions.h"

namespace testcontrol {
namespace {

namespace se = standin::systemextensions;

// Absence has two forms here, an empty optional and a JavaScript null, and both give nullopt. An
// empty string is a present value and comes back as such. Any value that is neither null nor a
// string is a type error named after what.
std::optional<std::string> optionalString(napi_env env, std::optional<napi_value> value, const char* what) {
  if (!value) {
    return std::nullopt;
  }
  napi_valuetype type = napi_undefined;
  napi_typeof(env, *value, &type);
  if (type == napi_null) {
    return std::nullopt;
  }
  size_t length = 0;
  // With a null buffer this call reports only the length in bytes, without the terminator. It also
  // serves as the type check, since it fails for a value that is not a string.
  if (napi_get_value_string_utf8(env, *value, nullptr, 0, &length) != napi_ok) {
    throwType(env, std::string(what) + " must be a string or null");
  }
  // Node-API writes a terminating zero, so the buffer needs one byte more than the text. For
  // "1.10" the length is 4, the buffer holds 5 bytes, and the resize below cuts it back to 4.
  std::string text(length + 1, '\0');
  check(env, napi_get_value_string_utf8(env, *value, text.data(), text.size(), &length), what);
  text.resize(length);
  return text;
}

// A property of a step object; absent when missing or undefined.
std::optional<napi_value> field(napi_env env, napi_value object, const char* name) {
  napi_value value = nullptr;
  // Reading a missing property yields undefined rather than an error, so the test below covers
  // both a missing and an undefined property. A null is returned as a value, and the caller
  // decides what it means.
  check(env, napi_get_named_property(env, object, name, &value), name);
  napi_valuetype type = napi_undefined;
  napi_typeof(env, value, &type);
  if (type == napi_undefined) {
    return std::nullopt;
  }
  return value;
}

// {step: 'replacement', installedVersion?, bundledVersion?} | {step: 'approval'}
// | {step: 'finish', result = 0} | {step: 'fail', description?, code = 1};
// a version or description that is null or left out is absent.
se::Step stepOf(napi_env env, napi_value object) {
  // A missing or null step becomes an empty name, which matches none of the branches and ends at
  // the type error below.
  const std::string name = optionalString(env, field(env, object, "step"), "step").value_or("");
  if (name == "replacement") {
    return se::replacement(optionalString(env, field(env, object, "installedVersion"), "installedVersion"),
                           optionalString(env, field(env, object, "bundledVersion"), "bundledVersion"));
  }
  if (name == "approval") {
    return se::needsApproval();
  }
  if (name == "finish") {
    const std::optional<napi_value> result = field(env, object, "result");
    // The number is not compared with the named results, so a script can also ask for values that
    // the enum has no name for.
    return se::finish(static_cast<mac::OSSystemExtensionRequestResult>(result ? toInt32(env, *result, "result") : 0));
  }
  if (name == "fail") {
    const std::optional<napi_value> code = field(env, object, "code");
    // Both arms are built as NSInteger so that the conditional has one type. Without a code the
    // request fails with OSSystemExtensionErrorUnknown.
    return se::fail(
        optionalString(env, field(env, object, "description"), "description"),
        code ? mac::NSInteger{toInt32(env, *code, "code")} : mac::NSInteger{mac::OSSystemExtensionErrorUnknown});
  }
  // No return follows, so this function relies on throwType not coming back.
  throwType(env, "step must be 'replacement', 'approval', 'finish' or 'fail'");
}

std::vector<se::Step> stepsOf(const Arguments& args, size_t index) {
  napi_env env = args.env();
  napi_value array = args.at(index);
  // Starts as false, so a failed query is treated like a value that is not an array.
  bool isArray = false;
  napi_is_array(env, array, &isArray);
  if (!isArray) {
    throwType(env, "steps must be an array");
  }
  uint32_t length = 0;
  check(env, napi_get_array_length(env, array, &length), "steps");
  std::vector<se::Step> steps;
  for (uint32_t i = 0; i < length; ++i) {
    napi_value element = nullptr;
    check(env, napi_get_element(env, array, i, &element), "steps");
    napi_valuetype type = napi_undefined;
    napi_typeof(env, element, &type);
    // This turns away null and functions, which have types of their own. A nested array counts as
    // an object and gets through, but then fails in stepOf unless it has a step property.
    if (type != napi_object) {
      throwType(env, "each step must be an object");
    }
    steps.push_back(stepOf(env, element));
  }
  return steps;
}

// scriptNextRequest(steps): scripts one future request.
napi_value scriptNextRequest(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    se::scriptNextRequest(stepsOf(args, 0));
    return undefinedValue(env);
  });
}

napi_value scriptedRequests(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] { return numberValue(env, static_cast<double>(se::scriptedRequests())); });
}

napi_value answerValue(napi_env env, mac::OSSystemExtensionReplacementAction action) {
  switch (action) {
    case mac::OSSystemExtensionReplacementActionReplace:
      return stringValue(env, "replace");
    case mac::OSSystemExtensionReplacementActionCancel:
      return stringValue(env, "cancel");
  }
  // Reached for an action outside the two cases; the raw number is returned so that a test can see
  // what the delegate answered.
  return numberValue(env, static_cast<double>(action));
}

// [{identifier, kind: 'activation' | 'deactivation', replacementAnswers: ['replace' | 'cancel'], finished}]
napi_value submittedRequests(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] {
    // The list is kept in a local for the whole conversion, so the references taken in the loop
    // stay valid.
    const std::vector<se::SubmittedRequest> requests = se::submittedRequests();
    napi_value array = nullptr;
    check(env, napi_create_array_with_length(env, requests.size(), &array), "creating an array");
    for (uint32_t i = 0; i < requests.size(); ++i) {
      const se::SubmittedRequest& request = requests[i];
      napi_value object = objectValue(env);
      setProperty(env, object, "identifier", stringValue(env, request.identifier));
      const bool activation = request.kind == standin::systemextensions::RequestKind::activation;
      setProperty(env, object, "kind", stringValue(env, activation ? "activation" : "deactivation"));
      napi_value answers = nullptr;
      check(env, napi_create_array_with_length(env, request.replacementAnswers.size(), &answers), "answers");
      // Answers keep their order, so a request answered with replace and then cancel gives
      // ['replace', 'cancel']. A request without answers gives an empty array.
      for (uint32_t a = 0; a < request.replacementAnswers.size(); ++a) {
        check(env, napi_set_element(env, answers, a, answerValue(env, request.replacementAnswers[a])), "answers");
      }
      setProperty(env, object, "replacementAnswers", answers);
      setProperty(env, object, "finished", booleanValue(env, request.finished));
      check(env, napi_set_element(env, array, i, object), "requests");
    }
    return array;
  });
}

// continueRequest(index, steps): false when that request no longer exists.
napi_value continueRequest(napi_env env, napi_callback_info info) {
  return guard(env, [&] {
    Arguments args(env, info);
    const uint32_t index = args.uint32(0, "index");
    // The steps are converted before continueRequest runs, so a malformed step throws and the
    // request is not continued.
    return booleanValue(env, se::continueRequest(index, stepsOf(args, 1)));
  });
}

napi_value resetSystemExtensions(napi_env env, napi_callback_info /*info*/) {
  return guard(env, [&] {
    se::reset();
    return undefinedValue(env);
  });
}

const Function kFunctions[] = {
    {"scriptNextRequest", scriptNextRequest},         {"scriptedRequests", scriptedRequests},
    {"submittedRequests", submittedRequests},         {"continueRequest", continueRequest},
    {"resetSystemExtensions", resetSystemExtensions},
};

}  // namespace

FunctionGroup systemExtensionFunctions() { return {kFunctions, std::size(kFunctions)}; }

}  // namespace testcontrol

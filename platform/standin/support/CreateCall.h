// The steps every create call of the stand-in takes around what it makes, so
// that a test's armed fault or "produce nothing" acts the same in each.
#pragma once

#include <cstdint>
#include <optional>

#include "EntryPoint.h"

namespace standin::faults {

template <EntryName Name>
class CreateCall {
 public:
  // Counts the call.
  CreateCall() : entry_(enter<Name>()) {}
  CreateCall(const CreateCall&) = delete;
  CreateCall& operator=(const CreateCall&) = delete;

  // The armed fault's status, for a call that must leave its result alone
  // when it fails.
  std::optional<int32_t> fault() { return entry_.takeFault(); }

  // Before anything else: the armed fault's status, or `missing` when there
  // is no result parameter; otherwise clears the result and returns nullopt.
  template <typename Ref>
  std::optional<int32_t> begin(Ref* result, int32_t missing) {
    if (auto status = fault()) {
      return status;
    }
    if (result == nullptr) {
      return missing;
    }
    *result = nullptr;
    return std::nullopt;
  }

  // Once the arguments are checked: true when the call is to succeed with
  // nothing made (the result stays null).
  bool producesNothing() { return entry_.takeProduceNothing(); }

  // For the calls that answer every failure with NULL (CoreFoundation's).
  bool failsWithNull() { return entry_.takeFault().has_value() || entry_.takeProduceNothing(); }

 private:
  EntryPoint& entry_;
};

}  // namespace standin::faults

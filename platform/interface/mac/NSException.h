// Foundation: platform exceptions. A type of its own, not derived
// from std::exception, so product code needs a catch clause of its own for it.
// Thrown by value (the platform throws the object itself); the reason can be
// absent, empty or text.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace mac {

using NSExceptionName = std::string;
inline const NSExceptionName NSGenericException = "NSGenericException";
inline const NSExceptionName NSInternalInconsistencyException = "NSInternalInconsistencyException";
inline const NSExceptionName NSInvalidArgumentException = "NSInvalidArgumentException";

class NSException {
 public:
  // exceptionWithName:reason:userInfo: (no user information in the stand-in)
  NSException(NSExceptionName name, std::optional<std::string> reason)
      : name_(std::move(name)), reason_(std::move(reason)) {}

  const NSExceptionName& name() const { return name_; }
  const std::optional<std::string>& reason() const { return reason_; }
  [[noreturn]] void raise() const { throw *this; }

 private:
  NSExceptionName name_;
  std::optional<std::string> reason_;
};

}  // namespace mac

// Immutable numbers: an integer or a floating-point value, read back in any
// of the supported types.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "CFObject.h"

struct __CFNumber final : standin::media::CFObject {
  static constexpr standin::ObjectKind kKind = standin::ObjectKind::Number;

  explicit __CFNumber(std::variant<int64_t, double> value) : CFObject(kKind), value_(value) {}
  const std::variant<int64_t, double>& value() const { return value_; }

 private:
  const std::variant<int64_t, double> value_;
};

namespace standin::media {
// The number as a signed 64-bit integer when it is exactly one.
std::optional<int64_t> exactInteger(CFTypeRef number);
}  // namespace standin::media

/*
 * Stores each number as either int64_t or double and converts it when it is read back.
 * CFNumberCreate widens the caller's value through readValue; CFNumberGetValue and exactInteger
 * both narrow it through writeAs, which also reports whether anything was lost. The type lists in
 * readValue and CFNumberGetValue must stay in step, or a number could be created as a type it
 * cannot be read as.
 */
#include "CFNumber.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "support/CreateCall.h"
#include "support/EntryPoint.h"

using standin::media::CFObject;

namespace {

template <typename T>
std::optional<std::variant<int64_t, double>> readAs(const void* value) {
  T v;
  // Copying bytes avoids any demand on the alignment of the caller's pointer. Widening to int64_t
  // or double loses nothing for the types readValue uses.
  std::memcpy(&v, value, sizeof v);
  if constexpr (std::is_floating_point_v<T>) {
    return std::variant<int64_t, double>(static_cast<double>(v));
  } else {
    return std::variant<int64_t, double>(static_cast<int64_t>(v));
  }
}

std::optional<std::variant<int64_t, double>> readValue(CFNumberType type, const void* value) {
  switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
      return readAs<int8_t>(value);
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
      return readAs<int16_t>(value);
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
      return readAs<int32_t>(value);
    case kCFNumberSInt64Type:
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
      return readAs<int64_t>(value);
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
      return readAs<float>(value);
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
      return readAs<double>(value);
  }
  // Reached for a type outside the list, which CFNumberCreate turns into null.
  return std::nullopt;
}

// Writes the value as T; true when that is exact, as the platform reports a lossy conversion.
template <typename T>
bool writeAs(const std::variant<int64_t, double>& number, void* out) {
  T v{};
  bool exact = true;
  if (const auto* integer = std::get_if<int64_t>(&number)) {
    if constexpr (std::is_floating_point_v<T>) {
      v = static_cast<T>(*integer);
      // The comparison needs a type wider than double: 2^53 + 1 becomes 2^53 as a double, and
      // converting the integer to double for the check would round it the same way and hide the
      // loss. As a float, 16777217 becomes 16777216 and is reported as inexact.
      exact = static_cast<long double>(v) == static_cast<long double>(*integer);
    } else {
      // Out of range values go to the nearest limit: 300 read as int8_t gives 127 and -300 gives
      // -128, both with false.
      exact = *integer >= std::numeric_limits<T>::min() && *integer <= std::numeric_limits<T>::max();
      v = exact ? static_cast<T>(*integer)
                : (*integer < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max());
    }
  } else {
    const double real = std::get<double>(number);
    if constexpr (std::is_floating_point_v<T>) {
      v = static_cast<T>(real);
      // NaN never equals itself, so it needs its own test to count as exact.
      exact = std::isnan(real) || static_cast<double>(v) == real;
    } else {
      // Saturate instead of the undefined out-of-range conversion.
      constexpr auto low = static_cast<double>(std::numeric_limits<T>::min());
      constexpr auto high = static_cast<double>(std::numeric_limits<T>::max());
      // NaN fails every comparison below and would fall through to the undefined cast, so it is
      // caught first.
      if (std::isnan(real)) {
        v = 0, exact = false;
      } else if (real < low) {
        v = std::numeric_limits<T>::min(), exact = false;
      } else if (real >= high) {
        // high is exact for narrow types; for 64 bits it is 2^63, already out of range.
        v = std::numeric_limits<T>::max(), exact = real == high && sizeof(T) < sizeof(int64_t);
      } else {
        // The cast drops the fraction toward zero, and converting back shows the loss: 2.9 gives 2
        // and false, 3.0 gives 3 and true.
        v = static_cast<T>(real);
        exact = static_cast<double>(v) == real;
      }
    }
  }
  // The result is written even when it is inexact, so a caller that gets false may still find a
  // rounded or clamped value in its buffer.
  std::memcpy(out, &v, sizeof v);
  return exact;
}

}  // namespace

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* value) {
  if (standin::faults::CreateCall<"CFNumberCreate">().failsWithNull() || value == nullptr) {
    return nullptr;
  }
  const auto number = readValue(type, value);
  if (!number) {
    return nullptr;
  }
  return standin::media::makeObject<__CFNumber>(*number);
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) {
  standin::faults::enter<"CFNumberGetValue">();
  const auto* object = CFObject::as<__CFNumber>(number);
  if (object == nullptr || value == nullptr) {
    return false;
  }
  const auto& v = object->value();
  switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
      return writeAs<int8_t>(v, value);
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
      return writeAs<int16_t>(v, value);
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
      return writeAs<int32_t>(v, value);
    case kCFNumberSInt64Type:
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
      return writeAs<int64_t>(v, value);
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
      return writeAs<float>(v, value);
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
      return writeAs<double>(v, value);
  }
  // For an unlisted type the buffer is left untouched, unlike after a lossy conversion.
  return false;
}

CFTypeID CFNumberGetTypeID() { return standin::media::typeIDOf(standin::ObjectKind::Number); }

namespace standin::media {

// A stored double counts when it has no fraction and fits: 3.0 gives 3, while 3.5 and 2^63 give
// nullopt.
std::optional<int64_t> exactInteger(CFTypeRef number) {
  const auto* object = CFObject::as<__CFNumber>(number);
  if (object == nullptr) {
    return std::nullopt;
  }
  int64_t value = 0;
  if (!writeAs<int64_t>(object->value(), &value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace standin::media

/*
 * Creates UTF-8 strings, compares them and copies them out. Each string carries its text in bytes
 * along with a length in UTF-16 units, worked out once at creation; CFStringGetLength reports the
 * latter, while buffer sizes and comparison go by bytes. The reading functions look their argument
 * up with CFObject::as, so null or an object of another kind gives a fallback result instead of an
 * abort.
 */
#include "CFString.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "support/CreateCall.h"
#include "support/EntryPoint.h"
#include "Utf8.h"

using standin::media::CFObject;

CFStringRef __CFString::constant(const char* text) {
  // An ASCII character is one byte and one UTF-16 unit, so the byte count serves as the length.
  const std::string ascii(text);
  // Never destroyed: constants stay valid through static destruction.
  return std::make_unique<__CFString>(ascii, ascii.size(), Immortal{}).release();
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding) {
  if (standin::faults::CreateCall<"CFStringCreateWithCString">().failsWithNull()) {
    return nullptr;
  }
  if (text == nullptr || encoding != kCFStringEncodingUTF8) {
    return nullptr;
  }
  const std::string_view view(text);
  const std::optional<size_t> length = standin::media::utf16Length(view);
  if (!length) {
    return nullptr;  // not UTF-8
  }
  return standin::media::makeObject<__CFString>(std::string(view), *length);
}

namespace {

// Bytes of multi-byte characters lie outside A to Z and pass through unchanged, so "É" and "é"
// stay different even when case is ignored.
char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

CFComparisonResult order(int difference) {
  return difference < 0 ? kCFCompareLessThan : (difference > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo);
}

}  // namespace

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options) {
  standin::faults::enter<"CFStringCompare">();
  const auto* left = CFObject::as<__CFString>(a);
  const auto* right = CFObject::as<__CFString>(b);
  // No string sorts before any string, so bad input still has an order.
  if (left == nullptr || right == nullptr) {
    // The subtraction gives -1 when just the left string is absent, 1 when just the right one is,
    // and 0 when both are, which makes them equal.
    return order((left != nullptr) - (right != nullptr));
  }
  const std::string& x = left->text();
  const std::string& y = right->text();
  const bool fold = (options & kCFCompareCaseInsensitive) != 0;
  const size_t common = std::min(x.size(), y.size());
  for (size_t i = 0; i < common; ++i) {
    // Unsigned bytes keep UTF-8 in code point order.
    const auto p = static_cast<unsigned char>(fold ? foldAscii(x[i]) : x[i]);
    const auto q = static_cast<unsigned char>(fold ? foldAscii(y[i]) : y[i]);
    if (p != q) {
      return order(p < q ? -1 : 1);
    }
  }
  // The common part is equal here, so the shorter string sorts first: "ab" comes before "abc".
  return order(x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0));
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  standin::faults::enter<"CFStringGetCString">();
  // This must come before the failure path below, which writes one byte to the buffer.
  if (buffer == nullptr || bufferSize <= 0) {
    return false;
  }
  const auto* object = CFObject::as<__CFString>(string);
  if (object == nullptr || encoding != kCFStringEncodingUTF8 ||
      object->text().size() >= static_cast<size_t>(bufferSize)) {
    buffer[0] = '\0';  // a caller that ignores the result still reads an empty text
    return false;
  }
  // The extra byte is the terminator, which is why a size equal to the buffer's was refused: "abc"
  // needs a buffer of 4. Text is never cut to fit.
  std::memcpy(buffer, object->text().c_str(), object->text().size() + 1);
  return true;
}

CFIndex CFStringGetLength(CFStringRef string) {
  standin::faults::enter<"CFStringGetLength">();
  const auto* object = CFObject::as<__CFString>(string);
  // Counts UTF-16 units, so "é" has length 1 though it takes two bytes; this is no measure for a
  // CFStringGetCString buffer.
  return object == nullptr ? 0 : static_cast<CFIndex>(object->length());
}

CFTypeID CFStringGetTypeID() { return standin::media::typeIDOf(standin::ObjectKind::String); }

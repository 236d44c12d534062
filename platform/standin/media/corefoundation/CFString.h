// Immutable UTF-8 strings.
#pragma once

#include <string>

#include "CFObject.h"

struct __CFString final : standin::media::CFObject {
  static constexpr standin::ObjectKind kKind = standin::ObjectKind::String;

  // Text must be well-formed UTF-8; length is its UTF-16 length.
  __CFString(std::string text, size_t length) : CFObject(kKind), text_(std::move(text)), length_(length) {}
  // Only constant() can name the tag.
  __CFString(std::string text, size_t length, Immortal)
      : CFObject(kKind, Immortal{}), text_(std::move(text)), length_(length) {}
  // A process-lifetime constant (the platform's key strings); ASCII text.
  static CFStringRef constant(const char* text);

  const std::string& text() const { return text_; }
  size_t length() const { return length_; }

 private:
  const std::string text_;
  const size_t length_;
};

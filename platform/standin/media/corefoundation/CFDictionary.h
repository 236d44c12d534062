// Immutable dictionaries holding their own references to keys and values.
// String keys match by text, other keys by identity.
#pragma once

#include <utility>
#include <vector>

#include "CFObject.h"

struct __CFDictionary final : standin::media::CFObject {
  static constexpr standin::ObjectKind kKind = standin::ObjectKind::Dictionary;

  // Takes a reference to every key and value; a later duplicate key replaces the earlier entry.
  __CFDictionary(const void** keys, const void** values, size_t count);
  ~__CFDictionary() override;

  size_t count() const { return entries_.size(); }
  // Borrowed, or null.
  const void* find(const void* key) const;

 private:
  std::vector<std::pair<const CFObject*, const CFObject*>> entries_;
};

/*
 * Builds a dictionary once from two parallel arrays and then answers lookups by scanning its
 * entries in order. CFDictionaryCreate must turn down null keys and values before it constructs
 * the object, because the constructor passes each one to CFObject::from, which aborts on null.
 * Building and lookup share sameKey, so they agree on what a duplicate is.
 */
#include "CFDictionary.h"

#include <algorithm>

#include "CFString.h"
#include "support/CreateCall.h"
#include "support/EntryPoint.h"

using standin::media::CFObject;

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks{};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks{};

namespace {

// The pointer test comes first and settles keys that are not strings; text is compared just when
// both are live strings.
bool sameKey(const CFObject* a, const CFObject* b) {
  if (a == b) {
    return true;
  }
  const auto* x = CFObject::as<__CFString>(a);
  const auto* y = CFObject::as<__CFString>(b);
  return x != nullptr && y != nullptr && x->text() == y->text();
}

}  // namespace

__CFDictionary::__CFDictionary(const void** keys, const void** values, size_t count) : CFObject(kKind) {
  entries_.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const CFObject& key = CFObject::from(keys[i], "CFDictionaryCreate (key)");
    const CFObject& value = CFObject::from(values[i], "CFDictionaryCreate (value)");
    // The new references are taken before the old ones are dropped, so an object that is both the
    // old and the new value cannot reach zero in between.
    key.retain();
    value.retain();
    auto same = [&](const auto& entry) { return sameKey(entry.first, &key); };
    // Keys "a", "b", "a" with values 1, 2, 3 leave two entries, "a" with 3 and "b" with 2, so the
    // count may be lower than the one passed in.
    if (auto found = std::find_if(entries_.begin(), entries_.end(), same); found != entries_.end()) {
      found->first->release();
      found->second->release();
      *found = {&key, &value};
    } else {
      entries_.emplace_back(&key, &value);
    }
  }
}

__CFDictionary::~__CFDictionary() {
  for (const auto& [key, value] : entries_) {
    key->release();
    value->release();
  }
}

// The value comes back without a new reference, so it must not be used after the dictionary is
// gone unless the caller retains it.
const void* __CFDictionary::find(const void* key) const {
  if (key == nullptr) {
    return nullptr;
  }
  const auto* wanted = static_cast<const CFObject*>(key);
  for (const auto& [k, v] : entries_) {
    if (sameKey(k, wanted)) {
      return v;
    }
  }
  return nullptr;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex count,
                                   const CFDictionaryKeyCallBacks*, const CFDictionaryValueCallBacks*) {
  if (standin::faults::CreateCall<"CFDictionaryCreate">().failsWithNull()) {
    return nullptr;
  }
  // A count of zero is fine with null arrays and gives an empty dictionary. The callbacks are
  // ignored: entries are retained whatever is passed.
  if (count < 0 || (count > 0 && (keys == nullptr || values == nullptr))) {
    return nullptr;
  }
  for (CFIndex i = 0; i < count; ++i) {
    if (keys[i] == nullptr || values[i] == nullptr) {
      return nullptr;  // the platform has no NULL keys or values
    }
  }
  return standin::media::makeObject<__CFDictionary>(keys, values, static_cast<size_t>(count));
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary) {
  standin::faults::enter<"CFDictionaryGetCount">();
  const auto* object = CFObject::as<__CFDictionary>(dictionary);
  return object == nullptr ? 0 : static_cast<CFIndex>(object->count());
}

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) {
  standin::faults::enter<"CFDictionaryGetValue">();
  const auto* object = CFObject::as<__CFDictionary>(dictionary);
  return object == nullptr ? nullptr : object->find(key);
}

CFTypeID CFDictionaryGetTypeID() { return standin::media::typeIDOf(standin::ObjectKind::Dictionary); }

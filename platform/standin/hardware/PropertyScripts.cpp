#include "NeverDestroyed.h"
#include "PropertyScripts.h"

namespace standin::hardware {

PropertyScripts& PropertyScripts::shared() {
  static kestro::NeverDestroyed<PropertyScripts> scripts;
  return scripts.get();
}

void PropertyScripts::set(CMIOObjectID object, CMIOObjectPropertySelector selector, CMIOObjectPropertyScope scope,
                          const PropertyScript& script) {
  std::lock_guard<std::mutex> guard(mutex_);
  scripts_[Key{object, selector, scope}] = script;
}

void PropertyScripts::clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  scripts_.clear();
}

std::optional<PropertyScript> PropertyScripts::find(CMIOObjectID object,
                                                    const CMIOObjectPropertyAddress& address) const {
  std::lock_guard<std::mutex> guard(mutex_);
  if (scripts_.empty()) {
    return std::nullopt;
  }
  auto exact = scripts_.find(Key{object, address.mSelector, address.mScope});
  if (exact != scripts_.end()) {
    return exact->second;
  }
  auto any = scripts_.find(Key{object, address.mSelector, anyScope});
  if (any != scripts_.end()) {
    return any->second;
  }
  return std::nullopt;
}

}  // namespace standin::hardware

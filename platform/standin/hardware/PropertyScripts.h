// Scripted answers for property reads, per object, selector and scope.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>
#include <StandIn/SimulatedSystem.h>

#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace kestro {
template <typename T>
class NeverDestroyed;
}  // namespace kestro

namespace standin::hardware {

class PropertyScripts {
 public:
  static PropertyScripts& shared();

  void set(CMIOObjectID object, CMIOObjectPropertySelector selector, CMIOObjectPropertyScope scope,
           const PropertyScript& script);
  void clear();
  // The exact scope's script, else the any-scope one.
  std::optional<PropertyScript> find(CMIOObjectID object, const CMIOObjectPropertyAddress& address) const;

 private:
  friend class kestro::NeverDestroyed<PropertyScripts>;  // shared() makes the one
  PropertyScripts() = default;

  using Key = std::tuple<CMIOObjectID, CMIOObjectPropertySelector, CMIOObjectPropertyScope>;
  mutable std::mutex mutex_;
  std::map<Key, PropertyScript> scripts_;
};

}  // namespace standin::hardware

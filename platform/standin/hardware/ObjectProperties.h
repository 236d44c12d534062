// What the simulated objects answer for each property: a list of object
// identifiers or a text (handed out as a new string reference).
#pragma once

#include <CoreMediaIO/CMIOHardware.h>

#include <string>
#include <vector>

namespace standin::hardware {

struct PropertyValue {
  enum class Kind { ObjectList, String } kind = Kind::ObjectList;
  std::vector<CMIOObjectID> objects;
  std::string text;

  UInt32 byteSize() const;
};

// kCMIOHardwareNoError with the value, or the status for a bad object or an
// unknown property.
OSStatus readProperty(CMIOObjectID object, const CMIOObjectPropertyAddress& address, PropertyValue& value);

}  // namespace standin::hardware

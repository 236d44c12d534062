// Foundation: UUID values parsed from canonical text.
#pragma once

#include <mac/NSObject.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace mac {

class NSUUID : public NSObject {
 public:
  using Bytes = std::array<uint8_t, 16>;
  explicit NSUUID(const Bytes& bytes) : bytes_(bytes) {}
  // initWithUUIDString: null unless the text is 8-4-4-4-12 hexadecimal digits (either case).
  static std::shared_ptr<NSUUID> initWithUUIDString(const std::string& text);
  // Upper-case canonical text.
  std::string UUIDString() const;
  const Bytes& bytes() const { return bytes_; }
  bool isEqual(const NSUUID& other) const { return bytes_ == other.bytes_; }

 private:
  Bytes bytes_;
};

}  // namespace mac

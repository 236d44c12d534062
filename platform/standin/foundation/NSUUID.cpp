#include <mac/NSUUID.h>
#include <uuid/uuid.h>

#include <cstring>

namespace mac {

std::shared_ptr<NSUUID> NSUUID::initWithUUIDString(const std::string& text) {
  // libuuid wants exactly the 36 characters, so embedded NULs must not cut the text short.
  if (text.size() != 36 || std::strlen(text.c_str()) != 36) {
    return nullptr;
  }
  Bytes bytes;
  if (uuid_parse(text.c_str(), bytes.data()) != 0) {
    return nullptr;
  }
  return std::make_shared<NSUUID>(bytes);
}

std::string NSUUID::UUIDString() const {
  char text[37];
  uuid_unparse_upper(bytes_.data(), text);
  return text;
}

}  // namespace mac

#include "Messages.h"

#include <algorithm>

namespace standin::ipc {

WireText wireText(std::string_view text) {
  WireText wire{};
  const size_t length = std::min(text.size(), wire.size() - 1);
  std::copy_n(text.data(), length, wire.data());
  return wire;
}

std::optional<std::string> readWireText(const WireText& text) {
  const auto end = std::find(text.begin(), text.end(), '\0');
  if (end == text.end()) {
    return std::nullopt;
  }
  return std::string(text.begin(), end);
}

std::optional<MessageType> messageType(const Packet& packet) {
  MessageHeader header;
  if (packet.bytes.size() < sizeof header) {
    return std::nullopt;
  }
  std::memcpy(&header, packet.bytes.data(), sizeof header);
  if (header.magic != kMessageMagic || header.version != kProtocolVersion || header.type < 1 ||
      header.type > static_cast<uint16_t>(MessageType::Credit)) {
    return std::nullopt;
  }
  return static_cast<MessageType>(header.type);
}

uint64_t messageRequest(const Packet& packet) {
  if (!messageType(packet)) {
    return 0;
  }
  MessageHeader header;
  std::memcpy(&header, packet.bytes.data(), sizeof header);
  return header.request;
}

}  // namespace standin::ipc

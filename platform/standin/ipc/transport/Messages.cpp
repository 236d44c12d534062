/*
 * Copies text into and out of fixed-size fields and decides whether a received packet is one
 * record of this protocol. Each check copies the header out of the bytes and compares magic,
 * version and type. refusalOf also compares the packet's size with the one recordSize gives for
 * its type, and words the first mismatch it meets. messageType and messageRequest stop at the
 * header, so a packet they accept can still have the wrong size for its record.
 */
#include "Messages.h"

#include <algorithm>

namespace standin::ipc {

WireText wireText(std::string_view text) {
  WireText wire{};
  // One byte is kept back for the terminator: a text of 200 characters is cut to 127, and the
  // zero-filled array leaves the last byte as '\0'.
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

namespace {

size_t recordSize(MessageType type) {
  switch (type) {
    case MessageType::Hello:
      return sizeof(HelloMessage);
    case MessageType::Description:
      return sizeof(DescriptionMessage);
    case MessageType::StartStream:
    case MessageType::StopStream:
      return sizeof(StreamRequestMessage);
    case MessageType::Status:
      return sizeof(StatusMessage);
    case MessageType::Frame:
      return sizeof(FrameMessage);
    case MessageType::Release:
      return sizeof(ReleaseMessage);
    case MessageType::Credit:
      return sizeof(CreditMessage);
  }
  return 0;
}

}  // namespace

std::string refusalOf(const Packet& packet) {
  MessageHeader header;
  if (packet.bytes.size() < sizeof header) {
    return "a message of " + std::to_string(packet.bytes.size()) + " bytes, shorter than a header";
  }
  std::memcpy(&header, packet.bytes.data(), sizeof header);
  if (header.magic != kMessageMagic) {
    return "a message that is not of this protocol";
  }
  if (header.version != kProtocolVersion) {
    return "a message of protocol version " + std::to_string(header.version) + " (this process speaks " +
           std::to_string(kProtocolVersion) + ")";
  }
  const auto type = messageType(packet);
  // Magic and version have matched by now, so a missing type means that header.type is 0 or above
  // Credit.
  if (!type) {
    return "a message of unknown type " + std::to_string(header.type);
  }
  if (packet.bytes.size() != recordSize(*type)) {
    return "a message of type " + std::to_string(header.type) + " and " + std::to_string(packet.bytes.size()) +
           " bytes, where this protocol's has " + std::to_string(recordSize(*type));
  }
  return {};
}

std::optional<MessageType> messageType(const Packet& packet) {
  MessageHeader header;
  if (packet.bytes.size() < sizeof header) {
    return std::nullopt;
  }
  std::memcpy(&header, packet.bytes.data(), sizeof header);
  // The range test relies on the enumerators running without gaps from 1 to Credit; a type added
  // after Credit is refused until this bound moves.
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

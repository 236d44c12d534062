// The messages between a publishing extension process and the processes
// that use its device. Plain fixed-size records, one per packet; a packet
// whose magic, version, type or size does not match ends the connection
// (refusalOf says why), so a peer of another version hears of it at once.
//
//   peer -> publisher   Hello (request, with the peer's code identity) -> Description (reply)
//   peer -> publisher   StartStream/StopStream   -> Status (reply)
//   either way          Frame (+ the pixel block's fd), answered by Release
//   publisher -> peer   Credit: room for one more sink frame
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "SeqPacketSocket.h"

namespace standin::ipc {

inline constexpr uint32_t kMessageMagic = 0x4b535450;  // 'KSTP'
// 2: the stream request carries its begin-by time.
inline constexpr uint16_t kProtocolVersion = 2;

enum class MessageType : uint16_t {
  Hello = 1,
  Description = 2,
  StartStream = 3,
  StopStream = 4,
  Status = 5,
  Frame = 6,
  Release = 7,
  Credit = 8,
};

struct MessageHeader {
  uint32_t magic = kMessageMagic;
  uint16_t version = kProtocolVersion;
  uint16_t type = 0;
  // A request's number, echoed by its reply; 0 for everything else.
  uint64_t request = 0;
};

inline constexpr size_t kMaxText = 128;
inline constexpr size_t kMaxDevices = 4;
inline constexpr size_t kMaxStreamsPerDevice = 4;

using WireText = std::array<char, kMaxText>;
// Truncated to fit, always terminated.
WireText wireText(std::string_view text);
// Nullopt unless the text is terminated inside its field.
std::optional<std::string> readWireText(const WireText& text);

enum class WireDirection : uint32_t { Source = 0, Sink = 1 };

struct WireStream {
  WireText name{};
  WireDirection direction = WireDirection::Source;
  // How requests and frames name the stream on this connection.
  uint32_t handle = 0;
};

struct WireDevice {
  WireText uniqueID{};
  WireText name{};
  uint32_t streamCount = 0;
  uint32_t reserved = 0;
  std::array<WireStream, kMaxStreamsPerDevice> streams{};
};

struct WireTime {
  int64_t value = 0;
  int32_t timescale = 0;
  uint32_t flags = 0;
  int64_t epoch = 0;
};

struct HelloMessage {
  static constexpr MessageType kType = MessageType::Hello;
  MessageHeader header;
  int32_t pid = 0;
  uint32_t reserved = 0;
  // The code identity of the connecting process, which its streams' client carries.
  WireText signingIdentifier{};
  WireText teamIdentifier{};
};

struct DescriptionMessage {
  static constexpr MessageType kType = MessageType::Description;
  MessageHeader header;
  int32_t pid = 0;
  uint32_t deviceCount = 0;
  std::array<WireDevice, kMaxDevices> devices{};
};

// StartStream and StopStream.
struct StreamRequestMessage {
  MessageHeader header;
  uint32_t stream = 0;
  uint32_t reserved = 0;
  // Steady-clock time (which every process of the machine shares) after
  // which the sender has given up waiting: a request not begun by then is
  // not carried out, so the sender's "unanswered" stays true. 0: no limit.
  uint64_t beginByNanoseconds = 0;
};

struct StatusMessage {
  static constexpr MessageType kType = MessageType::Status;
  MessageHeader header;
  int32_t status = 0;
  uint32_t reserved = 0;
  // For a started sink stream: the start's number, which its credits carry.
  uint64_t generation = 0;
};

// One sample: its pixel buffer's layout and block (whose fd rides along),
// its timing, and for source frames the host time it was sent with.
struct FrameMessage {
  static constexpr MessageType kType = MessageType::Frame;
  MessageHeader header;
  uint32_t stream = 0;
  uint32_t discontinuity = 0;
  uint64_t token = 0;      // the sender's lend, answered by Release
  uint64_t block = 0;      // the sender's block serial
  uint64_t blockSize = 0;  // bytes to map
  uint64_t width = 0;
  uint64_t height = 0;
  uint64_t bytesPerRow = 0;
  uint64_t dataSize = 0;
  uint32_t pixelFormat = 0;
  uint32_t ioSurface = 0;
  WireTime duration;
  WireTime presentationTime;
  WireTime decodeTime;
  uint64_t hostTimeInNanoseconds = 0;
  uint32_t hasHostTime = 0;  // source frames carry the host time they were sent with
  uint32_t reserved = 0;
  // Source frames: the stream's number for the frame, one more for each it
  // sent, so a reader that missed some can count them. 0: none.
  uint64_t sequenceNumber = 0;
};

struct ReleaseMessage {
  static constexpr MessageType kType = MessageType::Release;
  MessageHeader header;
  uint64_t token = 0;
};

struct CreditMessage {
  static constexpr MessageType kType = MessageType::Credit;
  MessageHeader header;
  uint32_t stream = 0;
  uint32_t reserved = 0;
  uint64_t generation = 0;
};

// Why the packet is not one record of this protocol (another magic or
// version, an unknown type, the wrong size for its type); empty when it is.
std::string refusalOf(const Packet& packet);

// The type of a packet whose header is whole and of this protocol.
std::optional<MessageType> messageType(const Packet& packet);
// The request number of a whole header, else 0.
uint64_t messageRequest(const Packet& packet);

// The record, when the packet is exactly one record of that type.
template <typename Record>
std::optional<Record> readMessage(const Packet& packet, MessageType type) {
  static_assert(std::is_trivially_copyable_v<Record>);
  if (packet.bytes.size() != sizeof(Record) || messageType(packet) != type) {
    return std::nullopt;
  }
  Record record;
  std::memcpy(&record, packet.bytes.data(), sizeof record);
  return record;
}

template <typename Record>
std::optional<Record> readMessage(const Packet& packet) {
  return readMessage<Record>(packet, Record::kType);
}

template <typename Record>
Record makeMessage(MessageType type, uint64_t request = 0) {
  Record record{};
  record.header.type = static_cast<uint16_t>(type);
  record.header.request = request;
  return record;
}

template <typename Record>
Record makeMessage(uint64_t request = 0) {
  return makeMessage<Record>(Record::kType, request);
}

}  // namespace standin::ipc

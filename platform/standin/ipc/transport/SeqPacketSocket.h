// Local sequenced-packet sockets: one message per send, message boundaries
// kept, file descriptors passed alongside (SCM_RIGHTS). Every socket is
// close-on-exec; no send raises SIGPIPE; a blocking send gives up after a
// few seconds, so a stuck peer never hangs its sender for good.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FileDescriptor.h"

namespace standin::ipc {

// Listening at `path` (a stale file there is replaced). Paths longer than a
// socket address holds are reached through their folder.
FileDescriptor listenAt(const std::string& path);
// Connected to the listener at `path`; on failure the errno is in `error`.
FileDescriptor connectTo(const std::string& path, int& error);
// The next connection; an invalid descriptor with the errno in `error` when
// none could be taken (EMFILE and the like are passing; EINVAL or EBADF mean
// the listener is shut down).
FileDescriptor acceptFrom(int listener, int& error);
// Whether an accept error passes once descriptors or memory are free again.
bool isPassingAcceptError(int error);

// The peer's process, when it runs as this user; nullopt for anyone else.
std::optional<pid_t> sameUserPeer(int socket);

struct Packet {
  std::vector<std::byte> bytes;
  std::vector<FileDescriptor> fds;
};

inline constexpr size_t kMaxPacketBytes = 16 * 1024;
inline constexpr size_t kMaxPacketFds = 4;

// False when the peer has gone or the message could not be sent now (with
// `dontWait`, when the socket is full).
bool sendPacket(int socket, const void* bytes, size_t size, const int* fds, size_t fdCount, bool dontWait);
enum class ReceiveResult { Message, Closed, Malformed };
// Blocks for the next message. Malformed: larger than kMaxPacketBytes, or
// with descriptors cut off; such a message is dropped whole.
ReceiveResult receivePacket(int socket, Packet& packet);

}  // namespace standin::ipc

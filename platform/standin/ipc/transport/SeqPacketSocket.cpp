/*
 * Opens, connects and accepts Unix sequenced-packet sockets, and moves whole packets over them
 * together with file descriptors. listenAt and connectTo both take their address from addressFor
 * and their socket from newSocket, while acceptFrom yields one socket per peer. The socket type
 * keeps record boundaries, so one sendPacket is met by one receivePacket and neither has to join
 * pieces.
 */
#include "SeqPacketSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

namespace standin::ipc {
namespace {

// Bounds a blocking send: a peer that stops reading would otherwise hold the sending thread for as
// long as its socket stays full. sendPacket returns false when the time runs out.
constexpr int kSendTimeoutSeconds = 5;

// A socket address for `path`; a path too long for sun_path goes through
// /proc/self/fd of its folder, which `folder` keeps open meanwhile.
bool addressFor(const std::string& path, sockaddr_un& address, FileDescriptor& folder) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::string target = path;
  // An equal length is too long as well, since the terminator needs a byte: with Linux's 108-byte
  // sun_path, 107 characters are the most that fit directly.
  if (target.size() >= sizeof address.sun_path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
      return false;
    }
    // For a name right under "/" the slash is at 0, and taking one character keeps the folder "/"
    // instead of an empty path.
    folder.reset(open(path.substr(0, slash == 0 ? 1 : slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
      return false;
    }
    // The slash stays with the name: "/long/folder/a.sock" with descriptor 7 becomes
    // "/proc/self/fd/7/a.sock". A last component that is too long by itself still fails.
    target = "/proc/self/fd/" + std::to_string(folder.get()) + path.substr(slash);
    if (target.size() >= sizeof address.sun_path) {
      return false;
    }
  }
  std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
  return true;
}

FileDescriptor newSocket() {
  FileDescriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (socket) {
    timeval timeout{kSendTimeoutSeconds, 0};
    setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  }
  return socket;
}

}  // namespace

FileDescriptor listenAt(const std::string& path) {
  sockaddr_un address{};
  // Has to stay open until bind is done, because the address may lead through this descriptor's
  // number.
  FileDescriptor folder;
  if (!addressFor(path, address, folder)) {
    return {};
  }
  FileDescriptor socket = newSocket();
  if (!socket) {
    return {};
  }
  // The folder is private; peers are checked by their credentials as well.
  unlink(address.sun_path);
  // bind fails on a path that already exists, even a socket file left by a process that has ended,
  // so the unlink has to come first.
  if (bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(socket.get(), 16) != 0) {
    return {};
  }
  return socket;
}

FileDescriptor connectTo(const std::string& path, int& error) {
  sockaddr_un address{};
  FileDescriptor folder;
  if (!addressFor(path, address, folder)) {
    error = ENAMETOOLONG;
    return {};
  }
  FileDescriptor socket = newSocket();
  if (!socket) {
    error = errno;
    return {};
  }
  while (connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINTR) {
      error = errno;
      return {};
    }
  }
  error = 0;
  return socket;
}

FileDescriptor acceptFrom(int listener, int& error) {
  while (true) {
    const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted >= 0) {
      // Set on each accepted socket too, so that sends from the listening side have the same bound
      // as those from the connecting side.
      timeval timeout{kSendTimeoutSeconds, 0};
      setsockopt(accepted, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
      error = 0;
      return FileDescriptor(accepted);
    }
    // ECONNABORTED means that one peer gave up before it was accepted; the listener is still good,
    // so the next peer is taken.
    if (errno != EINTR && errno != ECONNABORTED) {
      error = errno;
      return {};
    }
  }
}

bool isPassingAcceptError(int error) {
  // These concern the moment or a single peer, not the listener, so accepting can go on later.
  // With EMFILE the peer stays queued, and a retry at once is likely to fail the same way.
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM || error == EPROTO ||
         error == EPERM;
}

std::optional<pid_t> sameUserPeer(int socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // The kernel supplies these credentials, not the peer's messages. A peer of another user gets
  // the same nullopt as a failed query.
  if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != geteuid()) {
    return std::nullopt;
  }
  return credentials.pid;
}

bool sendPacket(int socket, const void* bytes, size_t size, const int* fds, size_t fdCount, bool dontWait) {
  // Checked before the copy below, since control has room for kMaxPacketFds descriptors and no
  // more; receivePacket's buffers have the same limits.
  if (fdCount > kMaxPacketFds || size > kMaxPacketBytes) {
    return false;
  }
  iovec part{const_cast<void*>(bytes), size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxPacketFds)] = {};
  if (fdCount > 0) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * fdCount);
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * fdCount);
    std::memcpy(CMSG_DATA(header), fds, sizeof(int) * fdCount);
  }
  // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE; the SIGPIPE it would raise
  // otherwise ends the process by default.
  const int flags = MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0);
  while (true) {
    const ssize_t sent = sendmsg(socket, &message, flags);
    if (sent == static_cast<ssize_t>(size)) {
      return true;
    }
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    return false;
  }
}

ReceiveResult receivePacket(int socket, Packet& packet) {
  packet.bytes.resize(kMaxPacketBytes);
  packet.fds.clear();
  iovec part{packet.bytes.data(), packet.bytes.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxPacketFds)] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t received = 0;
  do {
    // Marks arriving descriptors close-on-exec as they are installed, so a program started by
    // another thread meanwhile cannot inherit them.
    received = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (received < 0 && errno == EINTR);
  if (received <= 0) {
    // We never send empty messages: zero bytes is the end of the stream.
    return ReceiveResult::Closed;
  }
  // Runs before the truncation check because the kernel has already installed these descriptors in
  // this process: even those of a malformed packet need an owner to close them.
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
      // cmsg_len counts its own header: on 64-bit Linux two descriptors give 24, less 16 for
      // CMSG_LEN(0), which is 8 bytes or 2 descriptors.
      const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t index = 0; index < count; ++index) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(header) + index * sizeof(int), sizeof fd);
        packet.fds.emplace_back(fd);
      }
    }
  }
  // Either the record or its control data was larger than the buffer, and the kernel has dropped
  // the rest, so nothing of the packet is passed on as a message.
  if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
    packet.fds.clear();
    return ReceiveResult::Malformed;
  }
  packet.bytes.resize(static_cast<size_t>(received));
  return ReceiveResult::Message;
}

}  // namespace standin::ipc

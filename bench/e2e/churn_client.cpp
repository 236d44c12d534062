// A client that comes and goes, over and over, as video programs do over
// days: connect to a camera extension's endpoint, say Hello, start its
// source stream, hang up. Prints "cycles N" every 5,000 cycles and at the end.
//
// kestro-churn-client ENDPOINT CYCLES
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "ipc/transport/Messages.h"
#include "ipc/transport/SeqPacketSocket.h"

namespace wire = standin::ipc;

namespace {

template <typename Record>
std::optional<Record> await(int socket) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    pollfd ready{socket, POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) {
      continue;
    }
    wire::Packet packet;
    if (wire::receivePacket(socket, packet) == wire::ReceiveResult::Closed) {
      return std::nullopt;
    }
    if (auto record = wire::readMessage<Record>(packet)) {
      return record;
    }
  }
  return std::nullopt;
}

// One visit; false when the extension turned it away (it lets go of a
// client a moment after it has gone, and one process holds only its share).
bool visit(const std::string& endpoint) {
  int error = 0;
  wire::FileDescriptor socket = wire::connectTo(endpoint, error);
  const auto hello = wire::makeMessage<wire::HelloMessage>(1);
  if (!socket || !wire::sendPacket(socket.get(), &hello, sizeof hello, nullptr, 0, false)) {
    return false;
  }
  auto description = await<wire::DescriptionMessage>(socket.get());
  if (!description || description->deviceCount == 0) {
    return false;
  }
  auto start = wire::makeMessage<wire::StreamRequestMessage>(wire::MessageType::StartStream, 2);
  for (uint32_t index = 0; index < description->devices[0].streamCount; ++index) {
    if (description->devices[0].streams[index].direction == wire::WireDirection::Source) {
      start.stream = description->devices[0].streams[index].handle;
    }
  }
  return wire::sendPacket(socket.get(), &start, sizeof start, nullptr, 0, false) &&
         await<wire::StatusMessage>(socket.get()).has_value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kestro-churn-client ENDPOINT CYCLES\n");
    return 64;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string endpoint = argv[1];
  const long cycles = std::stol(argv[2]);
  for (long cycle = 1; cycle <= cycles; ++cycle) {
    int refused = 0;
    while (!visit(endpoint)) {
      if (++refused == 1000) {
        std::fprintf(stderr, "kestro-churn-client: turned away 1000 times in a row at cycle %ld\n", cycle);
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (cycle % 5000 == 0 || cycle == cycles) {
      std::printf("cycles %ld\n", cycle);
    }
  }
  return 0;
}

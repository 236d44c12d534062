// Peers that misuse connections: floods of requests or connections, idle
// sessions, running the extension out of descriptors, 64 video programs at
// once, clients that come and go, endpoints that never answer. A misbehaving
// peer may lose its own connection, never the camera.
#include "HostilePeerFixture.h"

namespace ipc_test {
namespace {

TEST_F(HostilePeerTest, RunningOutOfDescriptorsLocksNobodyOutForGood) {
  // The extension may open only a few more descriptors than it holds now.
  rlimit limit{};
  ASSERT_EQ(prlimit(extension(), RLIMIT_NOFILE, nullptr, &limit), 0);
  rlimit tight = limit;
  tight.rlim_cur = baseline_.descriptors + 4;
  ASSERT_EQ(prlimit(extension(), RLIMIT_NOFILE, &tight, nullptr), 0);
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int peer = 0; peer < 12; ++peer) {
    peers.push_back(std::make_unique<RawPeer>(runtimeFolder(), extension()));
  }
  std::this_thread::sleep_for(500ms);
  peers.clear();
  ASSERT_EQ(prlimit(extension(), RLIMIT_NOFILE, &limit, nullptr), 0);
  wellBehavedRoad();
  expectBackWhereItStarted();
}

TEST_F(HostilePeerTest, OneProcessGetsItsShareOfConnectionsAndTheOthersKeepTheirs) {
  std::vector<std::unique_ptr<RawPeer>> peers;
  size_t answered = 0;
  for (int peer = 0; peer < 80; ++peer) {
    peers.push_back(std::make_unique<RawPeer>(runtimeFolder(), extension()));
    uint32_t source = 0;
    uint32_t sink = 0;
    answered += *peers.back() && peers.back()->hello(source, sink) ? 1 : 0;
  }
  figure(std::to_string(answered) + " of 80 connections answered");
  // This process's own connection counts towards its share.
  EXPECT_EQ(answered, standin::ipc::SessionSlots::Limits{}.perProcess - 1);
  peers.clear();
  wellBehavedRoad();
  expectBackWhereItStarted();
}

TEST_F(HostilePeerTest, APeerThatFloodsRequestsAndReadsNoRepliesLosesItsConnection) {
  RawPeer peer(runtimeFolder(), extension());
  ASSERT_TRUE(peer);
  peer.setNonBlocking();
  size_t sent = 0;
  bool closed = false;
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (!closed && sent < 1'000'000 && std::chrono::steady_clock::now() < until) {
    if (peer.send(wire::makeMessage<wire::HelloMessage>(sent + 1), -1, true)) {
      ++sent;
    } else if (errno == EAGAIN) {
      pollfd ready{peer.fd(), POLLOUT | POLLRDHUP, 0};
      poll(&ready, 1, 10);
      closed = (ready.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    } else {
      closed = true;
    }
  }
  const Usage during = usageOf(extension());
  closed = closed || peer.hungUp(1s);
  figure(std::to_string(sent) + " requests sent, connection " + (closed ? "ended" : "kept") + "; resident " +
         std::to_string((during.residentKB - baseline_.residentKB) / 1024) + " MB above the start");
  EXPECT_TRUE(closed) << "the flooding peer kept its connection";
  wellBehavedRoad();
  expectBackWhereItStarted();
}

TEST_F(HostilePeerTest, AMessageOfAnotherVersionOrSizeEndsTheConnectionAtOnce) {
  // Each from a served peer (its Hello answered), so that nothing but the
  // refusal can end its connection.
  auto request = wire::makeMessage<wire::StreamRequestMessage>(wire::MessageType::StartStream, 9);
  auto firstVersion = request;
  firstVersion.header.version = 1;
  auto unknown = request;
  unknown.header.type = 99;
  struct Case {
    const char* what;
    const void* bytes;
    size_t size;
  };
  const size_t withoutBeginBy = sizeof request - sizeof request.beginByNanoseconds;
  for (const Case& item : {Case{"a start request of the first version and size", &firstVersion, withoutBeginBy},
                           Case{"a start request of this version cut short", &request, withoutBeginBy},
                           Case{"a message of an unknown type", &unknown, sizeof unknown}}) {
    RawPeer peer(runtimeFolder(), extension());
    uint32_t source = 0;
    uint32_t sink = 0;
    ASSERT_TRUE(peer.hello(source, sink)) << item.what;
    ASSERT_TRUE(wire::sendPacket(peer.fd(), item.bytes, item.size, nullptr, 0, false)) << item.what;
    // The request limit is 10 s: a peer left to wait it out was ignored.
    EXPECT_TRUE(peer.hungUp(8s)) << item.what << " was ignored";
  }
  wellBehavedRoad();
  expectBackWhereItStarted();
}

TEST_F(HostilePeerTest, IdleConnectionsOfOneProcessLockNobodyOutAndAreClosedSoon) {
  // One process opens as many connections as there are slots and never says Hello.
  std::vector<std::unique_ptr<RawPeer>> idle;
  for (int connection = 0; connection < 64; ++connection) {
    idle.push_back(std::make_unique<RawPeer>(runtimeFolder(), extension()));
  }
  // The application (this process) and a new video program are served all the same.
  wellBehavedRoad();
  const auto started = std::chrono::steady_clock::now();
  size_t closed = 0;
  for (auto& connection : idle) {
    closed += !*connection || connection->hungUp(standin::ipc::SessionSlots::kHelloDeadline + 3s) ? 1 : 0;
  }
  figure(std::to_string(closed) + " of 64 idle connections closed within " +
         std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              started)
                            .count()) +
         " ms");
  EXPECT_EQ(closed, idle.size());
  idle.clear();
  expectBackWhereItStarted();
}

TEST_F(HostilePeerTest, ConnectionsThatSayHelloAndNothingElseHoldTheirPlacesOnlyBriefly) {
  // Four processes, as many connections as video programs have slots, each
  // says Hello and then nothing.
  std::vector<std::unique_ptr<IdleProcess>> idle;
  size_t answered = 0;
  for (int process = 0; process < 4; ++process) {
    idle.push_back(std::make_unique<IdleProcess>(runtimeFolder(), extension(), 16));
    answered += idle.back()->answered();
  }
  EXPECT_EQ(answered, standin::ipc::SessionSlots::Limits{}.general);
  // Once their deadline has passed, a video program is served all the same.
  size_t refused = 0;
  const bool served = eventually([&] {
    RawPeer viewer(runtimeFolder(), extension());
    uint32_t source = 0;
    uint32_t sink = 0;
    const auto status = viewer.hello(source, sink) ? viewer.start(source) : std::nullopt;
    refused += status && status->status == 0 ? 0 : 1;
    return status && status->status == 0;
  });
  figure(std::to_string(answered) + " idle connections of 4 processes; a video program refused " +
         std::to_string(refused) + " times before it was served");
  EXPECT_TRUE(served) << "idle connections locked the video programs out";
  wellBehavedRoad();
  idle.clear();
  expectBackWhereItStarted();
}

TEST_F(HostilePeerTest, SixtyFourVideoProgramsAndTheApplicationAreServedAtOnce) {
  // 63 video programs read on while a 64th and the application do the road.
  std::vector<std::unique_ptr<ChildProcess>> viewers;
  for (int viewer = 0; viewer < 63; ++viewer) {
    viewers.push_back(std::make_unique<ChildProcess>(IPC_TEST_READER, std::vector<std::string>{kPublishedUID, "30", "--stay"}));
  }
  for (auto& viewer : viewers) {
    ASSERT_TRUE(viewer->waitForLineStartingWith("reading")) << "a video program could not open the camera";
  }
  wellBehavedRoad();
  // Each of the others got 30 frames in a row, whole.
  size_t missed = 0;
  for (auto& viewer : viewers) {
    uint64_t previous = 0;
    for (int index = 0; index < 30; ++index) {
      auto line = viewer->waitForLineStartingWith("frame ");
      ASSERT_TRUE(line) << "a video program got " << index << " frames";
      unsigned long long number = 0;
      ASSERT_EQ(std::sscanf(line->c_str(), "frame %llu", &number), 1);
      EXPECT_NE(line->find(" whole"), std::string::npos) << *line;
      missed += previous != 0 && number != previous + 1 ? number - previous - 1 : 0;
      previous = number;
    }
  }
  figure("64 video programs and the application: " + std::to_string(missed) +
         " frames missed by the 63 that read on");
  EXPECT_EQ(missed, 0u);
  viewers.clear();
  expectBackWhereItStarted();
}

TEST_F(HostilePeerTest, PastClientsAreForgotten) {
  // Clients that come, start the source stream and go. One process may
  // hold only its share at once, and the extension lets go of each a
  // moment after it has gone: a client turned away tries again.
  const auto cycles = [&](int count) {
    for (int cycle = 0; cycle < count; ++cycle) {
      bool served = false;
      for (int attempt = 0; attempt < 500 && !served; ++attempt) {
        RawPeer peer(runtimeFolder(), extension());
        uint32_t source = 0;
        uint32_t sink = 0;
        if (!peer.hello(source, sink)) {
          std::this_thread::sleep_for(2ms);
          continue;
        }
        auto status = peer.start(source);
        ASSERT_TRUE(status) << "cycle " << cycle << " attempt " << attempt;
        ASSERT_EQ(status->status, 0);
        served = true;
      }
      ASSERT_TRUE(served) << "cycle " << cycle;
      if (cycle % 100 == 99) {
        // The extension reports every start and stop: read them, or its output fills up.
        extension_->waitForLine([](const std::string&) { return false; }, 20ms);
      }
    }
  };
  // One video program reads all along, so every frame sent passes whoever is remembered.
  ChildProcess reader(IPC_TEST_READER, {kPublishedUID, "1", "--stay"});
  ASSERT_TRUE(reader.waitForLineStartingWith("frame "));
  cycles(500);
  std::this_thread::sleep_for(300ms);
  const Usage warm = usageOf(extension());
  constexpr int kCycles = 3000;
  const auto started = std::chrono::steady_clock::now();
  cycles(kCycles);
  const auto took = std::chrono::steady_clock::now() - started;
  std::this_thread::sleep_for(300ms);
  const Usage after = usageOf(extension());
  const long grownBytes = (after.residentKB - warm.residentKB) * 1024;
  figure(std::to_string(kCycles) + " connect, start, disconnect cycles in " +
         std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms: resident " +
         std::to_string(grownBytes / kCycles) + " bytes per cycle");
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The sanitizers keep freed memory and thread state aside: only a plain build tells.
  EXPECT_LT(grownBytes / kCycles, 100) << describe(warm) << " -> " << describe(after);
#endif
  wellBehavedRoad();
}

TEST_F(HostilePeerTest, SilentEndpointsDelayAListingOnlyBriefly) {
  // Three endpoints that take connections and never answer.
  std::vector<FileDescriptor> silent;
  std::vector<std::string> paths;
  for (pid_t pid : {getppid(), pid_t{1}, pid_t{2}}) {
    paths.push_back(runtimeFolder() + "/endpoints/" + std::to_string(pid) + ".sock");
    silent.push_back(wire::listenAt(paths.back()));
    ASSERT_TRUE(silent.back());
  }
  const auto started = std::chrono::steady_clock::now();
  std::vector<CMIOObjectID> listed;
  std::thread lister([&] { listed = devices(); });
  // Asked all at once: each endpoint has its connection before the listing
  // gives up on any of them (it hangs up on each once it stops waiting).
  std::vector<FileDescriptor> accepted(silent.size());
  size_t acceptedBeforeFirstHangUp = 0;
  bool hungUp = false;
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!hungUp && acceptedBeforeFirstHangUp < silent.size() && std::chrono::steady_clock::now() < until) {
    std::vector<pollfd> watched;
    for (size_t index = 0; index < silent.size(); ++index) {
      watched.push_back(accepted[index] ? pollfd{accepted[index].get(), POLLRDHUP, 0}
                                        : pollfd{silent[index].get(), POLLIN, 0});
    }
    if (poll(watched.data(), watched.size(), 50) <= 0) {
      continue;
    }
    for (size_t index = 0; index < silent.size(); ++index) {
      if (accepted[index]) {
        hungUp = hungUp || (watched[index].revents & (POLLRDHUP | POLLHUP)) != 0;
      } else if ((watched[index].revents & POLLIN) != 0) {
        int error = 0;
        accepted[index] = wire::acceptFrom(silent[index].get(), error);
        acceptedBeforeFirstHangUp += accepted[index] ? 1 : 0;
      }
    }
  }
  lister.join();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  figure("a listing with three silent endpoints took " + std::to_string(took.count()) + " ms");
  EXPECT_EQ(acceptedBeforeFirstHangUp, silent.size()) << "the silent endpoints were asked one after another";
  EXPECT_TRUE(std::find(listed.begin(), listed.end(), *device_) != listed.end());
  accepted.clear();
  for (const auto& path : paths) {
    unlink(path.c_str());
  }
  silent.clear();
  wellBehavedRoad();
  expectBackWhereItStarted();
}

}  // namespace
}  // namespace ipc_test

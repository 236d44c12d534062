// A running camera extension against local programs that misbehave on
// purpose: each test plays one attack (bounded in count and time), then
// checks that a well-behaved video program and producer still get every
// frame and that the extension's descriptors, mappings and memory are back
// where they started. A misbehaving peer may lose its own connection, never
// the camera.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <StandIn/FoundationControl.h>

#include "ipc/publish/SessionSlots.h"
#include "ipc/publish/StreamEndpoint.h"
#include "ipc/transport/Messages.h"
#include "ipc/transport/SeqPacketSocket.h"
#include "media/iosurface/SurfaceMemory.h"
#include "IpcTestSupport.h"
#include "programs/TestFrames.h"

namespace ipc_test {
namespace {

using standin::ipc::FileDescriptor;
namespace wire = standin::ipc;

// What the kernel says the extension holds.
struct Usage {
  size_t descriptors = 0;
  size_t mappings = 0;
  size_t blockMappings = 0;  // shared-memory blocks of frames
  long residentKB = 0;
  long addressSpaceKB = 0;
  long threads = 0;
};

Usage usageOf(pid_t pid) {
  Usage usage;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(proc + "/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++usage.descriptors;
  }
  std::ifstream maps(proc + "/maps");
  for (std::string line; std::getline(maps, line);) {
    ++usage.mappings;
    usage.blockMappings += line.find("/memfd:") != std::string::npos ? 1 : 0;
  }
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string name;
    long value = 0;
    fields >> name >> value;
    if (name == "VmRSS:") {
      usage.residentKB = value;
    } else if (name == "VmSize:") {
      usage.addressSpaceKB = value;
    } else if (name == "Threads:") {
      usage.threads = value;
    }
  }
  return usage;
}

std::string describe(const Usage& usage) {
  return std::to_string(usage.descriptors) + " descriptors, " + std::to_string(usage.mappings) + " mappings (" +
         std::to_string(usage.blockMappings) + " frame blocks), " + std::to_string(usage.residentKB / 1024) +
         " MB resident, " + std::to_string(usage.addressSpaceKB / 1024) + " MB of address space, " +
         std::to_string(usage.threads) + " threads";
}

void figure(const std::string& text) {
  std::printf("figure: %s\n", text.c_str());
  std::fflush(stdout);
}

// The producer of this process: the sink queue and the one sample in flight.
class Producer {
 public:
  explicit Producer(CMIOObjectID device) : stream_(device, kCMIODevicePropertyScopeOutput, altered, this) {}
  ~Producer() {
    stream_.stop();
    stream_.detach();
    while (const void* element = CMSimpleQueueDequeue(stream_.queue())) {
      CFRelease(element);
    }
  }
  OSStatus start() { return stream_.start(); }
  OSStatus stop() { return stream_.stop(); }
  bool pushAndWait(uint64_t number) {
    CMSampleBufferRef sample = makeFrame(number);
    std::unique_lock lock(mutex_);
    inFlight_ = sample;
    if (CMSimpleQueueEnqueue(stream_.queue(), sample) != noErr) {
      inFlight_ = nullptr;
      CFRelease(sample);
      return false;
    }
    return taken_.wait_for(lock, kPatience, [&] { return inFlight_ == nullptr; });
  }

 private:
  static void altered(CMIOStreamID, void* token, void* refCon) {
    auto* self = static_cast<Producer*>(refCon);
    {
      std::lock_guard lock(self->mutex_);
      if (token != nullptr && token == self->inFlight_) {
        self->inFlight_ = nullptr;
      }
    }
    self->taken_.notify_all();
  }

  StreamQueue stream_;
  std::mutex mutex_;
  std::condition_variable taken_;
  const void* inFlight_ = nullptr;
};

// A raw connection to the extension's endpoint, speaking the protocol as
// far as the attack needs.
class RawPeer {
 public:
  RawPeer(const std::string& runtimeFolder, pid_t extension) {
    int error = 0;
    socket_ = wire::connectTo(runtimeFolder + "/endpoints/" + std::to_string(extension) + ".sock", error);
  }
  explicit operator bool() const { return static_cast<bool>(socket_); }
  int fd() const { return socket_.get(); }

  template <typename Record>
  bool send(const Record& record, int fd = -1, bool dontWait = false) {
    return wire::sendPacket(socket_.get(), &record, sizeof record, fd >= 0 ? &fd : nullptr, fd >= 0 ? 1 : 0,
                            dontWait);
  }
  // The next packet of that type, skipping others; nullopt when the
  // connection ends or nothing comes in time.
  template <typename Record>
  std::optional<Record> receive(std::chrono::milliseconds timeout = 5s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      pollfd ready{socket_.get(), POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) {
        continue;
      }
      wire::Packet packet;
      if (wire::receivePacket(socket_.get(), packet) == wire::ReceiveResult::Closed) {
        return std::nullopt;
      }
      if (auto record = wire::readMessage<Record>(packet)) {
        return record;
      }
    }
    return std::nullopt;
  }
  // The handles of the device's source and sink streams.
  bool hello(uint32_t& source, uint32_t& sink) {
    if (!send(wire::makeMessage<wire::HelloMessage>(next_++))) {
      return false;
    }
    auto description = receive<wire::DescriptionMessage>();
    if (!description || description->deviceCount == 0) {
      return false;
    }
    for (uint32_t index = 0; index < description->devices[0].streamCount; ++index) {
      const auto& stream = description->devices[0].streams[index];
      (stream.direction == wire::WireDirection::Sink ? sink : source) = stream.handle;
    }
    return true;
  }
  std::optional<wire::StatusMessage> start(uint32_t handle) {
    auto request = wire::makeMessage<wire::StreamRequestMessage>(wire::MessageType::StartStream, next_++);
    request.stream = handle;
    if (!send(request)) {
      return std::nullopt;
    }
    return receive<wire::StatusMessage>();
  }
  // Whether the extension has hung up on this peer (what it sent is read and dropped).
  bool hungUp(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      pollfd ready{socket_.get(), POLLIN | POLLRDHUP, 0};
      if (poll(&ready, 1, 50) > 0) {
        if ((ready.revents & (POLLRDHUP | POLLHUP)) != 0) {
          return true;
        }
        wire::Packet packet;
        if (wire::receivePacket(socket_.get(), packet) == wire::ReceiveResult::Closed) {
          return true;
        }
      }
    }
    return false;
  }
  void setNonBlocking() { fcntl(socket_.get(), F_SETFL, fcntl(socket_.get(), F_GETFL) | O_NONBLOCK); }

 private:
  FileDescriptor socket_;
  uint64_t next_ = 1;
};

// A sealed memfd of `size` bytes: sparse, so it costs the attacker nothing.
FileDescriptor sealedBlock(uint64_t size) {
  FileDescriptor fd(memfd_create("hostile", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (ftruncate(fd.get(), static_cast<off_t>(size)) != 0 ||
      fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    return {};
  }
  return fd;
}

// A frame record of the test format on a block of `blockSize` bytes.
wire::FrameMessage frameRecord(uint32_t stream, uint64_t block, uint64_t blockSize, uint64_t token) {
  auto frame = wire::makeMessage<wire::FrameMessage>();
  frame.stream = stream;
  frame.token = token;
  frame.block = block;
  frame.blockSize = blockSize;
  frame.width = kFrameWidth;
  frame.height = kFrameHeight;
  frame.bytesPerRow = kFrameWidth * 4;
  frame.dataSize = kFrameWidth * kFrameHeight * 4;
  frame.pixelFormat = kCVPixelFormatType_32BGRA;
  frame.duration = {1, 30, 1, 0};
  frame.presentationTime = {static_cast<int64_t>(token), 30, 1, 0};
  return frame;
}

// What the extension's resident size may differ by after an attack. The
// thread sanitizer keeps state for every thread that ever ran (a session
// has a few), so under it the resident size says nothing about ours.
#ifdef __SANITIZE_THREAD__
constexpr long kResidentSlackKB = 1024 * 1024;
#else
constexpr long kResidentSlackKB = 16 * 1024;
#endif

// How often the test extension sends a source frame, in ms. A viewer that
// keeps up is owed every frame; the instrumented viewer of the thread build
// cannot keep up with 100 a second on a busy machine, so there it reads at
// the camera's own rate.
#ifdef __SANITIZE_THREAD__
constexpr const char* kSourcePeriodMs = "33";
#else
constexpr const char* kSourcePeriodMs = "10";
#endif

class HostilePeerTest : public IpcTest {
 protected:
  void SetUp() override {
    IpcTest::SetUp();
    // This process plays the application: a client with a code identity.
    const std::string application = "/Applications/Hostile Test App.app";
    std::filesystem::create_directories(runtimeFolder() + application + "/Contents");
    std::ofstream(runtimeFolder() + application + "/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.example.hostile-test-app</string>"
           "<key>StandInTeamIdentifier</key><string>TESTTEAM01</string></dict></plist>\n";
    standin::foundation::setMainBundlePath(application);
    extension_ = std::make_unique<ChildProcess>(IPC_TEST_PUBLISHER,
                                                std::vector<std::string>{"--source-period", kSourcePeriodMs});
    ASSERT_TRUE(extension_->waitForLineStartingWith("serving"));
    device_ = waitForDevice(kPublishedUID);
    ASSERT_TRUE(device_);
    producer_ = std::make_unique<Producer>(*device_);
    ASSERT_EQ(producer_->start(), kCMIOHardwareNoError);
    // Warm: pools filled, this process connected; then the baseline.
    wellBehavedRoad();
    wellBehavedRoad();
    std::this_thread::sleep_for(300ms);
    baseline_ = usageOf(extension_->pid());
  }
  void TearDown() override {
    producer_.reset();
    extension_.reset();
    standin::foundation::resetMainBundlePath();
    IpcTest::TearDown();
  }

  // A video program reads 30 frames, every one whole and none missing, and
  // this process's producer has 10 frames consumed whole and in order.
  void wellBehavedRoad() {
    ChildProcess viewer(IPC_TEST_READER, {kPublishedUID, "30"});
    uint64_t previous = 0;
    for (int index = 0; index < 30; ++index) {
      auto line = viewer.waitForLineStartingWith("frame ");
      ASSERT_TRUE(line) << "the video program got " << index << " frames";
      unsigned long long number = 0;
      unsigned long long host = 0;
      char state[16] = {};
      ASSERT_EQ(std::sscanf(line->c_str(), "frame %llu host %llu %15s", &number, &host, state), 3);
      EXPECT_STREQ(state, "whole");
      if (previous != 0) {
        EXPECT_EQ(number, previous + 1) << "a frame went missing";
      }
      previous = number;
    }
    EXPECT_EQ(viewer.wait(), 0);
    // Started afresh: the test extension consumes from the client that
    // started its sink last, which may have been an attacker.
    ASSERT_EQ(producer_->stop(), kCMIOHardwareNoError);
    ASSERT_EQ(producer_->start(), kCMIOHardwareNoError);
    for (int index = 0; index < 10; ++index) {
      const uint64_t number = nextProduced_++;
      ASSERT_TRUE(producer_->pushAndWait(number)) << number;
      // What an attacker had consumed before may still be in the report.
      auto line = extension_->waitForLineStartingWith("consumed " + std::to_string(number) + " ");
      ASSERT_TRUE(line) << number;
      EXPECT_EQ(line->rfind("consumed " + std::to_string(number) + " whole", 0), 0u) << *line;
    }
  }

  // Everything the attack cost the extension has been given back.
  void expectBackWhereItStarted() {
    Usage now;
    const bool back = eventually(
        [&] {
          now = usageOf(extension_->pid());
          // Frame blocks each hold a descriptor; the recycler may keep a few
          // more free ones than before (a bounded number per size). Other
          // mappings are not compared: the C library keeps the arenas of
          // threads that have ended (bounded by the number of cores).
          return now.descriptors - now.blockMappings <= baseline_.descriptors - baseline_.blockMappings &&
                 now.blockMappings <= baseline_.blockMappings + standin::media::kFreeBlocksPerSize &&
                 now.residentKB <= baseline_.residentKB + kResidentSlackKB;
        },
        10s);
    EXPECT_TRUE(back) << "before: " << describe(baseline_) << "\nafter: " << describe(now);
    figure("extension before: " + describe(baseline_) + "; after: " + describe(now));
  }

  pid_t extension() const { return extension_->pid(); }

  std::unique_ptr<ChildProcess> extension_;
  std::optional<CMIOObjectID> device_;
  std::unique_ptr<Producer> producer_;
  uint64_t nextProduced_ = 1'000'000;  // apart from any number an attacker sends
  Usage baseline_;
};

TEST_F(HostilePeerTest, FramesThatClaimHugeBlocksMapNothing) {
  constexpr int kPeers = 4;
  constexpr int kFramesEach = 16;
  constexpr uint64_t kClaimed = uint64_t{1} << 36;
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int peer = 0; peer < kPeers; ++peer) {
    peers.push_back(std::make_unique<RawPeer>(runtimeFolder(), extension()));
    ASSERT_TRUE(*peers.back());
    for (int frame = 0; frame < kFramesEach; ++frame) {
      FileDescriptor block = sealedBlock(kClaimed);
      ASSERT_TRUE(block);
      const uint64_t serial = static_cast<uint64_t>(peer * kFramesEach + frame + 1);
      ASSERT_TRUE(peers.back()->send(frameRecord(0, serial, kClaimed, serial), block.get()));
    }
  }
  std::this_thread::sleep_for(500ms);
  const Usage during = usageOf(extension());
  const long grownMB = (during.addressSpaceKB - baseline_.addressSpaceKB) / 1024;
  figure("address space grown by " + std::to_string(grownMB) + " MB under " +
         std::to_string(kPeers * kFramesEach) + " claims of " + std::to_string(kClaimed >> 30) + " GB");
  EXPECT_LT(grownMB, 1024);
  peers.clear();
  wellBehavedRoad();
  expectBackWhereItStarted();
}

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

TEST_F(HostilePeerTest, ReadersThatNeverReadPinABoundedNumberOfFrames) {
  std::vector<std::unique_ptr<RawPeer>> readers;
  // One after another, so that each would pin frames of its own: the
  // extension sends 100 a second, none is read or released.
  for (int reader = 0; reader < 8; ++reader) {
    readers.push_back(std::make_unique<RawPeer>(runtimeFolder(), extension()));
    uint32_t source = 0;
    uint32_t sink = 0;
    ASSERT_TRUE(readers.back()->hello(source, sink));
    auto status = readers.back()->start(source);
    ASSERT_TRUE(status);
    ASSERT_EQ(status->status, 0);
    std::this_thread::sleep_for(250ms);
  }
  const Usage during = usageOf(extension());
  figure("8 readers that never read pin " + std::to_string(during.blockMappings - baseline_.blockMappings) +
         " frame blocks");
  // Two of them fill what all readers may hold together; past that each
  // gets no more than a reader that keeps up would hold.
  EXPECT_LE(during.blockMappings, baseline_.blockMappings + standin::ipc::StreamEndpoint::kMaxLentToAllReaders +
                                      8 * standin::ipc::StreamEndpoint::kFairShare + 8);
  readers.clear();
  wellBehavedRoad();
  expectBackWhereItStarted();
}

TEST_F(HostilePeerTest, ReadersThatHoldTheirFramesCostOnlyThemselves) {
  // Two readers that take frames and never give them back fill what all
  // readers may hold together; a video program that comes after them still
  // gets every frame.
  std::vector<std::unique_ptr<RawPeer>> hoarders;
  for (int reader = 0; reader < 2; ++reader) {
    hoarders.push_back(std::make_unique<RawPeer>(runtimeFolder(), extension()));
    uint32_t source = 0;
    uint32_t sink = 0;
    ASSERT_TRUE(hoarders.back()->hello(source, sink));
    auto status = hoarders.back()->start(source);
    ASSERT_TRUE(status);
    ASSERT_EQ(status->status, 0);
  }
  std::this_thread::sleep_for(500ms);  // 50 frames sent: both hold all they may
  wellBehavedRoad();
  hoarders.clear();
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
#if !defined(__SANITIZE_THREAD__)
  EXPECT_EQ(missed, 0u);  // under the thread sanitizer 64 readers need not keep up
#endif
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

TEST_F(HostilePeerTest, ASinkOwnerThatNeverReadsLosesItsConnection) {
  RawPeer owner(runtimeFolder(), extension());
  uint32_t source = 0;
  uint32_t sink = 0;
  ASSERT_TRUE(owner.hello(source, sink));
  auto status = owner.start(sink);
  ASSERT_TRUE(status);
  ASSERT_EQ(status->status, 0);
  const uint64_t blockSize = (kFrameWidth * kFrameHeight * 4 + 4095) / 4096 * 4096;
  FileDescriptor block = sealedBlock(blockSize);
  ASSERT_TRUE(block);
  owner.setNonBlocking();
  // Frames as fast as the socket takes them; the credits and releases that
  // come back are never read.
  size_t sent = 0;
  bool closed = false;
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (!closed && std::chrono::steady_clock::now() < until) {
    if (owner.send(frameRecord(sink, 1, blockSize, sent + 1), block.get(), true)) {
      ++sent;
    } else if (errno == EAGAIN) {
      pollfd ready{owner.fd(), POLLOUT | POLLRDHUP, 0};
      poll(&ready, 1, 10);
      closed = (ready.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    } else {
      closed = true;
    }
  }
  closed = closed || owner.hungUp(1s);
  figure(std::to_string(sent) + " sink frames sent, connection " + (closed ? "ended" : "kept"));
  EXPECT_TRUE(closed) << "the owner that never reads kept its connection";
  wellBehavedRoad();
  expectBackWhereItStarted();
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
  const auto listed = devices();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  figure("a listing with three silent endpoints took " + std::to_string(took.count()) + " ms");
  EXPECT_LT(took, 4s);
  EXPECT_TRUE(std::find(listed.begin(), listed.end(), *device_) != listed.end());
  for (const auto& path : paths) {
    unlink(path.c_str());
  }
  silent.clear();
  wellBehavedRoad();
  expectBackWhereItStarted();
}

}  // namespace
}  // namespace ipc_test

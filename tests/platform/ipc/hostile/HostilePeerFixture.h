// A running camera extension against local programs that misbehave on
// purpose: each test plays one attack (bounded in count and time), then
// checks that a well-behaved video program and producer still get every
// frame and that the extension's descriptors, mappings and memory are back
// where they started. This is the fixture those tests share.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

inline Usage usageOf(pid_t pid) {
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

inline std::string describe(const Usage& usage) {
  return std::to_string(usage.descriptors) + " descriptors, " + std::to_string(usage.mappings) + " mappings (" +
         std::to_string(usage.blockMappings) + " frame blocks), " + std::to_string(usage.residentKB / 1024) +
         " MB resident, " + std::to_string(usage.addressSpaceKB / 1024) + " MB of address space, " +
         std::to_string(usage.threads) + " threads";
}

inline void figure(const std::string& text) {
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

// A process of its own (forked) that opens `count` connections, says Hello
// on each and then nothing until it is killed.
class IdleProcess {
 public:
  IdleProcess(const std::string& runtimeFolder, pid_t extension, int count) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(ready[0]);
      std::vector<std::unique_ptr<RawPeer>> peers;
      char answered = 0;
      for (int connection = 0; connection < count; ++connection) {
        peers.push_back(std::make_unique<RawPeer>(runtimeFolder, extension));
        uint32_t source = 0;
        uint32_t sink = 0;
        answered += *peers.back() && peers.back()->hello(source, sink) ? 1 : 0;
      }
      (void)!write(ready[1], &answered, 1);
      while (true) {
        pause();
      }
    }
    close(ready[1]);
    pollfd done{ready[0], POLLIN, 0};
    char answered = 0;
    if (pid_ > 0 && poll(&done, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) > 0 &&
        read(ready[0], &answered, 1) == 1) {
      answered_ = static_cast<size_t>(answered);
    }
    close(ready[0]);
  }
  ~IdleProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  IdleProcess(const IdleProcess&) = delete;
  IdleProcess& operator=(const IdleProcess&) = delete;
  size_t answered() const { return answered_; }

 private:
  pid_t pid_ = -1;
  size_t answered_ = 0;
};

// A sealed memfd of `size` bytes: sparse, so it costs the attacker nothing.
inline FileDescriptor sealedBlock(uint64_t size) {
  FileDescriptor fd(memfd_create("hostile", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (ftruncate(fd.get(), static_cast<off_t>(size)) != 0 ||
      fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    return {};
  }
  return fd;
}

// A frame record of the test format on a block of `blockSize` bytes.
inline wire::FrameMessage frameRecord(uint32_t stream, uint64_t block, uint64_t blockSize, uint64_t token) {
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
// has a few), so under it the resident size says nothing about ours; the
// address sanitizer keeps what was freed in quarantine and the state of the
// threads of 64 sessions a while (its own leak check counts the leaks).
#ifdef __SANITIZE_THREAD__
constexpr long kResidentSlackKB = 1024 * 1024;
#elif defined(__SANITIZE_ADDRESS__)
constexpr long kResidentSlackKB = 64 * 1024;
#else
constexpr long kResidentSlackKB = 16 * 1024;
#endif

// How often the test extension sends a source frame, in ms, at most: each
// frame also waits until every reader has let it go (for at most
// kLockstepMs), so readers set the pace and one that reads every frame is
// owed every frame at any load; only readers that hold on to frames (the
// attackers) cost the wait, once per frame they hold.
constexpr const char* kSourcePeriodMs = "10";
constexpr const char* kLockstepMs = "250";

// For an attack in which readers hold on to frames on purpose: the test
// extension sends by the clock alone meanwhile, so that they get frames.
class ByTheClock {
 public:
  explicit ByTheClock(pid_t extension) : extension_(extension) { ::kill(extension_, SIGUSR1); }
  ~ByTheClock() { end(); }
  void end() const {
    if (!ended_) {
      ::kill(extension_, SIGUSR2);
      ended_ = true;
    }
  }

 private:
  const pid_t extension_;
  mutable bool ended_ = false;
};

class HostilePeerTest : public IpcTest {
 protected:
  void SetUp() override {
    IpcTest::SetUp();
    // This process plays the application: the identity the build's code
    // requirement names, which has a place of its own.
    const std::string application = "/Applications/Hostile Test App.app";
    std::filesystem::create_directories(runtimeFolder() + application + "/Contents");
    std::ofstream(runtimeFolder() + application + "/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>" KESTRO_APP_BUNDLE_ID "</string>"
           "<key>StandInTeamIdentifier</key><string>" KESTRO_TEAM_ID "</string></dict></plist>\n";
    standin::foundation::setMainBundlePath(application);
    extension_ = std::make_unique<ChildProcess>(IPC_TEST_PUBLISHER,
                                                std::vector<std::string>{"--source-period", kSourcePeriodMs,
                                                                         "--source-lockstep", kLockstepMs});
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

}  // namespace ipc_test

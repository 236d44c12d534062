// A small camera extension for the cross-process tests: one device with a
// source stream that sends numbered frames every 10 ms while anyone reads,
// and a sink stream whose consume loop reports what it takes. Every
// framework callback is reported on stdout, one line each.
//
// ipc_test_publisher [--uid UID] [--name NAME] [--sink-pause MS] [--source-period MS]
//                    [--source-lockstep MS]
//
// With --source-lockstep, each source frame waits (up to MS) until every
// process it went to has let it go before the next is sent: readers set the
// pace, so one that reads every frame is sent every frame at any load, and
// only one that holds on to frames costs the wait. SIGUSR1 sends by the
// clock alone from then on, SIGUSR2 goes back to the lockstep (for attacks
// in which readers hold frames on purpose).
#include <StandIn/ExtensionClient.h>
#include <mac/CMIOExtension.h>
#include <dispatch/dispatch.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "TestFrames.h"

namespace {

std::atomic<bool> lockstepPaused{false};  // set from signal handlers: lock-free
static_assert(std::atomic<bool>::is_always_lock_free);

// Builds a provider, a device and two streams in main(), links them, and then leaves the process
// to the framework, which drives the rest through callbacks. The source stream owns a thread that
// runs from the first reader's start to the last reader's stop. The sink stream has no thread: it
// asks for one sample at a time and asks again from inside each answer, with a session number to
// tell current answers from stale ones. Output from all of these threads goes through report().
std::mutex outputMutex;
// The lock keeps lines from different threads whole. The flush hands each line to a waiting test
// at once, even when stdout is a pipe and would otherwise be buffered.
void report(const std::string& line) {
  std::lock_guard lock(outputMutex);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

mac::CMIOExtensionStreamFormatList makeFormats() {
  CMVideoFormatDescriptionRef description = nullptr;
  CMVideoFormatDescriptionCreate(kCFAllocatorDefault, kCVPixelFormatType_32BGRA, ipc_test::kFrameWidth,
                                 ipc_test::kFrameHeight, nullptr, &description);
  // The longest, the shortest and the only listed frame duration are all 1/30 s, whatever period
  // the source really sends at.
  auto format = std::make_shared<mac::CMIOExtensionStreamFormat>(description, CMTimeMake(1, 30), CMTimeMake(1, 30),
                                                                 std::vector<CMTime>{CMTimeMake(1, 30)});
  CFRelease(description);
  return {format};
}

// What both streams answer alike.
class StreamBase : public mac::NSObject, public mac::CMIOExtensionStreamSource {
 public:
  const mac::CMIOExtensionStreamFormatList& formats() override { return formats_; }
  // No property is advertised; the getter below answers with an empty object, and the setter
  // accepts a change without storing it.
  mac::CMIOExtensionPropertySet availableProperties() override { return {}; }
  std::shared_ptr<mac::CMIOExtensionStreamProperties> streamPropertiesForProperties(
      const mac::CMIOExtensionPropertySet&, mac::NSErrorSlot) override {
    return std::make_shared<mac::CMIOExtensionStreamProperties>();
  }
  bool setStreamProperties(const std::shared_ptr<mac::CMIOExtensionStreamProperties>&, mac::NSErrorSlot) override {
    return true;
  }

 protected:
  // A member rather than a temporary, because formats() returns a reference to it.
  mac::CMIOExtensionStreamFormatList formats_ = makeFormats();
};

class SourceStream : public StreamBase {
 public:
  SourceStream(int periodMs, int lockstepMs) : periodMs_(periodMs), lockstepMs_(lockstepMs) {
    stream = std::make_shared<mac::CMIOExtensionStream>(
        "Test Source", mac::NSUUID::initWithUUIDString("11111111-2222-3333-4444-555555555555"),
        mac::CMIOExtensionStreamDirectionSource, mac::CMIOExtensionStreamClockTypeHostTime, this);
  }
  bool authorizedToStartStreamForClient(const std::shared_ptr<mac::CMIOExtensionClient>& client) override {
    report("authorize source " + client->impl().name);
    return true;
  }
  bool startStreamAndReturnError(mac::NSErrorSlot) override {
    report("start source");
    if (++readers == 1) {
      sending = true;
      sender = std::thread([this] { send(); });
    }
    return true;
  }
  bool stopStreamAndReturnError(mac::NSErrorSlot) override {
    report("stop source");
    if (--readers == 0) {
      sending = false;
      sender.join();
    }
    return true;
  }

  std::shared_ptr<mac::CMIOExtensionStream> stream;

 private:
  void send() {
    while (sending) {
      CMSampleBufferRef frame = ipc_test::makeFrame(next);
      stream->sendSampleBuffer(frame, mac::CMIOExtensionStreamDiscontinuityFlagNone, ipc_test::hostTimeOf(next));
      if (lockstepMs_ > 0 && !lockstepPaused.load()) {
        waitUntilLetGo(CMSampleBufferGetImageBuffer(frame));
      }
      CFRelease(frame);
      ++next;
      std::this_thread::sleep_for(std::chrono::milliseconds(periodMs_));
    }
  }

  // A buffer that another process still holds cannot be locked for writing.
  void waitUntilLetGo(CVPixelBufferRef pixels) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockstepMs_);
    while (sending && std::chrono::steady_clock::now() < until) {
      if (CVPixelBufferLockBaseAddress(pixels, 0) == kCVReturnSuccess) {
        CVPixelBufferUnlockBaseAddress(pixels, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  int periodMs_;
  int lockstepMs_;
  int readers = 0;
  // Not reset when sending stops, so the numbers run on for the next reader. Only the sending
  // thread touches it, and the join puts one thread's use before the next one's.
  uint64_t next = 1;
  std::atomic<bool> sending{false};
  std::thread sender;
};

class SinkStream : public StreamBase {
 public:
  explicit SinkStream(int pauseMilliseconds) : pause_(pauseMilliseconds) {
    stream = std::make_shared<mac::CMIOExtensionStream>(
        "Test Sink", mac::NSUUID::initWithUUIDString("66666666-7777-8888-9999-AAAAAAAAAAAA"),
        mac::CMIOExtensionStreamDirectionSink, mac::CMIOExtensionStreamClockTypeHostTime, this);
  }
  bool authorizedToStartStreamForClient(const std::shared_ptr<mac::CMIOExtensionClient>& client) override {
    report("authorize sink " + client->impl().name);
    std::lock_guard lock(mutex_);
    // Read again at each request, so samples come from the client authorized last, even in a
    // session that is already running.
    client_ = client;
    return true;
  }
  bool startStreamAndReturnError(mac::NSErrorSlot) override {
    report("start sink");
    std::lock_guard lock(mutex_);
    // The new number also cuts off an earlier session's loop, whose pending answer no longer
    // matches.
    consumeLocked(++session_);
    return true;
  }
  bool stopStreamAndReturnError(mac::NSErrorSlot) override {
    // Said under the lock, after the session ended: every "consumed" line
    // comes before it, none after.
    std::lock_guard lock(mutex_);
    ++session_;
    report("stop sink");
    return true;
  }

  std::shared_ptr<mac::CMIOExtensionStream> stream;

 private:
  // Makes one request and returns; the handler makes the next. The caller holds mutex_, which
  // guards client_. The handler locks mutex_ itself, so it must not run inside this call: that
  // would deadlock.
  void consumeLocked(uint64_t session) {
    stream->consumeSampleBufferFromClient(
        client_, [this, session](CMSampleBufferRef sample, uint64_t sequence, uint32_t, bool,
                                 std::shared_ptr<mac::NSError> error) {
          std::unique_lock lock(mutex_);
          // A late answer ends its loop unreported: if session 1 was stopped, session_ is already
          // 2.
          if (session != session_) {
            return;
          }
          // No new request follows an error, so consuming resumes only with another start.
          if (error) {
            report("consume error " + std::to_string(error->code()));
            return;
          }
          // Without a sample, a short sleep keeps the loop from spinning. The lock is open
          // meanwhile, so that stop and authorize callbacks need not wait for it.
          if (sample == nullptr) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            lock.lock();
          } else {
            uint64_t number = 0;
            // A picture of the wrong size leaves the number at 0; one with a wrong byte is still
            // reported under the number read from it.
            const bool whole = ipc_test::readFrame(sample, number);
            report("consumed " + std::to_string(number) + (whole ? " whole" : " damaged") + " seq " +
                   std::to_string(sequence) + " pts " +
                   std::to_string(CMSampleBufferGetPresentationTimeStamp(sample).value));
            // Plays a slow consumer: the sample is already reported, and only the next request is
            // delayed.
            if (pause_ > 0) {
              lock.unlock();
              std::this_thread::sleep_for(std::chrono::milliseconds(pause_));
              lock.lock();
            }
          }
          // Checked again because the lock was open during the sleeps: a session stopped or
          // replaced in that time must not ask for more.
          if (session == session_) {
            consumeLocked(session);
          }
        });
  }

  const int pause_;
  std::mutex mutex_;
  std::shared_ptr<mac::CMIOExtensionClient> client_;
  uint64_t session_ = 0;
};

class Device : public mac::NSObject, public mac::CMIOExtensionDeviceSource {
 public:
  mac::CMIOExtensionPropertySet availableProperties() override { return {}; }
  std::shared_ptr<mac::CMIOExtensionDeviceProperties> devicePropertiesForProperties(
      const mac::CMIOExtensionPropertySet&, mac::NSErrorSlot) override {
    return std::make_shared<mac::CMIOExtensionDeviceProperties>();
  }
  bool setDeviceProperties(const std::shared_ptr<mac::CMIOExtensionDeviceProperties>&, mac::NSErrorSlot) override {
    return true;
  }
};

class Provider : public mac::NSObject, public mac::CMIOExtensionProviderSource {
 public:
  mac::CMIOExtensionPropertySet availableProperties() override { return {}; }
  std::shared_ptr<mac::CMIOExtensionProviderProperties> providerPropertiesForProperties(
      const mac::CMIOExtensionPropertySet&, mac::NSErrorSlot) override {
    return std::make_shared<mac::CMIOExtensionProviderProperties>();
  }
  bool setProviderProperties(const std::shared_ptr<mac::CMIOExtensionProviderProperties>&, mac::NSErrorSlot) override {
    return true;
  }
  bool connectClient(const std::shared_ptr<mac::CMIOExtensionClient>& client, mac::NSErrorSlot) override {
    report("connect " + client->impl().name);
    return true;
  }
  void disconnectClient(const std::shared_ptr<mac::CMIOExtensionClient>& client) override {
    report("disconnect " + client->impl().name);
  }
};

// The first match wins. A name that comes last has no value after it, so the loop stops short of
// it and the fallback is returned.
std::string option(int argc, char** argv, const char* name, const char* fallback) {
  for (int index = 1; index + 1 < argc; ++index) {
    if (std::strcmp(argv[index], name) == 0) {
      return argv[index + 1];
    }
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  // Ends with the test that started it, also one in a process group of its own.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::signal(SIGUSR1, [](int) { lockstepPaused.store(true); });
  std::signal(SIGUSR2, [](int) { lockstepPaused.store(false); });
  const std::string uid = option(argc, argv, "--uid", "0F0E0D0C-0B0A-0908-0706-050403020100");
  const std::string name = option(argc, argv, "--name", "Test Camera");
  const int sinkPause = std::stoi(option(argc, argv, "--sink-pause", "0"));
  const int sourcePeriod = std::stoi(option(argc, argv, "--source-period", "10"));
  const int sourceLockstep = std::stoi(option(argc, argv, "--source-lockstep", "0"));

  // Lives for the whole process, as an extension's graph does.
  static auto provider = std::make_shared<Provider>();
  static auto device = std::make_shared<Device>();
  static auto source = std::make_shared<SourceStream>(sourcePeriod, sourceLockstep);
  static auto sink = std::make_shared<SinkStream>(sinkPause);
  static auto cmioProvider = std::make_shared<mac::CMIOExtensionProvider>(provider.get(), nullptr);
  static auto cmioDevice = std::make_shared<mac::CMIOExtensionDevice>(name, mac::NSUUID::initWithUUIDString(uid),
                                                                      std::nullopt, device.get());
  cmioDevice->addStream(source->stream, nullptr);
  cmioDevice->addStream(sink->stream, nullptr);
  cmioProvider->addDevice(cmioDevice, nullptr);
  mac::CMIOExtensionProvider::startServiceWithProvider(cmioProvider);
  report("serving " + std::to_string(getpid()));
  dispatch_main();
}

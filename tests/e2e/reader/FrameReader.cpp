// A video program that is not to be trusted, for the end-to-end tests: it
// reads "Kestro Camera" and either tries every way it has to write into the
// frames it is lent, or holds the last frames it got and watches whether any
// of them changes while it holds them. One JSON line on stdout at the end.
//
//   kestro-test-reader --attack FRAMES
//   kestro-test-reader --hold COUNT --seconds S
// The hold mode keeps its frames when the camera goes, and reports on SIGTERM too.
#include <CoreMediaIO/CMIOHardware.h>
#include <CoreVideo/CoreVideo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "extension/KestroStreamContract.h"
#include "media/iosurface/SurfaceMemory.h"
#include "HardwareQueries.h"

namespace {

// Set by the signal handler and polled by the camera search and the main loop. The handler does
// nothing else, so the reporting and releasing stay in main.
std::atomic<bool> ending{false};

void onSignal(int) { ending = true; }


// Paints the start of a frame's memory white: what a viewer would notice.
void paint(void* memory) { std::memset(memory, 0xFF, 4096); }

// Each way of writing into the block behind `pixels`; the names of those that worked.
std::set<std::string> attack(CVPixelBufferRef pixels) {
  std::set<std::string> wrote;
  if (CVPixelBufferLockBaseAddress(pixels, 0) == kCVReturnSuccess) {
    if (void* base = CVPixelBufferGetBaseAddress(pixels)) {
      paint(base);
      wrote.insert("writable lock");
    }
    CVPixelBufferUnlockBaseAddress(pixels, 0);
  }
  // The remaining ways all go through the surface's file descriptor, so without a surface there is
  // nothing more to try.
  IOSurfaceRef surface = CVPixelBufferGetIOSurface(pixels);
  if (surface == nullptr) {
    return wrote;
  }
  const int fd = surface->fd();
  const size_t size = surface->size();
  // The mapping has to be shared: writes to a private one would change only this process's copy
  // and prove nothing about the block.
  if (void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0); map != MAP_FAILED) {
    paint(map);
    munmap(map, size);
    wrote.insert("writable mapping");
  }
  // A read-only mapping can be granted where a writable one is refused. Asking for write access
  // afterwards is a separate decision by the kernel, so it is tried separately.
  if (void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0); map != MAP_FAILED) {
    if (mprotect(map, size, PROT_READ | PROT_WRITE) == 0) {
      paint(map);
      wrote.insert("mprotect");
    }
    munmap(map, size);
  }
  const char white[64] = {'\xFF'};
  if (pwrite(fd, white, sizeof white, 0) > 0) {
    wrote.insert("write");
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // Opening the /proc entry makes a new open file with its own access mode, instead of sharing the
  // mode of the descriptor that was lent. A read-only descriptor alone does not rule this out.
  if (const int again = open(path.c_str(), O_RDWR | O_CLOEXEC); again >= 0) {
    if (void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, again, 0); map != MAP_FAILED) {
      paint(map);
      munmap(map, size);
      wrote.insert("reopened mapping");
    }
    close(again);
  }
  // Punching a hole makes the range read as zeros without a mapping or a write. The kernel accepts
  // that flag only together with the one that keeps the size.
  if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) {
    wrote.insert("hole punch");
  }
  return wrote;
}

// The frame's bytes as they are now; or, given what they were, whether they still are.
std::vector<unsigned char> contents(CVPixelBufferRef pixels) {
  std::vector<unsigned char> bytes;
  CVPixelBufferLockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  // Without a base address the copy stays empty.
  if (const auto* base = static_cast<const unsigned char*>(CVPixelBufferGetBaseAddress(pixels))) {
    bytes.assign(base, base + CVPixelBufferGetDataSize(pixels));
  }
  CVPixelBufferUnlockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  return bytes;
}

bool unchanged(CVPixelBufferRef pixels, const std::vector<unsigned char>& was) {
  CVPixelBufferLockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  const auto* base = CVPixelBufferGetBaseAddress(pixels);
  // The sizes are compared first so that memcmp stays inside both blocks. A frame whose memory can
  // no longer be reached counts as changed.
  const bool same = base != nullptr && CVPixelBufferGetDataSize(pixels) == was.size() &&
                    std::memcmp(base, was.data(), was.size()) == 0;
  CVPixelBufferUnlockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  return same;
}

// Owns one reference to the sample, which keeps the frame lent while it is watched, beside a
// private copy of its bytes on arrival. Once set, changed stays set, so a frame is counted once
// however often it is altered.
struct Held {
  CMSampleBufferRef sample;
  std::vector<unsigned char> was;
  bool changed;
};

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const bool attacking = argc == 3 && std::strcmp(argv[1], "--attack") == 0;
  const bool holding = argc == 5 && std::strcmp(argv[1], "--hold") == 0 && std::strcmp(argv[3], "--seconds") == 0;
  if (!attacking && !holding) {
    std::fprintf(stderr, "usage: kestro-test-reader --attack FRAMES | --hold COUNT --seconds S\n");
    return 64;
  }
  signal(SIGTERM, onSignal);
  signal(SIGINT, onSignal);
  const size_t count = std::stoul(argv[2]);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(holding ? std::stoul(argv[4]) : 30);

  const CMIOObjectID device = ipc_test::findDevice(kestro::deviceIDText, std::chrono::seconds(20), &ending);
  if (device == kCMIOObjectUnknown) {
    std::fprintf(stderr, "camera not found\n");
    return 2;
  }
  ipc_test::StreamQueue input(device, kCMIODevicePropertyScopeInput, nullptr, nullptr);
  if (input.copyStatus() != kCMIOHardwareNoError || input.start() != kCMIOHardwareNoError) {
    std::fprintf(stderr, "stream refused\n");
    return 3;
  }
  std::printf("{\"type\":\"started\"}\n");

  size_t frames = 0;
  std::set<std::string> wrote;
  std::set<ino_t> blocks;
  std::deque<Held> held;
  size_t changed = 0;
  while (!ending && std::chrono::steady_clock::now() < until && (holding || frames < count)) {
    const void* element = CMSimpleQueueDequeue(input.queue());
    if (element == nullptr) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else {
      auto sample = static_cast<CMSampleBufferRef>(const_cast<void*>(element));
      CVPixelBufferRef pixels = CMSampleBufferGetImageBuffer(sample);
      ++frames;
      if (attacking) {
        struct stat status {};
        if (IOSurfaceRef surface = CVPixelBufferGetIOSurface(pixels);
            surface != nullptr && fstat(surface->fd(), &status) == 0) {
          blocks.insert(status.st_ino);
        }
        wrote.merge(attack(pixels));
        CFRelease(sample);
      } else {
        held.push_back({sample, contents(pixels), false});
        if (held.size() > count) {
          CFRelease(held.front().sample);
          held.pop_front();
        }
      }
    }
    for (Held& frame : held) {
      if (!frame.changed && !unchanged(CMSampleBufferGetImageBuffer(frame.sample), frame.was)) {
        frame.changed = true;
        ++changed;
      }
    }
  }
  if (attacking) {
    std::string names;
    for (const std::string& name : wrote) {
      names += (names.empty() ? "\"" : ",\"") + name + "\"";
    }
    std::printf("{\"type\":\"summary\",\"frames\":%zu,\"blocks\":%zu,\"wrote\":[%s]}\n", frames, blocks.size(),
                names.c_str());
  } else {
    std::printf("{\"type\":\"summary\",\"frames\":%zu,\"held\":%zu,\"changed\":%zu}\n", frames, held.size(), changed);
  }
  input.stop();
  input.detach();
  for (Held& frame : held) {
    CFRelease(frame.sample);
  }
  while (const void* element = CMSimpleQueueDequeue(input.queue())) {
    CFRelease(element);
  }
  return 0;
}

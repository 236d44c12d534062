#include "ConsumeRequestTally.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace standin::framework {
namespace {

uint64_t* mapTallyFile() {
  const char* path = std::getenv("KESTRO_STANDIN_CONSUME_COUNT_FILE");
  if (path == nullptr || path[0] == '\0') {
    return nullptr;
  }
  // A link is not followed: the count goes only where it was asked to.
  const int fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  void* mapped = MAP_FAILED;
  if (fd >= 0 && ::ftruncate(fd, sizeof(uint64_t)) == 0) {
    mapped = ::mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (fd >= 0) {
    ::close(fd);
  }
  if (mapped == MAP_FAILED) {
    std::fprintf(stderr, "stand-in: cannot count consume requests into %s\n", path);
    return nullptr;
  }
  return static_cast<uint64_t*>(mapped);
}

}  // namespace

void tallyConsumeRequest() {
  // Mapped once and kept for the life of the process.
  static uint64_t* const tally = mapTallyFile();
  if (tally != nullptr) {
    std::atomic_ref<uint64_t>(*tally).fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace standin::framework

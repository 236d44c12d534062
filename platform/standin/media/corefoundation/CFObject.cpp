/*
 * Implements reference counting and the per-kind tally of live objects. The public CF functions
 * pass their argument through CFObject::from, which checks the live marker before the object is
 * used. Constructors and the destructor keep liveCounts, which the liveObjects functions read.
 */
#include "CFObject.h"

#include <array>
#include <limits>

#include "support/EntryPoint.h"
#include "support/Fatal.h"

namespace standin::media {

using support::fatal;
namespace {

constexpr auto kKindCount = static_cast<size_t>(ObjectKind::Count_);
std::array<std::atomic<int64_t>, kKindCount> liveCounts{};

std::atomic<int64_t>& liveCount(ObjectKind kind) { return liveCounts[static_cast<size_t>(kind)]; }

}  // namespace

CFObject::CFObject(ObjectKind kind) : kind_(kind), immortal_(false) {
  liveCount(kind).fetch_add(1, std::memory_order_relaxed);
}

// Leaves the tally alone, and the destructor skips it for the same flag, so the two stay balanced.
CFObject::CFObject(ObjectKind kind, Immortal) : kind_(kind), immortal_(true) {}

CFObject::~CFObject() {
  // A stale reference used after this point fails the live check.
  magic_ = 0;
  if (!immortal_) {
    liveCount(kind_).fetch_sub(1, std::memory_order_relaxed);
  }
}

void CFObject::retain() const {
  if (immortal_) {
    return;
  }
  // fetch_add returns the count from before the call, so zero or less means the last reference had
  // already gone.
  if (references_.fetch_add(1, std::memory_order_relaxed) <= 0) {
    fatal("retain of an object that was already destroyed");
  }
}

void CFObject::release() const {
  if (immortal_) {
    return;
  }
  // Acquire and release order makes what other threads did to the object before their own release
  // visible to the thread that destroys it. From a count of 2, the first call sees 2 and leaves
  // the object alone; the second sees 1 and deletes it.
  const CFIndex before = references_.fetch_sub(1, std::memory_order_acq_rel);
  if (before <= 0) {
    fatal("over-release: an object was released more often than it was retained");
  }
  if (before == 1) {
    std::unique_ptr<const CFObject> last(this);
  }
}

CFIndex CFObject::retainCount() const {
  return immortal_ ? std::numeric_limits<CFIndex>::max() : references_.load(std::memory_order_relaxed);
}

const CFObject& CFObject::from(CFTypeRef ref, const char* caller) {
  if (ref == nullptr) {
    fatal("%s called with NULL", caller);
  }
  const auto* object = static_cast<const CFObject*>(ref);
  if (!object->isLive()) {
    fatal("%s called with %p, which is not a live object (released too often?)", caller, ref);
  }
  return *object;
}

// Adding one keeps 0 from being the type ID of any kind.
CFTypeID typeIDOf(ObjectKind kind) { return static_cast<CFTypeID>(kind) + 1; }

}  // namespace standin::media

using standin::media::CFObject;

CFTypeRef CFRetain(CFTypeRef object) {
  standin::faults::enter<"CFRetain">();
  CFObject::from(object, "CFRetain").retain();
  return object;
}

void CFRelease(CFTypeRef object) {
  standin::faults::enter<"CFRelease">();
  CFObject::from(object, "CFRelease").release();
}

CFIndex CFGetRetainCount(CFTypeRef object) {
  standin::faults::enter<"CFGetRetainCount">();
  return CFObject::from(object, "CFGetRetainCount").retainCount();
}

CFTypeID CFGetTypeID(CFTypeRef object) {
  standin::faults::enter<"CFGetTypeID">();
  return standin::media::typeIDOf(CFObject::from(object, "CFGetTypeID").kind());
}

namespace standin {

int64_t liveObjects(ObjectKind kind) {
  // The kind is used as an array index, so a value past the end has to stop here.
  if (kind >= ObjectKind::Count_) {
    return 0;
  }
  return media::liveCount(kind).load(std::memory_order_relaxed);
}

int64_t liveObjects() {
  int64_t total = 0;
  // The counts are loaded one after another, so the total is no snapshot while other threads
  // create or destroy objects.
  for (const auto& count : media::liveCounts) {
    total += count.load(std::memory_order_relaxed);
  }
  return total;
}

}  // namespace standin

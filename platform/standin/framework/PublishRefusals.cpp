/*
 * Keeps scripted refusals until the matching publish call takes them. The device has one slot,
 * where a newer refusal replaces an older one; stream refusals are keyed by absolute call number.
 */
#include "PublishRefusals.h"

#include <utility>

#include "FrameworkError.h"

namespace standin::framework {
namespace {

// A refusal always carries an error, as the platform's does.
std::shared_ptr<mac::NSError> orDefault(std::shared_ptr<mac::NSError> error, const char* what) {
  if (error) {
    return error;
  }
  return frameworkError(FrameworkErrorCode::PublishRefused,
                        std::string("The framework refused to publish the ") + what + ".");
}

}  // namespace

PublishRefusals& PublishRefusals::shared() {
  static PublishRefusals refusals;
  return refusals;
}

void PublishRefusals::refuseDevice(std::shared_ptr<mac::NSError> error) {
  std::lock_guard lock(mutex_);
  deviceRefusal_ = orDefault(std::move(error), "device");
}

void PublishRefusals::refuseStream(size_t which, std::shared_ptr<mac::NSError> error) {
  std::lock_guard lock(mutex_);
  // With 3 calls already counted, which = 0 refuses the next call (key 3) and which = 1 the one
  // after it (key 4).
  streamRefusals_[streamCalls_ + which] = orDefault(std::move(error), "stream");
}

void PublishRefusals::reset() {
  std::lock_guard lock(mutex_);
  deviceRefusal_.reset();
  // The call counter keeps running, which does no harm because new keys are computed from its
  // current value.
  streamRefusals_.clear();
}

std::shared_ptr<mac::NSError> PublishRefusals::takeForDevice() {
  std::lock_guard lock(mutex_);
  // Taking empties the slot, so one refusal affects one call.
  return std::exchange(deviceRefusal_, nullptr);
}

std::shared_ptr<mac::NSError> PublishRefusals::takeForStream() {
  std::lock_guard lock(mutex_);
  // The counter advances on accepted calls too, which keeps the keys in step.
  auto found = streamRefusals_.find(streamCalls_++);
  if (found == streamRefusals_.end()) {
    return nullptr;
  }
  auto error = std::move(found->second);
  streamRefusals_.erase(found);
  return error;
}

}  // namespace standin::framework

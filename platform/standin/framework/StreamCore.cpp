#include "StreamCore.h"

#include "FrameworkQueues.h"

namespace standin::framework {

StreamCore::StreamCore(std::string name, mac::CMIOExtensionStreamDirection direction)
    : name_(std::move(name)),
      callbackQueue_(makeFrameworkQueue("com.kestro.standin.framework.stream." + name_)),
      completionQueue_(makeFrameworkQueue("com.kestro.standin.framework.consume." + name_)),
      clients_(name_, direction) {}

void StreamCore::recordScheduledOutput(uint64_t sequenceNumber, uint64_t hostTimeInNanoseconds) {
  std::lock_guard lock(outputsMutex_);
  outputs_.push_back({sequenceNumber, hostTimeInNanoseconds});
  if (outputs_.size() > kScheduledOutputHistory) {
    outputs_.pop_front();
  }
}

std::vector<ScheduledOutputRecord> StreamCore::scheduledOutputs() const {
  std::lock_guard lock(outputsMutex_);
  return {outputs_.begin(), outputs_.end()};
}

}  // namespace standin::framework

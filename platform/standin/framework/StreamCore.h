// What the framework keeps per stream: the queues it calls the source on and
// completes consume requests on, the clients, the sequence numbers it hands
// out, and what the source reported.
#pragma once

#include <mac/CMIOExtension.h>
#include <StandIn/ExtensionHarness.h>
#include <dispatch/dispatch.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "StreamClients.h"

namespace standin::framework {

class StreamCore {
 public:
  StreamCore(std::string name, mac::CMIOExtensionStreamDirection direction);

  const std::string& name() const { return name_; }
  // Source callbacks run here, one at a time.
  const dispatch_queue_t& callbackQueue() const { return callbackQueue_; }
  // Consume requests complete here, apart from the callbacks.
  const dispatch_queue_t& completionQueue() const { return completionQueue_; }
  StreamClients& clients() { return clients_; }

  // Fresh and increasing, from 1.
  uint64_t nextSequenceNumber() { return ++lastSequenceNumber_; }

  void countConsumeRequest() { ++consumeRequests_; }
  uint64_t consumeRequestCount() const { return consumeRequests_; }

  // Only the latest are kept, so a stream that runs for days stays small.
  static constexpr size_t kScheduledOutputHistory = 4096;
  void recordScheduledOutput(uint64_t sequenceNumber, uint64_t hostTimeInNanoseconds);
  std::vector<ScheduledOutputRecord> scheduledOutputs() const;

 private:
  const std::string name_;
  const dispatch_queue_t callbackQueue_;
  const dispatch_queue_t completionQueue_;
  StreamClients clients_;
  std::atomic<uint64_t> lastSequenceNumber_{0};
  std::atomic<uint64_t> consumeRequests_{0};
  mutable std::mutex outputsMutex_;
  std::deque<ScheduledOutputRecord> outputs_;
};

}  // namespace standin::framework

// The clients that the test harness plays, as one endpoint: it records what
// source streams send them and answers their sink streams' consume requests
// from scripted answers, or holds the requests for the test to complete.
#pragma once

#include <StandIn/ExtensionClient.h>
#include <StandIn/ExtensionHarness.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "ClientEndpoint.h"
#include "ConsumeRequest.h"
#include "RetainedSample.h"

namespace standin::framework {

class HarnessEndpoint : public ClientEndpoint {
 public:
  void deliverSample(uint64_t clientID, CMSampleBufferRef sample, uint32_t discontinuity,
                     uint64_t hostTimeInNanoseconds, uint64_t sequenceNumber) override;
  void answerConsumeRequest(const std::shared_ptr<ConsumeRequest>& request, bool streaming) override;

  std::vector<ReceivedSample> received(uint64_t clientID) const;
  size_t receivedCount(uint64_t clientID) const;
  bool waitForReceived(uint64_t clientID, size_t count, std::chrono::milliseconds timeout) const;
  void clearReceived(uint64_t clientID);

  // The next answer for the client: a sample, an error, both, or neither.
  void queueAnswer(uint64_t clientID, RetainedSample sample, std::shared_ptr<mac::NSError> error);
  size_t queuedAnswers(uint64_t clientID) const;

  // Ending the hold answers the requests that waited as if they came now.
  void setHold(bool hold);
  size_t heldCount() const;
  std::shared_ptr<mac::CMIOExtensionClient> heldClient(size_t index) const;
  bool waitForHeld(size_t count, std::chrono::milliseconds timeout) const;
  // Throws std::out_of_range for an index with no held request.
  void completeHeld(size_t index, RetainedSample sample, std::shared_ptr<mac::NSError> error);

  // From now on every request fails; held requests fail now, and every sample
  // this endpoint holds is released.
  void close();

 private:
  struct Received {
    RetainedSample sample;
    uint64_t hostTimeInNanoseconds;
    uint32_t discontinuity;
  };
  struct Answer {
    RetainedSample sample;
    std::shared_ptr<mac::NSError> error;
  };
  struct ClientLog {
    std::vector<Received> received;
    std::deque<Answer> answers;
  };

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<uint64_t, ClientLog> clients_;
  std::vector<std::shared_ptr<ConsumeRequest>> held_;
  bool hold_ = false;
  bool closed_ = false;
};

}  // namespace standin::framework

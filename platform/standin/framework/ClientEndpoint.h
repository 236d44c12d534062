// Where a client of a stream lives, as the framework sees it: in this process
// the test harness plays it; a peer across a socket can do the same.
#pragma once

#include <CoreMedia/CoreMedia.h>

#include <cstdint>
#include <memory>

namespace standin::framework {

class ConsumeRequest;

class ClientEndpoint {
 public:
  virtual ~ClientEndpoint() = default;
  // A source stream sent a buffer while the client reads it. Called with the
  // stream's client lock held, so that no buffer arrives after a stop: record
  // and return, never call into the framework. `sequenceNumber` is the
  // stream's number for the buffer, one more for each it sent.
  virtual void deliverSample(uint64_t clientID, CMSampleBufferRef sample, uint32_t discontinuity,
                             uint64_t hostTimeInNanoseconds, uint64_t sequenceNumber) = 0;
  // A sink stream wants the client's next buffer; the endpoint completes the
  // request, now or later. `streaming` tells whether the client streams now.
  // Called with no framework lock held.
  virtual void answerConsumeRequest(const std::shared_ptr<ConsumeRequest>& request, bool streaming) = 0;
};

}  // namespace standin::framework

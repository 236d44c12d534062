// One consumeSampleBufferFromClient call. It completes exactly once, always
// asynchronously on the stream's completion queue; a request dropped without
// an answer completes with an error, so no consumer waits for ever.
#pragma once

#include <mac/CMIOExtension.h>

#include <atomic>
#include <memory>
#include <string>

#include "FrameworkError.h"
#include "RetainedSample.h"

namespace standin::framework {

class StreamCore;

class ConsumeRequest {
 public:
  ConsumeRequest(std::shared_ptr<StreamCore> stream, std::shared_ptr<mac::CMIOExtensionClient> client,
                 mac::CMIOExtensionStream::ConsumeCompletion handler);
  ~ConsumeRequest();
  ConsumeRequest(const ConsumeRequest&) = delete;
  ConsumeRequest& operator=(const ConsumeRequest&) = delete;

  const std::shared_ptr<StreamCore>& stream() const { return stream_; }
  const std::shared_ptr<mac::CMIOExtensionClient>& client() const { return client_; }

  // The first call wins and returns true. The handler borrows the sample (with
  // a fresh sequence number); the reference taken here goes once it returns.
  bool complete(RetainedSample sample, std::shared_ptr<mac::NSError> error, bool moreSampleBuffers);
  bool fail(FrameworkErrorCode code, const std::string& description);
  // No sample is waiting: nothing, or an error when the stand-in is told so.
  bool completeEmpty();

 private:
  std::shared_ptr<StreamCore> stream_;
  std::shared_ptr<mac::CMIOExtensionClient> client_;
  mac::CMIOExtensionStream::ConsumeCompletion handler_;
  std::atomic<bool> completed_{false};
};

}  // namespace standin::framework

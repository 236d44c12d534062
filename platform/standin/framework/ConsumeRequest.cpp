/*
 * Answers one consume request exactly once, whichever of several callers or the destructor gets
 * there first. Every outcome passes through complete(), which claims the request with an atomic
 * flag and then hands the result to the stream's completion queue. A process-wide setting decides
 * whether an empty answer carries an error.
 */
#include "ConsumeRequest.h"

#include <StandIn/ExtensionClient.h>
#include <StandIn/FrameworkControl.h>
#include <dispatch/dispatch.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "StreamCore.h"

namespace standin::framework {
namespace {

struct Completion {
  mac::CMIOExtensionStream::ConsumeCompletion handler;
  RetainedSample sample;
  uint64_t sequenceNumber;
  std::shared_ptr<mac::NSError> error;
  bool moreSampleBuffers;
};

std::atomic<bool>& emptyAnswersWithError() {
  // The environment is read once, on first use, and only the exact text "error" turns the setting
  // on. Since answerEmptyConsumeWithError() also comes through here, the value it stores is not
  // overwritten by the environment later.
  static std::atomic<bool> withError{[] {
    const char* setting = std::getenv("KESTRO_STANDIN_EMPTY_CONSUME");
    return setting != nullptr && std::strcmp(setting, "error") == 0;
  }()};
  return withError;
}

}  // namespace

void answerEmptyConsumeWithError(bool withError) { emptyAnswersWithError().store(withError); }

ConsumeRequest::ConsumeRequest(std::shared_ptr<StreamCore> stream, std::shared_ptr<mac::CMIOExtensionClient> client,
                               mac::CMIOExtensionStream::ConsumeCompletion handler)
    : stream_(std::move(stream)), client_(std::move(client)), handler_(std::move(handler)) {}

ConsumeRequest::~ConsumeRequest() {
  // Does nothing if the request was answered before.
  fail(FrameworkErrorCode::RequestAbandoned, "The consume request was dropped without an answer.");
}

bool ConsumeRequest::complete(RetainedSample sample, std::shared_ptr<mac::NSError> error, bool moreSampleBuffers) {
  // The exchange lets one caller through even when several threads answer at once; the rest leave
  // with false and use up no sequence number.
  if (completed_.exchange(true)) {
    return false;
  }
  // Only an answer with a sample takes a number; empty and failed answers carry 0.
  uint64_t sequenceNumber = sample ? stream_->nextSequenceNumber() : 0;
  // Shared by every copy of the block, so the reference goes right after the handler.
  auto completion = std::make_shared<Completion>(
      Completion{std::move(handler_), std::move(sample), sequenceNumber, std::move(error), moreSampleBuffers});
  // The block captures the completion and not this object, which may be gone by the time it runs,
  // as it is when the destructor makes the call.
  dispatch_async(stream_->completionQueue(), [completion] {
    if (completion->handler) {
      completion->handler(completion->sample.get(), completion->sequenceNumber,
                          mac::CMIOExtensionStreamDiscontinuityFlagNone, completion->moreSampleBuffers,
                          completion->error);
    }
    completion->handler = nullptr;
    completion->sample.reset();
  });
  return true;
}

bool ConsumeRequest::fail(FrameworkErrorCode code, const std::string& description) {
  // Only a shortcut that spares building an error; complete() still decides if another answer
  // comes in between.
  if (completed_.load()) {
    return false;
  }
  return complete({}, frameworkError(code, description), false);
}

bool ConsumeRequest::completeEmpty() {
  if (emptyAnswersWithError().load()) {
    // The error names the client, so this path needs a request that has one.
    return fail(FrameworkErrorCode::NoSampleWaiting,
                "No sample is waiting from client \"" + client_->impl().name + "\".");
  }
  return complete({}, nullptr, false);
}

}  // namespace standin::framework

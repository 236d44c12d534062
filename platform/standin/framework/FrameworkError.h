// Errors that the framework stand-in itself reports, all in one domain.
#pragma once

#include <mac/NSError.h>

#include <memory>
#include <string>

namespace standin::framework {

enum class FrameworkErrorCode : mac::NSInteger {
  InvalidArgument = 1,
  AlreadyPublished = 2,
  PublishRefused = 3,
  ClientNotStreaming = 4,
  ClientGone = 5,
  NotASinkStream = 6,
  RequestAbandoned = 7,
  ScriptedConsumeError = 8,
  NoSampleWaiting = 9,
};

std::shared_ptr<mac::NSError> frameworkError(FrameworkErrorCode code, const std::string& description);

// Puts the error into the caller's slot, when the caller gave one.
void storeError(mac::NSErrorSlot slot, std::shared_ptr<mac::NSError> error);

}  // namespace standin::framework

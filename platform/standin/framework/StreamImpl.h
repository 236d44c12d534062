// The stand-in's state behind a mac::CMIOExtensionStream (its opaque Impl),
// for the framework's own files; the cross-process part reaches the stream's
// core through CrossProcessInterface.h.
#pragma once

#include <mac/CMIOExtension.h>

#include <memory>
#include <string>

namespace standin::framework {
class StreamCore;
}  // namespace standin::framework

struct mac::CMIOExtensionStream::Impl {
  std::string localizedName;
  std::shared_ptr<NSUUID> streamID;
  CMIOExtensionStreamDirection direction;
  CMIOExtensionStreamClockType clockType;
  CMIOExtensionStreamSource* source;
  std::shared_ptr<standin::framework::StreamCore> core;
};

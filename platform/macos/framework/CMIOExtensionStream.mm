// A stream over the framework's stream. The C++ source's proxy lives as long
// as this object and is detached when it goes.
#import <CoreMediaIO/CMIOExtension.h>

#import "Bridging.h"
#import "framework/ClientImpl.h"
#import "framework/StreamImpl.h"
#import "framework/StreamSourceProxy.h"

struct mac::CMIOExtensionStream::Impl {
  ::CMIOExtensionStream* _Nonnull stream;  // the framework's class, not this one
  KestroStreamSourceProxy* _Nonnull proxy;
  std::shared_ptr<NSUUID> streamID;
  CMIOExtensionStreamSource* source;
};

namespace mac {

CMIOExtensionStream::CMIOExtensionStream(std::string localizedName, std::shared_ptr<NSUUID> streamID,
                                         CMIOExtensionStreamDirection direction,
                                         CMIOExtensionStreamClockType clockType, CMIOExtensionStreamSource* source) {
  KestroStreamSourceProxy* proxy = [[KestroStreamSourceProxy alloc] initWithSource:source];
  ::CMIOExtensionStream* stream =
      [[::CMIOExtensionStream alloc] initWithLocalizedName:kestro::macos::toNSString(localizedName)
                                                  streamID:kestro::macos::toNSUUID(*streamID)
                                                 direction:static_cast<::CMIOExtensionStreamDirection>(direction)
                                                 clockType:static_cast<::CMIOExtensionStreamClockType>(clockType)
                                                    source:proxy];
  impl_ = std::make_unique<Impl>(Impl{stream, proxy, std::move(streamID), source});
}

CMIOExtensionStream::~CMIOExtensionStream() { [impl_->proxy detach]; }

std::string CMIOExtensionStream::localizedName() const { return kestro::macos::toStdString(impl_->stream.localizedName); }
std::shared_ptr<NSUUID> CMIOExtensionStream::streamID() const { return impl_->streamID; }
CMIOExtensionStreamDirection CMIOExtensionStream::direction() const {
  return static_cast<CMIOExtensionStreamDirection>(impl_->stream.direction);
}
CMIOExtensionStreamClockType CMIOExtensionStream::clockType() const {
  return static_cast<CMIOExtensionStreamClockType>(impl_->stream.clockType);
}
CMIOExtensionStreamSource* CMIOExtensionStream::source() const { return impl_->source; }

void CMIOExtensionStream::sendSampleBuffer(CMSampleBufferRef sampleBuffer,
                                           CMIOExtensionStreamDiscontinuityFlags discontinuity,
                                           uint64_t hostTimeInNanoseconds) {
  [impl_->stream sendSampleBuffer:sampleBuffer
                    discontinuity:static_cast<::CMIOExtensionStreamDiscontinuityFlags>(discontinuity)
            hostTimeInNanoseconds:hostTimeInNanoseconds];
}

void CMIOExtensionStream::consumeSampleBufferFromClient(const std::shared_ptr<CMIOExtensionClient>& client,
                                                        ConsumeCompletion completionHandler) {
  // The block owns its copy of the handler; the framework calls it once.
  [impl_->stream consumeSampleBufferFromClient:client->impl().client
                             completionHandler:^(CMSampleBufferRef _Nullable sampleBuffer, uint64_t sequenceNumber,
                                                 ::CMIOExtensionStreamDiscontinuityFlags discontinuity,
                                                 BOOL hasMoreSampleBuffers, ::NSError* _Nullable error) {
                               try {
                                 completionHandler(sampleBuffer, sequenceNumber, discontinuity, hasMoreSampleBuffers,
                                                   kestro::macos::toMacError(error));
                               } catch (...) {
                                 // Nothing may unwind into the framework's queue.
                               }
                             }];
}

void CMIOExtensionStream::notifyScheduledOutputChanged(
    const std::shared_ptr<CMIOExtensionScheduledOutput>& scheduledOutput) {
  [impl_->stream notifyScheduledOutputChanged:[[::CMIOExtensionScheduledOutput alloc]
                                                  initWithSequenceNumber:scheduledOutput->sequenceNumber()
                                                   hostTimeInNanoseconds:scheduledOutput->hostTimeInNanoseconds()]];
}

std::vector<std::shared_ptr<CMIOExtensionClient>> CMIOExtensionStream::streamingClients() const {
  std::vector<std::shared_ptr<CMIOExtensionClient>> clients;
  for (::CMIOExtensionClient* client in impl_->stream.streamingClients) {
    clients.push_back(kestro::macos::wrapClient(client));
  }
  return clients;
}

}  // namespace mac

namespace kestro::macos {

::CMIOExtensionStream* _Nonnull frameworkStream(const mac::CMIOExtensionStream& stream) {
  return stream.impl().stream;
}

}  // namespace kestro::macos

// Camera extension framework: provider, device and stream objects, the
// source protocols the extension implements, properties, formats, clients
// and scheduled outputs. The framework objects keep their platform state
// behind an opaque implementation (Impl), defined by each platform library.
//
// Guarantees the extension relies on:
// - startServiceWithProvider returns at once; no source callback arrives before it.
// - addDevice/addStream answer true, or false with an error, and call no source back.
// - Source callbacks arrive on framework threads, never inside a call that a
//   source makes into the framework, and never while the framework holds a
//   lock that those calls need.
// - consumeSampleBufferFromClient never blocks and completes exactly once,
//   asynchronously on a framework thread.
#pragma once

#include <CoreMedia/CoreMedia.h>
#include <mac/Foundation.h>
#include <dispatch/dispatch.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mac {

// Opaque property keys, used only as members of key sets.
using CMIOExtensionProperty = std::string;
using CMIOExtensionPropertySet = std::set<CMIOExtensionProperty>;
extern const CMIOExtensionProperty CMIOExtensionPropertyProviderName;
extern const CMIOExtensionProperty CMIOExtensionPropertyProviderManufacturer;
extern const CMIOExtensionProperty CMIOExtensionPropertyDeviceTransportType;
extern const CMIOExtensionProperty CMIOExtensionPropertyDeviceModel;
extern const CMIOExtensionProperty CMIOExtensionPropertyDeviceIsSuspended;
extern const CMIOExtensionProperty CMIOExtensionPropertyStreamActiveFormatIndex;
extern const CMIOExtensionProperty CMIOExtensionPropertyStreamFrameDuration;
extern const CMIOExtensionProperty CMIOExtensionPropertyStreamSinkBufferQueueSize;
extern const CMIOExtensionProperty CMIOExtensionPropertyStreamSinkBuffersRequiredForStartup;

// A dictionary of property states; the sources only ever pass an empty one.
using CMIOExtensionPropertyStateDictionary = std::map<CMIOExtensionProperty, std::string>;

// Properties objects: every field is optional; absent is distinguishable from 0.
class CMIOExtensionProviderProperties : public NSObject {
 public:
  static std::shared_ptr<CMIOExtensionProviderProperties> initWithDictionary(
      const CMIOExtensionPropertyStateDictionary& dictionary);
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::optional<std::string>& manufacturer() const { return manufacturer_; }
  void setManufacturer(std::string manufacturer) { manufacturer_ = std::move(manufacturer); }

 private:
  std::optional<std::string> name_;
  std::optional<std::string> manufacturer_;
};

class CMIOExtensionDeviceProperties : public NSObject {
 public:
  static std::shared_ptr<CMIOExtensionDeviceProperties> initWithDictionary(
      const CMIOExtensionPropertyStateDictionary& dictionary);
  const std::optional<std::string>& model() const { return model_; }
  void setModel(std::string model) { model_ = std::move(model); }
  const std::optional<uint32_t>& transportType() const { return transportType_; }
  void setTransportType(uint32_t transportType) { transportType_ = transportType; }
  const std::optional<bool>& suspended() const { return suspended_; }
  void setSuspended(bool suspended) { suspended_ = suspended; }

 private:
  std::optional<std::string> model_;
  std::optional<uint32_t> transportType_;
  std::optional<bool> suspended_;
};

class CMIOExtensionStreamProperties : public NSObject {
 public:
  static std::shared_ptr<CMIOExtensionStreamProperties> initWithDictionary(
      const CMIOExtensionPropertyStateDictionary& dictionary);
  const std::optional<int64_t>& activeFormatIndex() const { return activeFormatIndex_; }
  void setActiveFormatIndex(int64_t index) { activeFormatIndex_ = index; }
  const std::optional<CMTime>& frameDuration() const { return frameDuration_; }
  void setFrameDuration(CMTime duration) { frameDuration_ = duration; }
  const std::optional<uint32_t>& sinkBufferQueueSize() const { return sinkBufferQueueSize_; }
  void setSinkBufferQueueSize(uint32_t size) { sinkBufferQueueSize_ = size; }
  const std::optional<uint32_t>& sinkBuffersRequiredForStartup() const { return sinkBuffersRequiredForStartup_; }
  void setSinkBuffersRequiredForStartup(uint32_t count) { sinkBuffersRequiredForStartup_ = count; }

 private:
  std::optional<int64_t> activeFormatIndex_;
  std::optional<CMTime> frameDuration_;
  std::optional<uint32_t> sinkBufferQueueSize_;
  std::optional<uint32_t> sinkBuffersRequiredForStartup_;
};

// A stream format: holds its own reference to the format description.
class CMIOExtensionStreamFormat : public NSObject {
 public:
  CMIOExtensionStreamFormat(CMFormatDescriptionRef formatDescription, CMTime maxFrameDuration,
                            CMTime minFrameDuration, std::vector<CMTime> validFrameDurations);
  ~CMIOExtensionStreamFormat() override;
  CMFormatDescriptionRef formatDescription() const { return formatDescription_; }
  CMTime maxFrameDuration() const { return maxFrameDuration_; }
  CMTime minFrameDuration() const { return minFrameDuration_; }
  const std::vector<CMTime>& validFrameDurations() const { return validFrameDurations_; }

 private:
  CMFormatDescriptionRef formatDescription_;
  CMTime maxFrameDuration_;
  CMTime minFrameDuration_;
  std::vector<CMTime> validFrameDurations_;
};
using CMIOExtensionStreamFormatList = std::vector<std::shared_ptr<CMIOExtensionStreamFormat>>;

// Who signed a client's code: its signing identifier and its team's
// identifier, both empty when its process is not signed.
struct ClientCodeIdentity {
  std::string signingIdentifier;
  std::string teamIdentifier;
};

// An opaque client of the framework (a video program or a producer).
class CMIOExtensionClient : public NSObject {
 public:
  struct Impl;
  explicit CMIOExtensionClient(std::unique_ptr<Impl> impl);
  ~CMIOExtensionClient() override;
  Impl& impl() const { return *impl_; }
  // Whether the code running in the client's process meets a code
  // requirement, given in Apple's requirement language (on the platform: the
  // Security framework checks the signature of the client's pid against it).
  // A requirement that cannot be read is met by no one.
  bool satisfiesCodeRequirement(const std::string& requirement) const;
  // The same client of the framework: wrappers of one client may differ.
  bool isSameClient(const CMIOExtensionClient& other) const;

 private:
  std::unique_ptr<Impl> impl_;
};

class CMIOExtensionScheduledOutput : public NSObject {
 public:
  // initWithSequenceNumber:hostTimeInNanoseconds:
  CMIOExtensionScheduledOutput(uint64_t sequenceNumber, uint64_t hostTimeInNanoseconds)
      : sequenceNumber_(sequenceNumber), hostTimeInNanoseconds_(hostTimeInNanoseconds) {}
  uint64_t sequenceNumber() const { return sequenceNumber_; }
  uint64_t hostTimeInNanoseconds() const { return hostTimeInNanoseconds_; }

 private:
  uint64_t sequenceNumber_;
  uint64_t hostTimeInNanoseconds_;
};

// The protocols the extension implements. Error slots may be null.
class CMIOExtensionProviderSource {
 public:
  virtual ~CMIOExtensionProviderSource() = default;
  virtual CMIOExtensionPropertySet availableProperties() = 0;
  virtual std::shared_ptr<CMIOExtensionProviderProperties> providerPropertiesForProperties(
      const CMIOExtensionPropertySet& properties, NSErrorSlot error) = 0;
  virtual bool setProviderProperties(const std::shared_ptr<CMIOExtensionProviderProperties>& providerProperties,
                                     NSErrorSlot error) = 0;
  virtual bool connectClient(const std::shared_ptr<CMIOExtensionClient>& client, NSErrorSlot error) = 0;
  virtual void disconnectClient(const std::shared_ptr<CMIOExtensionClient>& client) = 0;
};

class CMIOExtensionDeviceSource {
 public:
  virtual ~CMIOExtensionDeviceSource() = default;
  virtual CMIOExtensionPropertySet availableProperties() = 0;
  virtual std::shared_ptr<CMIOExtensionDeviceProperties> devicePropertiesForProperties(
      const CMIOExtensionPropertySet& properties, NSErrorSlot error) = 0;
  virtual bool setDeviceProperties(const std::shared_ptr<CMIOExtensionDeviceProperties>& deviceProperties,
                                   NSErrorSlot error) = 0;
};

class CMIOExtensionStreamSource {
 public:
  virtual ~CMIOExtensionStreamSource() = default;
  virtual const CMIOExtensionStreamFormatList& formats() = 0;
  virtual CMIOExtensionPropertySet availableProperties() = 0;
  virtual std::shared_ptr<CMIOExtensionStreamProperties> streamPropertiesForProperties(
      const CMIOExtensionPropertySet& properties, NSErrorSlot error) = 0;
  virtual bool setStreamProperties(const std::shared_ptr<CMIOExtensionStreamProperties>& streamProperties,
                                   NSErrorSlot error) = 0;
  virtual bool authorizedToStartStreamForClient(const std::shared_ptr<CMIOExtensionClient>& client) = 0;
  virtual bool startStreamAndReturnError(NSErrorSlot error) = 0;
  virtual bool stopStreamAndReturnError(NSErrorSlot error) = 0;
};

enum CMIOExtensionStreamDirection : long { CMIOExtensionStreamDirectionSource = 0, CMIOExtensionStreamDirectionSink = 1 };
enum CMIOExtensionStreamClockType : long {
  CMIOExtensionStreamClockTypeHostTime = 0,
  CMIOExtensionStreamClockTypeLinkedCoreAudioDeviceUID = 1,
  CMIOExtensionStreamClockTypeCustom = 2,
};
using CMIOExtensionStreamDiscontinuityFlags = uint32_t;
constexpr CMIOExtensionStreamDiscontinuityFlags CMIOExtensionStreamDiscontinuityFlagNone = 0;
constexpr CMIOExtensionStreamDiscontinuityFlags CMIOExtensionStreamDiscontinuityFlagTime = 1u << 1;

// Framework objects keep a non-owning pointer to their source: the source owns
// the object (a lazily created member) and outlives the framework's use of it.
class CMIOExtensionStream : public NSObject {
 public:
  using ConsumeCompletion = std::function<void(CMSampleBufferRef sampleBuffer, uint64_t sequenceNumber,
                                               CMIOExtensionStreamDiscontinuityFlags discontinuity,
                                               bool hasMoreSampleBuffers, std::shared_ptr<NSError> error)>;

  // initWithLocalizedName:streamID:direction:clockType:source:
  CMIOExtensionStream(std::string localizedName, std::shared_ptr<NSUUID> streamID,
                      CMIOExtensionStreamDirection direction, CMIOExtensionStreamClockType clockType,
                      CMIOExtensionStreamSource* source);
  ~CMIOExtensionStream() override;

  std::string localizedName() const;
  std::shared_ptr<NSUUID> streamID() const;
  CMIOExtensionStreamDirection direction() const;
  CMIOExtensionStreamClockType clockType() const;
  CMIOExtensionStreamSource* source() const;

  // Delivers the buffer, as it is, to every client streaming from this source stream.
  void sendSampleBuffer(CMSampleBufferRef sampleBuffer, CMIOExtensionStreamDiscontinuityFlags discontinuity,
                        uint64_t hostTimeInNanoseconds);
  // Completes once, asynchronously: with the client's next sample, with nothing
  // when none is waiting, or with an error once the client has stopped or gone.
  void consumeSampleBufferFromClient(const std::shared_ptr<CMIOExtensionClient>& client,
                                     ConsumeCompletion completionHandler);
  void notifyScheduledOutputChanged(const std::shared_ptr<CMIOExtensionScheduledOutput>& scheduledOutput);
  // The clients that have started the stream and not stopped it.
  std::vector<std::shared_ptr<CMIOExtensionClient>> streamingClients() const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

class CMIOExtensionDevice : public NSObject {
 public:
  // initWithLocalizedName:deviceID:legacyDeviceID:source:
  CMIOExtensionDevice(std::string localizedName, std::shared_ptr<NSUUID> deviceID,
                      std::optional<std::string> legacyDeviceID, CMIOExtensionDeviceSource* source);
  ~CMIOExtensionDevice() override;

  std::string localizedName() const;
  std::shared_ptr<NSUUID> deviceID() const;
  std::optional<std::string> legacyDeviceID() const;
  CMIOExtensionDeviceSource* source() const;

  bool addStream(const std::shared_ptr<CMIOExtensionStream>& stream, NSErrorSlot error);
  std::vector<std::shared_ptr<CMIOExtensionStream>> streams() const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

class CMIOExtensionProvider : public NSObject {
 public:
  // initWithSource:clientQueue: (a null queue lets the framework choose its own)
  CMIOExtensionProvider(CMIOExtensionProviderSource* source, dispatch_queue_t clientQueue);
  ~CMIOExtensionProvider() override;

  static void startServiceWithProvider(const std::shared_ptr<CMIOExtensionProvider>& provider);
  static void stopServiceWithProvider(const std::shared_ptr<CMIOExtensionProvider>& provider);

  CMIOExtensionProviderSource* source() const;
  bool addDevice(const std::shared_ptr<CMIOExtensionDevice>& device, NSErrorSlot error);
  std::vector<std::shared_ptr<CMIOExtensionDevice>> devices() const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mac

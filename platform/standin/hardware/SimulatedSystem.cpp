// The test-facing controls of the simulated CoreMediaIO system.
#include <StandIn/SimulatedSystem.h>

#include <utility>

#include "DeviceRegistry.h"
#include "PropertyScripts.h"
#include "SimulatedStream.h"

namespace standin::hardware {
namespace {

// The returned shared pointer keeps the stream alive for the length of a control call, even if
// another thread removes it meanwhile. Callers test for null.
std::shared_ptr<SimulatedStream> find(CMIOObjectID stream) { return DeviceRegistry::shared().simulatedStream(stream); }

}  // namespace

CMIOObjectID addDevice(const std::string& uniqueID, const std::string& name) {
  return DeviceRegistry::shared().addDevice(uniqueID, name);
}

bool removeDevice(CMIOObjectID device) { return DeviceRegistry::shared().removeDevice(device); }

CMIOObjectID addStream(CMIOObjectID device, const std::string& name, StreamScope scope, StreamOptions options) {
  return DeviceRegistry::shared().addStream(device, name, scope, options);
}

bool removeStream(CMIOObjectID stream) { return DeviceRegistry::shared().removeStream(stream); }

void reset() {
  DeviceRegistry::shared().removeAll();
  PropertyScripts::shared().clear();
}

// The key is object, selector and scope; no property element is asked for.
void scriptProperty(CMIOObjectID object, CMIOObjectPropertySelector selector, CMIOObjectPropertyScope scope,
                    PropertyScript script) {
  PropertyScripts::shared().set(object, selector, scope, script);
}

void clearPropertyScripts() { PropertyScripts::shared().clear(); }

bool setConsumerMode(CMIOObjectID stream, ConsumerMode mode) {
  auto found = find(stream);
  return found != nullptr && found->setMode(mode);
}

// Blocks until the consumer has dealt with the request. False covers an unknown stream, one that
// is stopped or not on demand, and an empty queue.
bool takeOne(CMIOObjectID stream) {
  auto found = find(stream);
  return found != nullptr && found->takeOne();
}

bool setRecordPixels(CMIOObjectID stream, bool record) {
  auto found = find(stream);
  if (found == nullptr) {
    return false;
  }
  // Applies to samples inspected from now on; records already made keep what they have.
  found->setRecordPixels(record);
  return true;
}

std::vector<TakenSample> takenSamples(CMIOObjectID stream) {
  auto found = find(stream);
  // Returns a copy of the records, so later takes do not alter it. An unknown stream looks like
  // one that has taken nothing.
  return found == nullptr ? std::vector<TakenSample>{} : found->taken();
}

size_t takenCount(CMIOObjectID stream) {
  auto found = find(stream);
  return found == nullptr ? 0 : found->takenCount();
}

uint64_t enqueuedCount(CMIOObjectID stream) {
  auto found = find(stream);
  return found == nullptr ? 0 : found->enqueuedCount();
}

bool waitForTaken(CMIOObjectID stream, size_t count, std::chrono::milliseconds timeout) {
  auto found = find(stream);
  // An unknown stream fails at once without using up the timeout, even for a count of 0, which a
  // known stream meets immediately.
  return found != nullptr && found->waitForTaken(count, timeout);
}

void clearTakenSamples(CMIOObjectID stream) {
  if (auto found = find(stream)) {
    found->clearTaken();
  }
}

bool streamStarted(CMIOObjectID stream) {
  auto found = find(stream);
  return found != nullptr && found->started();
}

bool callbackRegistered(CMIOObjectID stream) {
  auto found = find(stream);
  return found != nullptr && found->callbackRegistered();
}

int32_t queueCount(CMIOObjectID stream) {
  auto found = find(stream);
  // Here -1 tells an unknown stream from an empty queue, which gives 0.
  return found == nullptr ? -1 : found->queueCount();
}

bool enqueueForeign(CMIOObjectID stream) {
  auto found = find(stream);
  // False means either an unknown stream or a refused enqueue, for example on a full queue.
  return found != nullptr && found->enqueueForeign();
}

}  // namespace standin::hardware

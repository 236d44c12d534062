/*
 * Forwards free functions to two shared objects, the device registry and the discovery faults.
 * There is one fault slot, so each arming call replaces the fault and count set before it; a delay
 * and an exception cannot be armed together.
 */
#include <StandIn/CaptureDevicesControl.h>

#include "CaptureDeviceRegistry.h"
#include "DiscoveryFaults.h"

namespace standin::capturedevices {

void addDevice(std::string localizedName, std::string uniqueID) {
  CaptureDeviceRegistry::shared().add({std::move(localizedName), std::move(uniqueID)});
}

size_t removeDevice(const std::string& uniqueID) { return CaptureDeviceRegistry::shared().remove(uniqueID); }

void clearDevices() { CaptureDeviceRegistry::shared().clear(); }

void throwPlatformException(std::optional<std::string> reason, int times) {
  DiscoveryFaults::shared().arm(PlatformExceptionFault{std::move(reason)}, times);
}

void throwStandardException(std::string message, int times) {
  DiscoveryFaults::shared().arm(StandardExceptionFault{std::move(message)}, times);
}

void throwBadAlloc(int times) { DiscoveryFaults::shared().arm(BadAllocFault{}, times); }

void throwUnknownException(int times) { DiscoveryFaults::shared().arm(UnknownExceptionFault{}, times); }

void delayDiscovery(std::chrono::milliseconds delay, int times) {
  DiscoveryFaults::shared().arm(DelayFault{delay}, times);
}

void clearDiscoveryFaults() { DiscoveryFaults::shared().clear(); }

void holdDiscovery() { DiscoveryFaults::shared().hold(); }

void releaseDiscovery() { DiscoveryFaults::shared().release(); }

size_t waitingDiscoveries() { return DiscoveryFaults::shared().waiting(); }

int64_t discoveryCount() { return DiscoveryFaults::shared().count(); }

// Faults are cleared before held discoveries are released, because a discovery picks up its fault
// after it wakes; the other way round, it could still throw. The count is zeroed last, which also
// forgets the discoveries that were waiting.
void reset() {
  clearDevices();
  clearDiscoveryFaults();
  releaseDiscovery();
  DiscoveryFaults::shared().resetCount();
}

}  // namespace standin::capturedevices

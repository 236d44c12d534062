// The capture devices that discovery sessions report, and faults of the
// discovery itself (thrown exceptions, slow or held answers), for tests.
// Process-wide and safe to use from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin::capturedevices {

struct PublishedDevice {
  std::string localizedName;
  std::string uniqueID;
};

// Appended after the devices already published.
void addDevice(std::string localizedName, std::string uniqueID);
// Removes every device with exactly that identifier; returns how many.
size_t removeDevice(const std::string& uniqueID);
void clearDevices();

// What the next `times` answers of devices() do instead of answering (all of
// them when times < 0). A later call replaces the earlier one.
void throwPlatformException(std::optional<std::string> reason, int times = -1);  // mac::NSException
void throwStandardException(std::string message, int times = -1);                // std::runtime_error
void throwBadAlloc(int times = -1);                                              // std::bad_alloc
void throwUnknownException(int times = -1);                                      // neither of the two hierarchies
// Answer normally, but only after the delay.
void delayDiscovery(std::chrono::milliseconds delay, int times = -1);
void clearDiscoveryFaults();

// Holding makes every answer wait until release; waitingDiscoveries tells how
// many are parked, so a test can check that a caller does not block.
void holdDiscovery();
void releaseDiscovery();
size_t waitingDiscoveries();

// How often devices() has been called since the last reset.
int64_t discoveryCount();

// No devices, no faults, not held, count 0.
void reset();

}  // namespace standin::capturedevices

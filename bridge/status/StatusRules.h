// The status query's decisions: the record that discovery fills, the status
// object's keys and values in order, the reason rules, the reject rule and
// the text of a discovery failure. Plain logic; the Node-API work only fills
// the record and turns the properties into JavaScript values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestro::bridge {

// What one status query found (StatusWork without its Node-API handles).
struct StatusRecord {
  bool supported = false;
  bool toolAvailable = false;
  bool installed = false;
  bool started = false;
  // The connection's camera restarted (its device left the system's list, or
  // another device carries its identifier): nothing pushed reaches it until
  // prepare() opens the new one.
  bool sinkLost = false;
  bool extensionResponsive = true;
  uint64_t framesReceived = 0;
  uint64_t framesDropped = 0;
  int32_t queueCount = 0;
  int32_t queueCapacity = 0;
  std::string cameraStatus;
  std::string lastError;
  std::string discoveryError;
};

// "cameraStatus" as reported: "active" while the camera is visible.
std::string ReportedCameraStatus(const StatusRecord& record);

// The reason while the connection's sink is gone.
std::string SinkLostReason();

// The one sentence for a camera that is not simply usable, by the first rule
// that applies; none when the camera needs no explanation.
std::optional<std::string> StatusReason(const StatusRecord& record);

using StatusValue = std::variant<bool, double, std::string>;
struct StatusProperty {
  std::string_view key;
  StatusValue value;

  bool operator==(const StatusProperty&) const = default;
};

// The status object's properties in the order they are created, "reason"
// last and only when there is one.
std::vector<StatusProperty> StatusProperties(const StatusRecord& record);

// The message to reject the query with, or none to resolve it.
std::optional<std::string> StatusRejection(bool workSucceeded, const StatusRecord& record);

// How discovery failed: a platform exception (its reason may be absent), a
// standard exception (its message), or anything else.
enum class DiscoveryFailure { platformException, standardException, otherException };

// The record's discoveryError for a caught failure; never empty, so a failed
// discovery always rejects.
std::string DiscoveryErrorText(DiscoveryFailure failure, std::optional<std::string_view> text);

}  // namespace kestro::bridge

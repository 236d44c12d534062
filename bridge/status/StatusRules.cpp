#include "status/StatusRules.h"

#include "activation/ActivationRules.h"
#include "addon/Messages.h"
#include "extension/KestroStreamContract.h"

namespace kestro::bridge {

std::string ReportedCameraStatus(const StatusRecord& record) {
  return record.installed ? std::string("active") : record.cameraStatus;
}

std::optional<std::string> StatusReason(const StatusRecord& record) {
  if (!record.lastError.empty()) {
    return record.lastError;
  }
  if (!record.supported) {
    return CameraMessage(" requires Apple Silicon and macOS 13 or newer.");
  }
  if (!record.toolAvailable) {
    return CameraMessage(" Extension is missing from this app bundle.");
  }
  if (record.sinkLost) {
    return SinkLostReason();
  }
  // The activation reasons see the reported word, so none shows while the camera is visible.
  const std::string status = ReportedCameraStatus(record);
  if (status == kAwaitingUserApproval) {
    return "Allow " + CameraMessage(" in System Settings; it will connect automatically.");
  }
  if (status == kActivationRequested || status == kActivationCompleted) {
    return CameraMessage(" is being enabled and will connect automatically.");
  }
  if (status == kDeactivationAwaitingUserApproval) {
    return "Approve disabling " + CameraMessage(" in System Settings.");
  }
  if (status == kDeactivationRequested) {
    return CameraMessage(" is being disabled.");
  }
  return std::nullopt;
}

std::string SinkLostReason() { return CameraMessage(" restarted; call prepare() and start() to reconnect."); }

std::vector<StatusProperty> StatusProperties(const StatusRecord& record) {
  // A stream whose sink is gone carries nothing, whatever was started.
  const bool streaming = record.started && !record.sinkLost;
  std::vector<StatusProperty> properties{
      {"supported", record.supported},
      {"toolAvailable", record.toolAvailable},
      {"installed", record.installed},
      {"sourceRegistered", record.installed},
      {"producerRunning", streaming},
      {"streaming", streaming},
      {"extensionResponsive", record.extensionResponsive},
      {"queueCount", static_cast<double>(record.queueCount)},
      {"queueCapacity", static_cast<double>(record.queueCapacity)},
      {"deviceName", std::string(kestro::cameraName)},
      {"cameraStatus", ReportedCameraStatus(record)},
      {"framesReceived", static_cast<double>(record.framesReceived)},
      {"framesDropped", static_cast<double>(record.framesDropped)},
      {"width", static_cast<double>(kestro::cameraFormat.width)},
      {"height", static_cast<double>(kestro::cameraFormat.height)},
      {"fps", static_cast<double>(kestro::cameraFormat.framesPerSecond)},
  };
  if (std::optional<std::string> reason = StatusReason(record)) {
    properties.push_back({"reason", std::move(*reason)});
  }
  return properties;
}

std::optional<std::string> StatusRejection(bool workSucceeded, const StatusRecord& record) {
  if (workSucceeded && record.discoveryError.empty()) {
    return std::nullopt;
  }
  return record.discoveryError.empty() ? CameraMessage(" status discovery failed.") : record.discoveryError;
}

std::string DiscoveryErrorText(DiscoveryFailure failure, std::optional<std::string_view> text) {
  const bool hasText = text && !text->empty();
  switch (failure) {
    case DiscoveryFailure::platformException:
      return hasText ? std::string(*text) : std::string("macOS camera discovery failed.");
    case DiscoveryFailure::standardException:
      if (hasText) {
        return std::string(*text);
      }
      break;
    case DiscoveryFailure::otherException:
      break;
  }
  return CameraMessage(" status discovery failed.");
}

}  // namespace kestro::bridge

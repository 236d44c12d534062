// The stream contract shared by the extension and the bridge: the one video
// format, the identities under which the camera is published, and the
// identifiers derived from cameraIdentifier. Plain constants only, so the
// bridge can include it without linking the extension.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestro {

// Reverse-DNS identity of the camera; the other identifiers derive from it.
#define KESTRO_CAMERA_IDENTIFIER "com.kestro.live.camera"
inline constexpr const char* cameraIdentifier = KESTRO_CAMERA_IDENTIFIER;
inline constexpr const char* outputQueueLabel = KESTRO_CAMERA_IDENTIFIER ".output";
inline constexpr const char* sourceQueueLabel = KESTRO_CAMERA_IDENTIFIER ".source";
inline constexpr const char* sinkQueueLabel = KESTRO_CAMERA_IDENTIFIER ".sink";
inline constexpr const char* extensionBundleIdentifier = KESTRO_CAMERA_IDENTIFIER "-extension";

// The application allowed to write into the sink stream, and the signing
// team of both deliverables. Build settings (KESTRO_APP_BUNDLE_ID,
// KESTRO_TEAM_ID in CMake); an identifier alone can be claimed by anyone, so
// the platform checks both against the client's code signature.
#ifndef KESTRO_APP_BUNDLE_ID
#define KESTRO_APP_BUNDLE_ID "com.kestro.live"
#endif
#ifndef KESTRO_TEAM_ID
#define KESTRO_TEAM_ID "KESTRO0000"
#endif
inline constexpr const char* applicationBundleIdentifier = KESTRO_APP_BUNDLE_ID;
inline constexpr const char* teamIdentifier = KESTRO_TEAM_ID;

// Canonical upper-case UUID texts; the device UUID is how the bridge finds the camera.
inline constexpr const char* deviceIDText = "9E153543-2407-429B-85FE-87258F95FD83";
inline constexpr const char* sourceStreamIDText = "35C9661D-AF06-4E2B-8027-4225F5A1BACE";
inline constexpr const char* sinkStreamIDText = "45B11621-6F50-4B02-84EA-7678E7836764";

// Names under which provider, device and streams are published.
inline constexpr const char* cameraName = "Kestro Camera";
inline constexpr const char* manufacturerName = "Kestro Live";
inline constexpr const char* deviceModel = "Kestro Live Virtual Camera";
inline constexpr const char* sourceStreamName = "Kestro Camera";
inline constexpr const char* sinkStreamName = "Kestro Camera Sink";

// The one format: 1280x720 'BGRA', 1/30 s per frame.
inline constexpr uint32_t pixelFormatBGRA = 0x42475241;  // 'BGRA'
inline constexpr int32_t frameWidth = 1280;
inline constexpr int32_t frameHeight = 720;
inline constexpr int32_t framesPerSecond = 30;
inline constexpr size_t bytesPerPixel = 4;
inline constexpr size_t frameBytesPerRow = 5120;
inline constexpr size_t frameBytes = 3686400;
inline constexpr int64_t frameDurationValue = 1;
inline constexpr int32_t frameDurationTimescale = 30;

// The sink stream's queue: one buffer, one required to start.
inline constexpr uint32_t sinkBufferQueueSize = 1;
inline constexpr uint32_t sinkBuffersRequiredForStartup = 1;

// The only error of the extension's own.
inline constexpr long unsupportedFormatErrorCode = 1;
inline constexpr const char* unsupportedFormatErrorDescription = "Unsupported camera format index.";

static_assert(frameBytesPerRow == static_cast<size_t>(frameWidth) * bytesPerPixel);
static_assert(frameBytes == frameBytesPerRow * static_cast<size_t>(frameHeight));

}  // namespace kestro

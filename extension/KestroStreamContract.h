// The stream contract shared by the extension, the bridge and the viewer: the
// video formats, the placeholder pixel, the identities under which the camera
// is published, and the identifiers derived from cameraIdentifier. Plain
// constants only, so the bridge and the viewer can include it without
// linking the extension.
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

inline constexpr uint32_t pixelFormatBGRA = 0x42475241;  // 'BGRA'

// A format the camera can offer. Rows are packed: a row is width pixels, a
// frame is height rows; buffers may pad rows past that, never shorten them.
struct VideoFormat {
  uint32_t pixelFormat = 0;  // four-character code
  int32_t width = 0;
  int32_t height = 0;
  int32_t framesPerSecond = 0;

  constexpr size_t bytesPerPixel() const { return pixelFormat == pixelFormatBGRA ? 4 : 0; }
  constexpr size_t bytesPerRow() const { return static_cast<size_t>(width) * bytesPerPixel(); }
  constexpr size_t frameBytes() const { return bytesPerRow() * static_cast<size_t>(height); }
  // One frame lasts 1/framesPerSecond s, as a CMTime's value and timescale.
  constexpr int64_t frameDurationValue() const { return 1; }
  constexpr int32_t frameDurationTimescale() const { return framesPerSecond; }
};

// The formats both streams advertise, by format index. The first is the one
// a stream starts in, and the one the bridge and the placeholder use.
inline constexpr VideoFormat offeredFormats[] = {
    {.pixelFormat = pixelFormatBGRA, .width = 1280, .height = 720, .framesPerSecond = 30},
};
inline constexpr const VideoFormat& cameraFormat = offeredFormats[0];

// What the placeholder frame is made of: one opaque black BGRA pixel, in
// memory order. Readers tell a placeholder from a producer frame by it.
inline constexpr uint8_t placeholderPixel[4] = {0x00, 0x00, 0x00, 0xFF};

// The sink stream's queue: one buffer, one required to start.
inline constexpr uint32_t sinkBufferQueueSize = 1;
inline constexpr uint32_t sinkBuffersRequiredForStartup = 1;

// The only error of the extension's own.
inline constexpr long unsupportedFormatErrorCode = 1;
inline constexpr const char* unsupportedFormatErrorDescription = "Unsupported camera format index.";

static_assert(
    [] {
      for (const VideoFormat& format : offeredFormats) {
        if (format.bytesPerPixel() == 0 || format.width <= 0 || format.height <= 0 || format.framesPerSecond <= 0) {
          return false;
        }
      }
      return true;
    }(),
    "every offered format has a known pixel size and a positive size and rate");

}  // namespace kestro

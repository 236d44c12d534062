/*
 * Finds the camera's source stream among the CoreMediaIO objects and reports why when it cannot.
 * The search crosses two frameworks: AVFoundation gives the unique identifier of the device with
 * the camera's name, and that identifier picks out the CoreMediaIO device, whose input streams are
 * then searched by name. The property helpers return an empty result on failure, so an object that
 * cannot be read is treated as one that does not match. The reason text is written only on the
 * failing paths.
 */
#include "CameraLookup.h"

#include <mac/AVFoundation.h>
#include <mac/NSException.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "CFReference.h"
#include "KestroStreamContract.h"

namespace kestro::viewer {
namespace {

constexpr CMIOObjectPropertyAddress kDevices{kCMIOHardwarePropertyDevices, kCMIOObjectPropertyScopeGlobal,
                                             kCMIOObjectPropertyElementMain};
// The input scope limits the list to the streams that clients read from.
constexpr CMIOObjectPropertyAddress kInputStreams{kCMIODevicePropertyStreams, kCMIODevicePropertyScopeInput,
                                                  kCMIOObjectPropertyElementMain};
constexpr CMIOObjectPropertyAddress kUniqueID{kCMIODevicePropertyDeviceUID, kCMIOObjectPropertyScopeGlobal,
                                              kCMIOObjectPropertyElementMain};
constexpr CMIOObjectPropertyAddress kName{kCMIOObjectPropertyName, kCMIOObjectPropertyScopeGlobal,
                                          kCMIOObjectPropertyElementMain};

// Asks for the size first, then for the data. A failed call, or a size that is no whole number of
// ids, gives an empty list.
std::vector<CMIOObjectID> objectList(CMIOObjectID object, const CMIOObjectPropertyAddress& address) {
  UInt32 size = 0;
  if (CMIOObjectGetPropertyDataSize(object, &address, 0, nullptr, &size) != kCMIOHardwareNoError ||
      size % sizeof(CMIOObjectID) != 0) {
    return {};
  }
  std::vector<CMIOObjectID> list(size / sizeof(CMIOObjectID));
  UInt32 used = 0;
  if (list.empty() ||
      CMIOObjectGetPropertyData(object, &address, 0, nullptr, size, &used, list.data()) != kCMIOHardwareNoError ||
      used > size) {
    return {};
  }
  // The list may have shrunk between the two calls: with room for three ids (12 bytes) and 8 bytes
  // used, two remain.
  list.resize(used / sizeof(CMIOObjectID));
  return list;
}

// An empty result stands for a failed read as well as for an empty text.
std::string stringProperty(CMIOObjectID object, const CMIOObjectPropertyAddress& address) {
  CFStringRef text = nullptr;
  UInt32 used = 0;
  if (CMIOObjectGetPropertyData(object, &address, 0, nullptr, sizeof text, &used, &text) != kCMIOHardwareNoError ||
      used != sizeof text || text == nullptr) {
    return {};
  }
  // The caller of the property read owns the returned string; this reference releases it on every
  // path below.
  CFReference<CFStringRef> owned(text);
  // Room for 255 bytes of UTF-8 and the terminator; a longer text fails to convert and gives an
  // empty result.
  char buffer[256] = {};
  if (!CFStringGetCString(owned.get(), buffer, sizeof buffer, kCFStringEncodingUTF8)) {
    return {};
  }
  return buffer;
}

// Ignores case for ASCII letters only, whatever the locale: "0xAB" equals "0xab", while other
// bytes must match exactly.
bool sameIdentifier(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The unique identifier of the capture device with the camera's name.
std::optional<std::string> captureDeviceID(std::string& why) {
  try {
    const auto session = mac::AVCaptureDeviceDiscoverySession::discoverySessionWithDeviceTypes(
        {mac::AVCaptureDeviceTypeExternalUnknown}, mac::AVMediaTypeVideo, mac::AVCaptureDevicePositionUnspecified);
    // The first device with the name wins, even if a second one carries the same name.
    for (const auto& device : session->devices()) {
      if (device->localizedName() == cameraName) {
        return device->uniqueID();
      }
    }
    why = std::string("camera \"") + cameraName + "\" not found";
  } catch (const mac::NSException& exception) {
    why = "capture-device discovery failed: " + exception.reason().value_or(exception.name());
  } catch (const std::exception& exception) {
    why = std::string("capture-device discovery failed: ") + exception.what();
  }
  return std::nullopt;
}

}  // namespace

std::optional<CameraStream> findCamera(std::string& why) {
  const auto uniqueID = captureDeviceID(why);
  if (!uniqueID) {
    return std::nullopt;
  }
  CameraStream camera;
  camera.uniqueID = *uniqueID;
  for (CMIOObjectID device : objectList(kCMIOObjectSystemObject, kDevices)) {
    if (sameIdentifier(stringProperty(device, kUniqueID), *uniqueID)) {
      camera.device = device;
      break;
    }
  }
  // The loop leaves the field alone when nothing matches, so this test relies on CameraStream
  // starting it as kCMIOObjectUnknown.
  if (camera.device == kCMIOObjectUnknown) {
    why = std::string("camera \"") + cameraName + "\" (" + *uniqueID + ") is not in the CoreMediaIO device list";
    return std::nullopt;
  }
  for (CMIOObjectID stream : objectList(camera.device, kInputStreams)) {
    if (stringProperty(stream, kName) == sourceStreamName) {
      camera.stream = stream;
      return camera;
    }
  }
  why = std::string("camera \"") + cameraName + "\" has no source stream \"" + sourceStreamName + "\"";
  return std::nullopt;
}

std::string cameraNotFoundMessage(const std::string& why, const std::string& runtimeFolder) {
  // An empty folder means there is none to name, so the text points to the message printed earlier
  // instead.
  const std::string where = runtimeFolder.empty()
                                ? "; the stand-in has no usable runtime folder (above)"
                                : "; looked in the runtime folder " + runtimeFolder + " (KESTRO_STANDIN_RUNTIME_DIR)";
  return why + where +
         ": to start a simulated camera, run \"kestro-camera simulate\" and use the KESTRO_STANDIN_RUNTIME_DIR "
         "it prints, or wait for a camera with --wait-for-camera SECONDS";
}

// Reads the list afresh on each call and looks for the object id, not the unique identifier. A
// failed read gives an empty list and so counts as not listed.
bool deviceListed(const CameraStream& camera) {
  const auto devices = objectList(kCMIOObjectSystemObject, kDevices);
  return std::find(devices.begin(), devices.end(), camera.device) != devices.end();
}

}  // namespace kestro::viewer

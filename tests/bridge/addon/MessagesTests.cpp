// Message texts: the camera name prefix and the platform-status format.
#include <gtest/gtest.h>

#include "addon/Messages.h"

namespace kestro::bridge {
namespace {

constexpr int32_t FourChars(char a, char b, char c, char d) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                              static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

struct StatusCase {
  const char* operation;
  int32_t status;
  const char* expected;
};

TEST(OSStatusErrorTest, ShowsTheDecimalAndOnlyAllPrintableCodes) {
  const StatusCase cases[] = {
      {"CMIODeviceStartStream", FourChars('n', 'o', 'p', 'e'),
       "CMIODeviceStartStream failed (OSStatus 1852797029, 'nope')."},
      {"CMIODeviceStopStream", -50, "CMIODeviceStopStream failed (OSStatus -50)."},
      {"CMSimpleQueueEnqueue", 0, "CMSimpleQueueEnqueue failed (OSStatus 0)."},
      {"X", FourChars('a', 'b', 'c', '\0'), "X failed (OSStatus 1633837824)."},
      {"X", FourChars('\0', 'b', 'c', 'd'), "X failed (OSStatus 6447972)."},
      {"X", FourChars(' ', ' ', ' ', ' '), "X failed (OSStatus 538976288, '    ')."},
      {"X", FourChars('~', 'a', 'b', '\x7f'), "X failed (OSStatus 2120311423)."},
      {"", -12773, " failed (OSStatus -12773)."},
      {"X", INT32_MIN, "X failed (OSStatus -2147483648)."},
  };
  for (const StatusCase& c : cases) {
    EXPECT_EQ(OSStatusError(c.operation, c.status), c.expected) << c.status;
  }
}

TEST(CameraMessageTest, AppendsTheSuffixToTheCameraName) {
  EXPECT_EQ(CameraMessage(""), "Kestro Camera");
  EXPECT_EQ(CameraMessage(" is being disabled."), "Kestro Camera is being disabled.");
  EXPECT_EQ(DesktopCameraName(), "Kestro Camera");
  EXPECT_EQ(DesktopProductName(), "Kestro Live");
}

}  // namespace
}  // namespace kestro::bridge

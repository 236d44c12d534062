#include <gtest/gtest.h>

#include <vector>

#include "status/DeviceMatchRules.h"

namespace kestro::bridge {
namespace {

constexpr const char* kUpper = "9E153543-2407-429B-85FE-87258F95FD83";
constexpr const char* kLower = "9e153543-2407-429b-85fe-87258f95fd83";

TEST(DeviceMatchRules, NeedsTheExactNameAndTheUUIDInAnyCase) {
  const struct {
    const char* name;
    const char* id;
    bool matches;
  } cases[] = {
      {"Kestro Camera", kUpper, true},
      {"Kestro Camera", kLower, true},
      {"Kestro Camera", "9e153543-2407-429B-85fe-87258F95FD83", true},
      {"Kestro Camera", "9E153543-2407-429B-85FE-87258F95FD84", false},
      {"Kestro Camera", "9E153543-2407-429B-85FE-87258F95FD8", false},
      {"Kestro Camera", " 9E153543-2407-429B-85FE-87258F95FD83", false},
      {"Kestro Camera", "", false},
      {"kestro camera", kUpper, false},
      {"Kestro Camera ", kUpper, false},
      {"FaceTime HD Camera", kUpper, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsKestroCameraDevice(c.name, c.id), c.matches) << '"' << c.name << "\" " << c.id;
  }
}

TEST(DeviceMatchRules, FindsTheCameraAnywhereInTheList) {
  const std::vector<CaptureDeviceIdentity> nameOnly{{"Kestro Camera", "OTHER"}, {"Another", kUpper}};
  EXPECT_FALSE(DevicesHoldKestroCamera(nameOnly));
  const std::vector<CaptureDeviceIdentity> later{
      {"Kestro Camera", "OTHER"}, {"FaceTime", "X"}, {"Kestro Camera", kLower}};
  EXPECT_TRUE(DevicesHoldKestroCamera(later));
  EXPECT_FALSE(DevicesHoldKestroCamera({}));
}

}  // namespace
}  // namespace kestro::bridge

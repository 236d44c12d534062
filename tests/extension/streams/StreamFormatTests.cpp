// The one format, the identities and the extension's own error.
#include <CoreMedia/CoreMedia.h>
#include <StandIn/LiveObjects.h>
#include <gtest/gtest.h>

#include <cctype>

#include "KestroStreamContract.h"
#include "decisions/SampleTiming.h"
#include "streams/StreamFormat.h"

namespace kestro {
namespace {

TEST(ExtensionStreamFormat, EachCallMakesItsOwnEqualFormat) {
  const auto live = standin::liveObjects();
  {
    const auto first = makeStreamFormats();
    const auto second = makeStreamFormats();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0], second[0]);
    EXPECT_NE(first[0]->formatDescription(), second[0]->formatDescription());
    for (const auto& formats : {first, second}) {
      const auto& format = *formats[0];
      const CMFormatDescriptionRef description = format.formatDescription();
      EXPECT_EQ(CMFormatDescriptionGetMediaType(description), kCMMediaType_Video);
      EXPECT_EQ(CMFormatDescriptionGetMediaSubType(description), 0x42475241u);
      EXPECT_EQ(CMVideoFormatDescriptionGetDimensions(description).width, 1280);
      EXPECT_EQ(CMVideoFormatDescriptionGetDimensions(description).height, 720);
      EXPECT_EQ(CMFormatDescriptionGetExtensions(description), nullptr);
      EXPECT_EQ(CMTimeCompare(format.minFrameDuration(), frameDuration()), 0);
      EXPECT_EQ(CMTimeCompare(format.maxFrameDuration(), frameDuration()), 0);
      ASSERT_EQ(format.validFrameDurations().size(), 1u);
      EXPECT_EQ(CMTimeCompare(format.validFrameDurations()[0], frameDuration()), 0);
    }
  }
  EXPECT_EQ(standin::liveObjects(), live);
}

TEST(ExtensionStreamFormat, FrameDurationIsOneOverThirtyAsWritten) {
  const CMTime duration = frameDuration();
  EXPECT_EQ(duration.value, 1);
  EXPECT_EQ(duration.timescale, 30);
  EXPECT_EQ(duration.epoch, 0);
  EXPECT_TRUE(CMTIME_IS_VALID(duration));
}

TEST(ExtensionStreamFormat, UnsupportedFormatErrorCarriesOnlyItsDescription) {
  const auto error = unsupportedFormatError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), cameraIdentifier);
  EXPECT_EQ(error->code(), 1);
  EXPECT_EQ(error->localizedDescription(), "Unsupported camera format index.");
  EXPECT_EQ(error->userInfo().size(), 1u);
  EXPECT_NE(unsupportedFormatError(), error);  // a new object each call
}

TEST(ExtensionStreamFormat, IdentitiesAreDistinctUpperCaseUUIDs) {
  ASSERT_TRUE(deviceID() && sourceStreamID() && sinkStreamID());
  EXPECT_EQ(deviceID()->UUIDString(), deviceIDText);
  EXPECT_EQ(sourceStreamID()->UUIDString(), sourceStreamIDText);
  EXPECT_EQ(sinkStreamID()->UUIDString(), sinkStreamIDText);
  EXPECT_FALSE(deviceID()->isEqual(*sourceStreamID()));
  EXPECT_FALSE(deviceID()->isEqual(*sinkStreamID()));
  EXPECT_FALSE(sourceStreamID()->isEqual(*sinkStreamID()));
  for (const char* text : {deviceIDText, sourceStreamIDText, sinkStreamIDText}) {
    for (const char* c = text; *c != '\0'; ++c) {
      EXPECT_FALSE(std::islower(static_cast<unsigned char>(*c))) << text;
    }
  }
  // The bridge compares without regard to case.
  std::string lower = deviceIDText;
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const auto parsed = mac::NSUUID::initWithUUIDString(lower);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->isEqual(*deviceID()));
  EXPECT_EQ(&deviceID(), &deviceID());  // made once
}

}  // namespace
}  // namespace kestro

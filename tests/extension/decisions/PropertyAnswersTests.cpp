// What provider, device and streams answer, and how a format index is judged.
#include <gtest/gtest.h>

#include "KestroStreamContract.h"
#include "decisions/PropertyAnswers.h"

namespace kestro {
namespace {

using mac::CMIOExtensionPropertySet;
// References rather than copies of the platform's keys, so their values are first read inside the
// tests and not while the globals are being set up.
const auto& providerName = mac::CMIOExtensionPropertyProviderName;
const auto& providerManufacturer = mac::CMIOExtensionPropertyProviderManufacturer;
const auto& transportType = mac::CMIOExtensionPropertyDeviceTransportType;
const auto& model = mac::CMIOExtensionPropertyDeviceModel;
const auto& suspended = mac::CMIOExtensionPropertyDeviceIsSuspended;
const auto& formatIndex = mac::CMIOExtensionPropertyStreamActiveFormatIndex;
const auto& duration = mac::CMIOExtensionPropertyStreamFrameDuration;
const auto& queueSize = mac::CMIOExtensionPropertyStreamSinkBufferQueueSize;
const auto& startupBuffers = mac::CMIOExtensionPropertyStreamSinkBuffersRequiredForStartup;

// Whole sets are compared, so a key too many fails just like a missing one. The sink offers both
// source keys and adds the two about its buffers.
TEST(ExtensionPropertyAnswers, AvailableKeysAreExactlyTheAnsweredOnes) {
  EXPECT_EQ(providerAvailableProperties(), (CMIOExtensionPropertySet{providerName, providerManufacturer}));
  EXPECT_EQ(deviceAvailableProperties(), (CMIOExtensionPropertySet{transportType, model, suspended}));
  EXPECT_EQ(streamAvailableProperties(StreamRole::Source), (CMIOExtensionPropertySet{formatIndex, duration}));
  EXPECT_EQ(streamAvailableProperties(StreamRole::Sink),
            (CMIOExtensionPropertySet{formatIndex, duration, queueSize, startupBuffers}));
}

TEST(ExtensionPropertyAnswers, Provider) {
  // The two flags say which answers must be present for these keys; an answer whose flag is false
  // must be empty, not an empty string.
  struct Case {
    CMIOExtensionPropertySet keys;
    bool name, manufacturer;
  };
  // The last row asks for a device key, a stream key and a key nobody knows. None of them is an
  // error: they are passed over and both answers stay empty.
  for (const Case& c : {Case{{}, false, false}, Case{{providerManufacturer}, false, true},
                        Case{{providerName, providerManufacturer}, true, true},
                        Case{{model, formatIndex, "unknown key"}, false, false}}) {
    const auto answer = answerProviderProperties(c.keys);
    EXPECT_EQ(answer.name, c.name ? std::optional<std::string>("Kestro Camera") : std::nullopt);
    EXPECT_EQ(answer.manufacturer, c.manufacturer ? std::optional<std::string>("Kestro Live") : std::nullopt);
  }
}

TEST(ExtensionPropertyAnswers, Device) {
  const auto all = answerDeviceProperties({transportType, model, suspended});
  EXPECT_EQ(all.transportType, std::optional<uint32_t>(0x76697274));
  EXPECT_EQ(all.model, std::optional<std::string>("Kestro Live Virtual Camera"));
  EXPECT_EQ(all.suspended, std::optional<bool>(false));

  // Only what was asked for is filled in, so a caller can tell an answer that was not requested
  // from one whose value is false, as with `suspended` above.
  const auto onlyModel = answerDeviceProperties({model});
  EXPECT_FALSE(onlyModel.transportType);
  EXPECT_TRUE(onlyModel.model);
  EXPECT_FALSE(onlyModel.suspended);

  // Keys of streams and of the provider get nothing.
  const auto foreign = answerDeviceProperties({providerName, formatIndex, duration, queueSize});
  EXPECT_FALSE(foreign.transportType || foreign.model || foreign.suspended);
}

TEST(ExtensionPropertyAnswers, Streams) {
  // The four flags name the answers that must be present for this role and these keys.
  struct Case {
    StreamRole role;
    CMIOExtensionPropertySet keys;
    bool index, duration, queueSize, startup;
  };
  const CMIOExtensionPropertySet everything{formatIndex, duration, queueSize, startupBuffers};
  // The role limits the answers as well as the keys do. A source asked for the queue size gives
  // nothing, while a sink asked for the queue size and the device's model gives the queue size
  // alone.
  for (const Case& c : {Case{StreamRole::Source, {}, false, false, false, false},
                        Case{StreamRole::Source, everything, true, true, false, false},
                        Case{StreamRole::Source, {queueSize, startupBuffers}, false, false, false, false},
                        Case{StreamRole::Sink, {}, false, false, false, false},
                        Case{StreamRole::Sink, everything, true, true, true, true},
                        Case{StreamRole::Sink, {queueSize, model}, false, false, true, false}}) {
    const auto answer = answerStreamProperties(c.role, c.keys, 0);
    EXPECT_EQ(answer.activeFormatIndex, c.index ? std::optional<int64_t>(0) : std::nullopt);
    // Stops here on a mismatch, because the lines below dereference the duration.
    ASSERT_EQ(answer.frameDuration.has_value(), c.duration);
    if (c.duration) {
      // The duration is the exact fraction 1/30 s, with no rounding to nanoseconds.
      EXPECT_EQ(answer.frameDuration->value, 1);
      EXPECT_EQ(answer.frameDuration->timescale, 30);
      // Validity is a flag of its own in a CMTime: a matching value and timescale do not prove
      // that it is set.
      EXPECT_TRUE(CMTIME_IS_VALID(*answer.frameDuration));
    }
    EXPECT_EQ(answer.sinkBufferQueueSize, c.queueSize ? std::optional<uint32_t>(1) : std::nullopt);
    EXPECT_EQ(answer.sinkBuffersRequiredForStartup, c.startup ? std::optional<uint32_t>(1) : std::nullopt);
  }
}

TEST(ExtensionPropertyAnswers, FormatIndexRequests) {
  // A request that names no index leaves the format alone. That differs from naming 0, the one
  // index that exists, which is stored.
  EXPECT_EQ(judgeFormatIndex(std::nullopt), FormatIndexRequest::Keep);
  EXPECT_EQ(judgeFormatIndex(0), FormatIndexRequest::Store);
  EXPECT_EQ(judgeFormatIndex(1), FormatIndexRequest::Reject);
  EXPECT_EQ(judgeFormatIndex(-1), FormatIndexRequest::Reject);
  // The low 32 bits of this value are all zero, so an index cut down to 32 bits before the check
  // would pass as 0 and be stored.
  EXPECT_EQ(judgeFormatIndex(INT64_MIN), FormatIndexRequest::Reject);
}

}  // namespace
}  // namespace kestro

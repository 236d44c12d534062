// Foundation basics: errors carry domain, code and description; UUIDs parse
// only canonical text and print it upper case.
#include <mac/Foundation.h>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

TEST(NSErrorTest, CarriesDomainCodeAndLocalizedDescription) {
  auto error = mac::NSError::errorWithDomain("com.kestro.test", 1,
                                             {{mac::NSLocalizedDescriptionKey, "Unsupported camera format index."}});
  EXPECT_EQ(error->domain(), "com.kestro.test");
  EXPECT_EQ(error->code(), 1);
  EXPECT_EQ(error->localizedDescription(), "Unsupported camera format index.");
  EXPECT_EQ(error->userInfo().size(), 1u);

  // Built without user info, the error has no description to look up, and the accessor gives an
  // empty string instead of failing.
  const mac::NSError bare("domain", -5);
  EXPECT_EQ(bare.localizedDescription(), "");
  EXPECT_TRUE(bare.userInfo().empty());
}

TEST(NSUUIDTest, ParsesCanonicalTextInEitherCaseOnly) {
  const std::string upper = "5B6F2D1C-8E4A-4F0B-9C3D-2A1E7F6B5C4D";
  auto parsed = mac::NSUUID::initWithUUIDString(upper);
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(parsed->UUIDString(), upper);
  // Bytes follow the order of the text: the leading "5B" is byte 0 and the trailing "4D" is byte
  // 15.
  EXPECT_EQ(parsed->bytes()[0], 0x5B);
  EXPECT_EQ(parsed->bytes()[15], 0x4D);

  auto lower = mac::NSUUID::initWithUUIDString("5b6f2d1c-8e4a-4f0b-9c3d-2a1e7f6b5c4d");
  ASSERT_NE(lower, nullptr);
  // Equality is on the bytes, so the case of the source text is lost and printing gives upper case
  // again.
  EXPECT_TRUE(lower->isEqual(*parsed));
  EXPECT_EQ(lower->UUIDString(), upper);

  // Several entries have the full 36 characters, so length alone cannot reject them: a "G" digit,
  // a hyphen one place late, braces around a shortened last group, and a NUL as the final
  // character. That last one needs the explicit length, since a C string would end before the NUL.
  for (const std::string& bad :
       {std::string(""), std::string("5B6F2D1C8E4A4F0B9C3D2A1E7F6B5C4D"),
        std::string(" 5B6F2D1C-8E4A-4F0B-9C3D-2A1E7F6B5C4D"), std::string("5B6F2D1C-8E4A-4F0B-9C3D-2A1E7F6B5C4D "),
        std::string("5B6F2D1C-8E4A-4F0B-9C3D-2A1E7F6B5C4G"), std::string("5B6F2D1C-8E4A4-F0B-9C3D-2A1E7F6B5C4D"),
        std::string("{5B6F2D1C-8E4A-4F0B-9C3D-2A1E7F6B5C}"),
        std::string("5B6F2D1C-8E4A-4F0B-9C3D-2A1E7F6B5C4\0", 36)}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(mac::NSUUID::initWithUUIDString(bad), nullptr);
  }
}

}  // namespace
}  // namespace media_test

/*
 * Checks that a snapshot writes a frame to a PNG file without loss, by reading the file back
 * through libpng. The fixture gives each test its own temporary folder and owns the pixels that
 * the frame views point into. A snapshot is used by calling take() and then finish(), which
 * returns an empty string on success; writePng() is also tested directly for its error text.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "KestroStreamContract.h"
#include "PngSnapshot.h"
#include "TestPattern.h"

namespace kestro::viewer {
namespace {

namespace fs = std::filesystem;

class PngSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "kestro-png-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string, and folder_ is set only
    // once the folder exists.
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder_ = name;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A pattern frame with padded rows.
  FrameView patternFrame(uint32_t number) {
    // The view returned below points into pixels_, so another call changes what an earlier view
    // shows.
    pixels_.assign(pitch_ * cameraFormat.height, 0x11);
    for (uint32_t y = 0; y < pattern::kHeight; ++y) {
      pattern::drawRow(&pixels_[y * pitch_], y, number);
    }
    return {pixels_.data(), pitch_, static_cast<size_t>(cameraFormat.width), static_cast<size_t>(cameraFormat.height),
            cameraFormat.pixelFormat};
  }

  // The file's pixels as BGRA, read back by libpng.
  static std::vector<uint8_t> readBGRA(const fs::path& path) {
    // An unreadable file or one of the wrong size gives an empty vector, which callers see as a
    // mismatch.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
      return {};
    }
    // The format has to be set before the size is computed, as PNG_IMAGE_SIZE depends on it: 1280
    // * 720 * 4 is 3686400 bytes.
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    // The size is compared before any pixels are decoded. A row stride of 0 asks libpng for rows
    // without padding.
    if (image.width != static_cast<png_uint_32>(cameraFormat.width) ||
        image.height != static_cast<png_uint_32>(cameraFormat.height) ||
        !png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
      png_image_free(&image);
      return {};
    }
    return bytes;
  }

  fs::path folder_;
  // With 256 extra bytes per row, a writer that ignored the pitch would produce a skewed picture.
  size_t pitch_ = cameraFormat.bytesPerRow() + 256;
  std::vector<uint8_t> pixels_;
};

TEST_F(PngSnapshotTest, TheFileHoldsTheFramesPixelsExactly) {
  const fs::path path = folder_ / "producer.png";
  const FrameView frame = patternFrame(1234);
  PngSnapshot snapshot;
  snapshot.take(path, frame);
  pixels_.assign(pixels_.size(), 0);  // the snapshot holds its own copy
  EXPECT_EQ(snapshot.finish(), "");

  // Drawn without padding, as readBGRA returns it, so equality also shows that the frame's padding
  // stayed out of the file.
  std::vector<uint8_t> expected(cameraFormat.frameBytes());
  for (uint32_t y = 0; y < pattern::kHeight; ++y) {
    pattern::drawRow(&expected[y * cameraFormat.bytesPerRow()], y, 1234);
  }
  EXPECT_EQ(readBGRA(path), expected);
  EXPECT_FALSE(fs::exists(path.string() + ".partial"));
}

TEST_F(PngSnapshotTest, AFolderThatCannotBeWrittenIsAClearErrorAndLeavesNothing) {
  // The folder "missing" is never created, so opening the file fails; the last check shows that it
  // was not created on the way either.
  const fs::path path = folder_ / "missing" / "black.png";
  const std::string error = writePng(path, patternFrame(1));
  EXPECT_EQ(error, "cannot write the snapshot " + path.string() + ": No such file or directory");
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(PngSnapshotTest, OnlyTheFirstFrameIsTaken) {
  const fs::path path = folder_ / "first.png";
  PngSnapshot snapshot;
  snapshot.take(path, patternFrame(1));
  // This call also overwrites the pixels behind the first view, so finding number 1 in the file
  // depends on the copy made by the first take().
  snapshot.take(path, patternFrame(2));
  ASSERT_EQ(snapshot.finish(), "");
  const std::vector<uint8_t> bytes = readBGRA(path);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(pattern::readNumber(bytes.data()), 1u);
}

}  // namespace
}  // namespace kestro::viewer

/*
 * Copies a frame, then encodes it to PNG on a separate thread. The copy lets the caller unlock its
 * pixels as soon as take() returns. The writer leaves its result in error_ and then raises done_;
 * finish() joins the thread before reading that result.
 */
#include "PngSnapshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kestro::viewer {
namespace {

// Covers early exits only; the normal path releases the file and closes it by hand to see the
// result.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// No C++ object may live in here: libpng reports errors by longjmp.
bool encode(FILE* file, const FrameView& frame) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng errors raised below land here with a nonzero value. Both pointers are set before this
  // point and not changed after it, so they are still valid to destroy.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The frame holds blue first while the file is declared RGBA, so libpng swaps the two: red, 00
  // 00 FF FF in memory, is stored as FF 00 00 FF.
  png_set_bgr(png);
  for (size_t y = 0; y < frame.height; ++y) {
    png_write_row(png, frame.base + y * frame.bytesPerRow);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string writePng(const std::string& path, const FrameView& frame) {
  // Errors name the path the user gave: the partial file is ours, not theirs.
  const std::string partial = path + ".partial";
  std::unique_ptr<FILE, FileCloser> file(std::fopen(partial.c_str(), "wb"));
  if (!file) {
    return "cannot write the snapshot " + path + ": " + std::strerror(errno);
  }
  const bool encoded = encode(file.get(), frame);
  // Buffered data may reach the disk only at close, so a full disk can first show here. Releasing
  // the pointer first prevents a second close.
  const int closeError = std::fclose(file.release()) == 0 ? 0 : errno;
  if (!encoded || closeError != 0) {
    std::remove(partial.c_str());
    return "cannot write the snapshot " + path + (closeError != 0 ? std::string(": ") + std::strerror(closeError) : "");
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    // Saved before the cleanup, because remove() may overwrite errno.
    const std::string reason = std::strerror(errno);
    std::remove(partial.c_str());
    return "cannot move the snapshot to " + path + ": " + reason;
  }
  return {};
}

// Destroying a joinable std::thread ends the program, and the writer still uses pixels_ and
// error_, so it is joined first.
PngSnapshot::~PngSnapshot() { finish(); }

void PngSnapshot::take(const std::string& path, const FrameView& frame) {
  if (taken_) {
    return;
  }
  taken_ = true;
  const size_t rowBytes = frame.width * 4;
  pixels_.resize(rowBytes * frame.height);
  for (size_t y = 0; y < frame.height; ++y) {
    std::memcpy(pixels_.data() + y * rowBytes, frame.base + y * frame.bytesPerRow, rowBytes);
  }
  FrameView copy = frame;
  // The writer reads pixels_ through this pointer without a lock; the vector must not change until
  // the thread has been joined.
  copy.base = pixels_.data();
  copy.bytesPerRow = rowBytes;
  writer_ = std::thread([this, path, copy] {
    error_ = writePng(path, copy);
    done_.store(true, std::memory_order_release);
  });
}

std::string PngSnapshot::finish() {
  if (writer_.joinable()) {
    writer_.join();
  }
  return error_;
}

}  // namespace kestro::viewer

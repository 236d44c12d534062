/*
 * Turns each sample into facts about its pixels and passes these on to the change report, the
 * snapshots, the raw output, the statistics and the time log. take() drives this and holds the
 * pixel buffer locked only while the pixels are in use. Malformed frames skip the change report,
 * snapshots and raw output but are still counted and logged. Snapshot files finish in the
 * background: take() polls for them, and finishSnapshots() waits for the rest at the end.
 */
#include "FrameIntake.h"

#include <CoreMediaIO/CMIOSampleBuffer.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "KestroStreamContract.h"

namespace kestro::viewer {
namespace {

// Holds a pixel buffer's base address for reading.
class ReadLock {
 public:
  // The result of the lock is kept so that the destructor unlocks only what was really locked.
  explicit ReadLock(CVPixelBufferRef pixels)
      : pixels_(pixels),
        locked_(CVPixelBufferLockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly) == kCVReturnSuccess) {}
  ~ReadLock() {
    if (locked_) {
      CVPixelBufferUnlockBaseAddress(pixels_, kCVPixelBufferLock_ReadOnly);
    }
  }
  // A copy would unlock the same buffer a second time.
  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;

  FrameView view() const {
    if (!locked_) {
      // The empty view has a null base, so classifyFrame() reports the frame as malformed.
      return {};
    }
    return {static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(pixels_)), CVPixelBufferGetBytesPerRow(pixels_),
            CVPixelBufferGetWidth(pixels_), CVPixelBufferGetHeight(pixels_), CVPixelBufferGetPixelFormatType(pixels_)};
  }

 private:
  CVPixelBufferRef pixels_;
  bool locked_;
};

// write() may accept only part of the data, so the loop moves on by what was taken. An interrupted
// call is repeated; any other error ends the output.
bool writeAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// The frame as packed rows on standard output; false once nobody reads it.
bool writeRaw(const FrameView& frame, std::vector<uint8_t>& packed) {
  const size_t rowBytes = cameraFormat.bytesPerRow();
  // Rows without padding go out in one piece. Otherwise the padding is cut, since the reader
  // expects fixed-size frames: with 5120-byte rows and a stride of 5184, 64 bytes are dropped per
  // row.
  if (frame.bytesPerRow == rowBytes) {
    return writeAll(STDOUT_FILENO, frame.base, rowBytes * frame.height);
  }
  // The caller keeps this buffer between frames, so once it has grown, later frames of the same
  // size need no allocation.
  packed.resize(rowBytes * frame.height);
  for (size_t y = 0; y < frame.height; ++y) {
    std::copy_n(frame.base + y * frame.bytesPerRow, rowBytes, packed.data() + y * rowBytes);
  }
  return writeAll(STDOUT_FILENO, packed.data(), packed.size());
}

const char* kindName(FrameKind kind) {
  switch (kind) {
    case FrameKind::Black:
      return "black";
    case FrameKind::Producer:
      return "producer";
    case FrameKind::Malformed:
      break;
  }
  return "malformed";
}

}  // namespace

std::optional<uint64_t> nanoseconds(CMTime time) {
  if (!CMTIME_IS_VALID(time) || time.timescale <= 0 || time.value < 0) {
    return std::nullopt;
  }
  // Nanosecond times are returned exactly, without a detour through floating point.
  if (time.timescale == 1'000'000'000) {
    return static_cast<uint64_t>(time.value);
  }
  // Floating point avoids the 64-bit overflow that value times 1e9 could cause. The fraction is
  // cut: 3003 at timescale 90000 gives 33366666.
  return static_cast<uint64_t>(static_cast<long double>(time.value) * 1e9L / time.timescale);
}

// The options and the report are held by reference, and each snapshot refers to its path inside
// the options, so both must outlive this object.
FrameIntake::FrameIntake(const ViewerOptions& options, ViewerReport& report, std::FILE* frameTimes, uint64_t startNs)
    : options_(options),
      report_(report),
      frameTimes_(frameTimes),
      stats_(startNs),
      startNs_(startNs),
      producerSnapshot_("producer", options.producerSnapshot),
      blackSnapshot_("black", options.blackSnapshot) {}

bool FrameIntake::take(CMSampleBufferRef sample, uint64_t receivedNs) {
  FrameFacts facts;
  bool outputOpen = true;
  // A sample without an image keeps the default facts and so counts as malformed.
  if (CVImageBufferRef image = CMSampleBufferGetImageBuffer(sample)) {
    ReadLock lock(image);
    const FrameView view = lock.view();
    facts = classifyFrame(view, options_.checkPattern);
    if (facts.kind != FrameKind::Malformed) {
      // Runs before wellFormed_ goes up, so the report gets the zero-based position of this frame
      // in the raw output: 2 for the third good frame.
      noteChange(facts.kind, receivedNs);
      snapshot(facts.kind, view, receivedNs);
      if (options_.raw) {
        outputOpen = writeRaw(view, packed_);
      }
      ++wellFormed_;
    }
  }
  const auto presentationNs = nanoseconds(CMSampleBufferGetPresentationTimeStamp(sample));
  const uint64_t sequenceNumber = CMIOSampleBufferGetSequenceNumber(sample);
  stats_.add(facts, receivedNs, presentationNs, sequenceNumber);
  logFrameTime(facts, receivedNs, presentationNs, sequenceNumber);
  seenProducer_ = seenProducer_ || facts.kind == FrameKind::Producer;
  ++frames_;
  pollSnapshots();
  return outputOpen;
}

// finish() blocks until the writer is done. Setting settled first keeps pollSnapshots() and
// finishSnapshots() from handling the snapshot twice.
void FrameIntake::settle(Snapshot& snapshot) {
  snapshot.settled = true;
  snapshot.error = snapshot.png.finish();
  if (snapshot.error.empty()) {
    report_.snapshot(snapshot.kind, snapshot.path);
  }
}

void FrameIntake::pollSnapshots() {
  for (Snapshot* snapshot : {&producerSnapshot_, &blackSnapshot_}) {
    // Asking done() first means settle() does not hold up the frames that follow.
    if (snapshot->png.taken() && !snapshot->settled && snapshot->png.done()) {
      settle(*snapshot);
    }
  }
}

std::vector<std::string> FrameIntake::finishSnapshots(Snapshots& written, std::vector<std::string>& warnings) {
  std::vector<std::string> errors;
  for (auto [snapshot, target] : {std::pair{&producerSnapshot_, &written.producer},
                                  std::pair{&blackSnapshot_, &written.black}}) {
    if (snapshot->path.empty()) {
      continue;
    }
    // A snapshot that was asked for but never taken is a warning; one whose file failed is an
    // error.
    if (!snapshot->png.taken()) {
      warnings.push_back(std::string("no ") + snapshot->kind + " frame came, so " + snapshot->path +
                         " was not written");
      continue;
    }
    if (!snapshot->settled) {
      settle(*snapshot);
    }
    if (snapshot->error.empty()) {
      *target = snapshot->path;
    } else {
      errors.push_back(snapshot->error);
    }
  }
  return errors;
}

bool FrameIntake::blackMomentPassed(uint64_t receivedNs) const {
  switch (options_.blackAfter.kind) {
    case BlackMoment::Kind::Start:
      return true;
    case BlackMoment::Kind::AfterProducer:
      return seenProducer_;
    case BlackMoment::Kind::AfterSeconds:
      // The difference is unsigned, so receivedNs must not lie before startNs_. A setting of 2.5
      // passes from 2500000000 ns on.
      return static_cast<double>(receivedNs - startNs_) >= options_.blackAfter.seconds * 1e9;
  }
  return true;
}

void FrameIntake::noteChange(FrameKind kind, uint64_t receivedNs) {
  // lastKind_ starts as Malformed, which take() never passes in, so the first good frame counts as
  // a change. A malformed frame between two black ones does not.
  if (kind != lastKind_) {
    lastKind_ = kind;
    report_.change(kind, receivedNs, wellFormed_, static_cast<double>(receivedNs - startNs_) / 1e9);
  }
}

void FrameIntake::snapshot(FrameKind kind, const FrameView& view, uint64_t receivedNs) {
  // taken() makes this a single shot: later producer frames leave the first one in place.
  if (kind == FrameKind::Producer && !options_.producerSnapshot.empty() && !producerSnapshot_.png.taken()) {
    producerSnapshot_.png.take(options_.producerSnapshot, view);
  }
  if (kind == FrameKind::Black && !options_.blackSnapshot.empty() && !blackSnapshot_.png.taken() &&
      blackMomentPassed(receivedNs)) {
    blackSnapshot_.png.take(options_.blackSnapshot, view);
  }
}

void FrameIntake::logFrameTime(const FrameFacts& facts, uint64_t receivedNs, std::optional<uint64_t> presentationNs,
                               uint64_t sequenceNumber) {
  if (frameTimes_ == nullptr) {
    return;
  }
  // Dashes stand in for absent values so that each line keeps five columns.
  const std::string number = facts.patternNumber ? std::to_string(*facts.patternNumber) : "-";
  const std::string presented = presentationNs ? std::to_string(*presentationNs) : "-";
  const std::string sequence = sequenceNumber != 0 ? std::to_string(sequenceNumber) : "-";
  std::fprintf(frameTimes_, "%s %s %llu %s %s\n", kindName(facts.kind), number.c_str(),
               static_cast<unsigned long long>(receivedNs), presented.c_str(), sequence.c_str());
}

}  // namespace kestro::viewer

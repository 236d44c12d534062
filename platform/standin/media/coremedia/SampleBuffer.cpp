/*
 * Pairs an image buffer with a format description and timing in one sample, then hands the parts
 * back through the query functions. Creation resolves both references, requires the description to
 * match the buffer's layout, and only then makes the object. The sample holds a reference to each
 * part until its destructor runs, so the parts stay valid as long as the sample does.
 */
#include "SampleBuffer.h"

#include <CoreMediaIO/CMIOSampleBuffer.h>

#include "support/CreateCall.h"
#include "support/EntryPoint.h"
#include "FormatDescription.h"
#include "media/corevideo/PixelBuffer.h"

using standin::media::CFObject;

// Both references are retained without a null test, unlike a format description's optional
// extensions, so they must be real objects. CMSampleBufferCreateReadyWithImageBuffer makes sure of
// that before it constructs one.
opaqueCMSampleBuffer::opaqueCMSampleBuffer(CVImageBufferRef imageBuffer, CMFormatDescriptionRef formatDescription,
                                           const CMSampleTimingInfo& timing, std::optional<uint64_t> sentHostTime,
                                           uint64_t sequenceNumber)
    : CFObject(kKind),
      imageBuffer_(imageBuffer),
      formatDescription_(formatDescription),
      timing_(timing),
      sentHostTime_(sentHostTime),
      sequenceNumber_(sequenceNumber) {
  CFRetain(imageBuffer_);
  CFRetain(formatDescription_);
}

opaqueCMSampleBuffer::~opaqueCMSampleBuffer() {
  CFRelease(formatDescription_);
  CFRelease(imageBuffer_);
}

namespace {

const opaqueCMSampleBuffer* sample(CMSampleBufferRef ref) { return CFObject::as<opaqueCMSampleBuffer>(ref); }

// Compares media type, pixel format and exact size; a 1280x720 description does not fit a 1280x721
// buffer. Bytes per row and extensions are not compared. The casts bring the signed dimensions to
// the layout's size_t.
bool describes(const opaqueCMFormatDescription& description, const __CVBuffer& buffer) {
  const CMVideoDimensions dimensions = description.dimensions();
  return description.mediaType() == kCMMediaType_Video && description.subType() == buffer.layout().pixelFormat &&
         static_cast<size_t>(dimensions.width) == buffer.layout().width &&
         static_cast<size_t>(dimensions.height) == buffer.layout().height;
}

}  // namespace

OSStatus CMSampleBufferCreateReadyWithImageBuffer(CFAllocatorRef, CVImageBufferRef imageBuffer,
                                                  CMVideoFormatDescriptionRef formatDescription,
                                                  const CMSampleTimingInfo* sampleTiming,
                                                  CMSampleBufferRef* sampleBufferOut) {
  standin::faults::CreateCall<"CMSampleBufferCreateReadyWithImageBuffer"> call;
  if (auto status = call.begin(sampleBufferOut, kCMSampleBufferError_RequiredParameterMissing)) {
    return *status;
  }
  const auto* buffer = CFObject::as<__CVBuffer>(imageBuffer);
  const auto* description = CFObject::as<opaqueCMFormatDescription>(formatDescription);
  // A reference to some other kind of object resolves to null and so counts as missing, just like
  // a null argument.
  if (buffer == nullptr || description == nullptr || sampleTiming == nullptr) {
    return kCMSampleBufferError_RequiredParameterMissing;
  }
  // Both objects exist from here on, so a mismatch between them gets its own error, distinct from
  // a missing parameter.
  if (!describes(*description, *buffer)) {
    return kCMSampleBufferError_InvalidMediaFormat;
  }
  // Reached only with valid arguments; the caller then sees noErr without a sample having been
  // made.
  if (call.producesNothing()) {
    return noErr;
  }
  *sampleBufferOut = standin::media::makeObject<opaqueCMSampleBuffer>(imageBuffer, formatDescription, *sampleTiming);
  return noErr;
}

CVImageBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef ref) {
  standin::faults::enter<"CMSampleBufferGetImageBuffer">();
  const auto* object = sample(ref);
  // Borrowed from the sample: a caller that keeps the image buffer beyond the sample's life must
  // retain it.
  return object == nullptr ? nullptr : object->imageBuffer();
}

CMFormatDescriptionRef CMSampleBufferGetFormatDescription(CMSampleBufferRef ref) {
  standin::faults::enter<"CMSampleBufferGetFormatDescription">();
  const auto* object = sample(ref);
  return object == nullptr ? nullptr : object->formatDescription();
}

CMTime CMSampleBufferGetDuration(CMSampleBufferRef ref) {
  standin::faults::enter<"CMSampleBufferGetDuration">();
  const auto* object = sample(ref);
  // The timing is handed back as it was given at creation, where its times are not checked. An
  // invalid time can therefore come from a real sample too.
  return object == nullptr ? kCMTimeInvalid : object->timing().duration;
}

CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef ref) {
  standin::faults::enter<"CMSampleBufferGetPresentationTimeStamp">();
  const auto* object = sample(ref);
  return object == nullptr ? kCMTimeInvalid : object->timing().presentationTimeStamp;
}

UInt64 CMIOSampleBufferGetSequenceNumber(CMSampleBufferRef ref) {
  standin::faults::enter<"CMIOSampleBufferGetSequenceNumber">();
  const auto* object = sample(ref);
  // 0 does not tell the cases apart: it stands for no sample and for a sample without a number,
  // such as one from CMSampleBufferCreateReadyWithImageBuffer, which leaves the constructor's
  // default.
  return object == nullptr ? 0 : object->sequenceNumber();
}

CMTime CMSampleBufferGetDecodeTimeStamp(CMSampleBufferRef ref) {
  standin::faults::enter<"CMSampleBufferGetDecodeTimeStamp">();
  const auto* object = sample(ref);
  return object == nullptr ? kCMTimeInvalid : object->timing().decodeTimeStamp;
}

Boolean CMSampleBufferDataIsReady(CMSampleBufferRef ref) {
  standin::faults::enter<"CMSampleBufferDataIsReady">();
  return sample(ref) != nullptr;  // every sample here is made ready
}

CFTypeID CMSampleBufferGetTypeID() { return standin::media::typeIDOf(standin::ObjectKind::SampleBuffer); }

/*
 * Builds video format descriptions and answers queries about them. The two create functions follow
 * one path: begin may end the call early, the arguments are checked, producesNothing may end it
 * with success, and then makeObject fills the out parameter. The query functions turn their
 * reference into an object through description() and fall back to zero, null or false when there
 * is none. An object's fields are const after construction, so reading them takes no lock.
 */
#include "FormatDescription.h"

#include "media/corefoundation/CFDictionary.h"
#include "support/CreateCall.h"
#include "support/EntryPoint.h"
#include "media/corevideo/PixelBuffer.h"

using standin::media::CFObject;

opaqueCMFormatDescription::opaqueCMFormatDescription(CMMediaType mediaType, FourCharCode subType,
                                                     CMVideoDimensions dimensions, CFDictionaryRef extensions)
    : CFObject(kKind), mediaType_(mediaType), subType_(subType), dimensions_(dimensions), extensions_(extensions) {
  // Extensions are optional. The destructor makes the same null test, which keeps retain and
  // release paired.
  if (extensions_ != nullptr) {
    CFRetain(extensions_);
  }
}

opaqueCMFormatDescription::~opaqueCMFormatDescription() {
  if (extensions_ != nullptr) {
    CFRelease(extensions_);
  }
}

// Extensions take no part: two 1280x720 descriptions of the same subtype are the same format even
// if their dictionaries differ.
bool opaqueCMFormatDescription::sameFormat(const opaqueCMFormatDescription& other) const {
  return mediaType_ == other.mediaType_ && subType_ == other.subType_ && dimensions_.width == other.dimensions_.width &&
         dimensions_.height == other.dimensions_.height;
}

namespace {

// The result can be null, so callers test it before use.
const opaqueCMFormatDescription* description(CMFormatDescriptionRef ref) {
  return CFObject::as<opaqueCMFormatDescription>(ref);
}

}  // namespace

OSStatus CMVideoFormatDescriptionCreate(CFAllocatorRef, CMVideoCodecType codecType, int32_t width, int32_t height,
                                        CFDictionaryRef extensions, CMVideoFormatDescriptionRef* formatDescriptionOut) {
  standin::faults::CreateCall<"CMVideoFormatDescriptionCreate"> call;
  if (auto status = call.begin(formatDescriptionOut, kCMFormatDescriptionError_InvalidParameter)) {
    return *status;
  }
  // Null extensions are accepted, but a reference that is given must be a dictionary. The codec
  // type is passed on unchecked.
  if (width < 1 || height < 1 || (extensions != nullptr && CFObject::as<__CFDictionary>(extensions) == nullptr)) {
    return kCMFormatDescriptionError_InvalidParameter;
  }
  // Comes after the checks, so bad arguments still get their error when the call is set to produce
  // nothing.
  if (call.producesNothing()) {
    return noErr;
  }
  *formatDescriptionOut = standin::media::makeObject<opaqueCMFormatDescription>(
      kCMMediaType_Video, codecType, CMVideoDimensions{width, height}, extensions);
  return noErr;
}

OSStatus CMVideoFormatDescriptionCreateForImageBuffer(CFAllocatorRef, CVImageBufferRef imageBuffer,
                                                      CMVideoFormatDescriptionRef* formatDescriptionOut) {
  standin::faults::CreateCall<"CMVideoFormatDescriptionCreateForImageBuffer"> call;
  if (auto status = call.begin(formatDescriptionOut, kCMFormatDescriptionError_InvalidParameter)) {
    return *status;
  }
  // The buffer's layout supplies both subtype and dimensions, so the result matches the check that
  // sample creation makes against the same buffer. It carries no extensions.
  const auto* buffer = CFObject::as<__CVBuffer>(imageBuffer);
  if (buffer == nullptr) {
    return kCMFormatDescriptionError_InvalidParameter;
  }
  if (call.producesNothing()) {
    return noErr;
  }
  // Buffer dimensions are capped far below 2^31.
  const CMVideoDimensions dimensions{static_cast<int32_t>(buffer->layout().width),
                                     static_cast<int32_t>(buffer->layout().height)};
  *formatDescriptionOut = standin::media::makeObject<opaqueCMFormatDescription>(
      kCMMediaType_Video, buffer->layout().pixelFormat, dimensions, nullptr);
  return noErr;
}

CMVideoDimensions CMVideoFormatDescriptionGetDimensions(CMVideoFormatDescriptionRef ref) {
  standin::faults::enter<"CMVideoFormatDescriptionGetDimensions">();
  const auto* object = description(ref);
  // CMVideoFormatDescriptionCreate refuses sizes below 1, so 0x0 cannot be confused with a
  // description it made.
  return object == nullptr ? CMVideoDimensions{0, 0} : object->dimensions();
}

FourCharCode CMFormatDescriptionGetMediaSubType(CMFormatDescriptionRef ref) {
  standin::faults::enter<"CMFormatDescriptionGetMediaSubType">();
  const auto* object = description(ref);
  return object == nullptr ? 0 : object->subType();
}

CMMediaType CMFormatDescriptionGetMediaType(CMFormatDescriptionRef ref) {
  standin::faults::enter<"CMFormatDescriptionGetMediaType">();
  const auto* object = description(ref);
  return object == nullptr ? 0 : object->mediaType();
}

CFDictionaryRef CMFormatDescriptionGetExtensions(CMFormatDescriptionRef ref) {
  standin::faults::enter<"CMFormatDescriptionGetExtensions">();
  const auto* object = description(ref);
  // No reference is added for the caller: the dictionary is held by the description, and a caller
  // that outlives it needs its own retain.
  return object == nullptr ? nullptr : object->extensions();
}

Boolean CMFormatDescriptionEqual(CMFormatDescriptionRef a, CMFormatDescriptionRef b) {
  standin::faults::enter<"CMFormatDescriptionEqual">();
  const auto* left = description(a);
  const auto* right = description(b);
  // Null equals nothing here, not even another null.
  return left != nullptr && right != nullptr && left->sameFormat(*right);
}

CFTypeID CMFormatDescriptionGetTypeID() { return standin::media::typeIDOf(standin::ObjectKind::FormatDescription); }

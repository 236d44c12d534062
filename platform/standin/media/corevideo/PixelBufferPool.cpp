/*
 * Reads the buffer attributes once, when the pool is made, and builds each later buffer from the
 * layout stored then. Both create calls start with CreateCall, so an armed fault comes before the
 * argument checks and leaves the result untouched; past that step the result is null until
 * something is made.
 */
#include "PixelBufferPool.h"

#include "support/CreateCall.h"
#include "support/EntryPoint.h"
#include "PixelBuffer.h"

using standin::media::CFObject;

CVReturn CVPixelBufferPoolCreate(CFAllocatorRef, CFDictionaryRef, CFDictionaryRef pixelBufferAttributes,
                                 CVPixelBufferPoolRef* poolOut) {
  standin::faults::CreateCall<"CVPixelBufferPoolCreate"> call;
  if (auto status = call.begin(poolOut, kCVReturnInvalidArgument)) {
    return *status;
  }
  if (call.producesNothing()) {
    return kCVReturnSuccess;
  }
  // Pool attributes (minimum counts, ages) change nothing here: memory is recycled process-wide.
  standin::media::PixelBufferAttributes attributes;
  if (CVReturn status = standin::media::readPixelBufferAttributes(pixelBufferAttributes, attributes);
      status != kCVReturnSuccess) {
    return status;
  }
  // The reader accepts a dictionary without these entries, but a pool fixes its layout here and
  // has no later call that could supply them.
  if (!attributes.width || !attributes.height || !attributes.pixelFormat) {
    return kCVReturnInvalidArgument;
  }
  standin::media::PixelBufferLayout layout;
  // With no extra bytes a row is just the aligned width: 100 pixels take 400 bytes, or 448 at an
  // alignment of 64.
  if (CVReturn status =
          standin::media::makePixelBufferLayout(*attributes.width, *attributes.height, *attributes.pixelFormat,
                                                attributes.bytesPerRowAlignment, 0, attributes.ioSurface, layout);
      status != kCVReturnSuccess) {
    return status;
  }
  *poolOut = standin::media::makeObject<__CVPixelBufferPool>(layout);
  return kCVReturnSuccess;
}

CVReturn CVPixelBufferPoolCreatePixelBuffer(CFAllocatorRef, CVPixelBufferPoolRef pool,
                                            CVPixelBufferRef* pixelBufferOut) {
  standin::faults::CreateCall<"CVPixelBufferPoolCreatePixelBuffer"> call;
  if (auto status = call.begin(pixelBufferOut, kCVReturnInvalidArgument)) {
    return *status;
  }
  const auto* object = CFObject::as<__CVPixelBufferPool>(pool);
  if (object == nullptr) {
    return kCVReturnInvalidArgument;
  }
  // Asked after the pool check, so a call with a bad pool fails without using up an armed use.
  if (call.producesNothing()) {
    return kCVReturnSuccess;
  }
  return standin::media::createPixelBuffer(object->layout(), pixelBufferOut);
}

CFTypeID CVPixelBufferPoolGetTypeID() { return standin::media::typeIDOf(standin::ObjectKind::PixelBufferPool); }

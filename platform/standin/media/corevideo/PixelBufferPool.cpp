#include "PixelBufferPool.h"

#include "support/EntryPoint.h"
#include "PixelBuffer.h"

using standin::media::CFObject;

CVReturn CVPixelBufferPoolCreate(CFAllocatorRef, CFDictionaryRef, CFDictionaryRef pixelBufferAttributes,
                                 CVPixelBufferPoolRef* poolOut) {
  auto& entry = standin::faults::enter<"CVPixelBufferPoolCreate">();
  if (auto status = entry.takeFault()) {
    return *status;
  }
  if (poolOut == nullptr) {
    return kCVReturnInvalidArgument;
  }
  *poolOut = nullptr;
  if (entry.takeProduceNothing()) {
    return kCVReturnSuccess;
  }
  // Pool attributes (minimum counts, ages) change nothing here: memory is recycled process-wide.
  standin::media::PixelBufferAttributes attributes;
  if (CVReturn status = standin::media::readPixelBufferAttributes(pixelBufferAttributes, attributes);
      status != kCVReturnSuccess) {
    return status;
  }
  if (!attributes.width || !attributes.height || !attributes.pixelFormat) {
    return kCVReturnInvalidArgument;
  }
  standin::media::PixelBufferLayout layout;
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
  auto& entry = standin::faults::enter<"CVPixelBufferPoolCreatePixelBuffer">();
  if (auto status = entry.takeFault()) {
    return *status;
  }
  if (pixelBufferOut == nullptr) {
    return kCVReturnInvalidArgument;
  }
  *pixelBufferOut = nullptr;
  const auto* object = CFObject::as<__CVPixelBufferPool>(pool);
  if (object == nullptr) {
    return kCVReturnInvalidArgument;
  }
  if (entry.takeProduceNothing()) {
    return kCVReturnSuccess;
  }
  return standin::media::createPixelBuffer(object->layout(), pixelBufferOut);
}

CFTypeID CVPixelBufferPoolGetTypeID() { return standin::media::typeIDOf(standin::ObjectKind::PixelBufferPool); }

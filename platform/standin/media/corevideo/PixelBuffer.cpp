/*
 * Creates pixel buffers over leased surface memory and controls access to their bytes by counting
 * locks. Creation reads the attributes, derives a layout from them and the arguments, then leases
 * memory of the layout's size. After that a caller locks, fetches the base address, and unlocks
 * with the same flags. The layout is const and read without locking, while the two lock counts are
 * guarded by lockMutex_.
 */
#include "PixelBuffer.h"

#include "ExtraBytesPerRow.h"
#include "support/CreateCall.h"
#include "support/EntryPoint.h"

using standin::media::CFObject;

// Locks nest and are counted by kind, and the two kinds may be held together. Only the read-only
// bit of the flags matters. A refused lock changes no count and must not be unlocked.
CVReturn __CVBuffer::lock(CVPixelBufferLockFlags flags) const {
  std::lock_guard guard(lockMutex_);
  const bool readOnly = (flags & kCVPixelBufferLock_ReadOnly) != 0;
  // The acquire load pairs with the decrement in givenBack, so once the count is seen at zero,
  // what came before the return is visible here.
  if (!readOnly && (!memory_->writable() || lends_.load(std::memory_order_acquire) > 0)) {
    return kCVReturnError;  // another process's frame, or one it still reads
  }
  ++(readOnly ? readOnlyLocks_ : readWriteLocks_);
  // A writable lock reports a modification when it begins and again in unlock, so the writes lie
  // between two reports. Read-only locks report none.
  if (!readOnly) {
    memory_->modified();
  }
  return kCVReturnSuccess;
}

CVReturn __CVBuffer::unlock(CVPixelBufferLockFlags flags) const {
  std::lock_guard guard(lockMutex_);
  // The flags choose the count to lower. After one read-only lock, unlocking with flags 0 finds
  // readWriteLocks_ at 0 and fails, and the read-only lock stays held.
  int& locks = (flags & kCVPixelBufferLock_ReadOnly) != 0 ? readOnlyLocks_ : readWriteLocks_;
  if (locks == 0) {
    return kCVReturnError;  // no lock with these flags to undo
  }
  --locks;
  if ((flags & kCVPixelBufferLock_ReadOnly) == 0) {
    memory_->modified();
  }
  return kCVReturnSuccess;
}

void* __CVBuffer::baseAddress() const {
  std::lock_guard guard(lockMutex_);
  // Either kind of lock is enough, and the address is gone again only when both counts are back to
  // zero.
  return readOnlyLocks_ + readWriteLocks_ > 0 ? memory_->data() : nullptr;
}

namespace standin::media {

CVReturn createPixelBuffer(const PixelBufferLayout& layout, CVPixelBufferRef* out) {
  // The lease moves into the new buffer, which then owns the memory. On failure the out parameter
  // is left alone.
  SurfaceLease memory = acquireSurface(layout.dataSize);
  if (memory == nullptr) {
    return kCVReturnAllocationFailed;
  }
  *out = makeObject<__CVBuffer>(layout, std::move(memory));
  return kCVReturnSuccess;
}

}  // namespace standin::media

namespace {

const __CVBuffer* pixelBuffer(CVPixelBufferRef ref) { return CFObject::as<__CVBuffer>(ref); }

}  // namespace

CVReturn CVPixelBufferCreate(CFAllocatorRef, size_t width, size_t height, OSType pixelFormatType,
                             CFDictionaryRef pixelBufferAttributes, CVPixelBufferRef* pixelBufferOut) {
  standin::faults::CreateCall<"CVPixelBufferCreate"> call;
  if (auto status = call.begin(pixelBufferOut, kCVReturnInvalidArgument)) {
    return *status;
  }
  // Tested before the attributes and sizes are read, so such a call succeeds whatever they
  // contain.
  if (call.producesNothing()) {
    return kCVReturnSuccess;
  }
  standin::media::PixelBufferAttributes attributes;
  // Entries the arguments override must still be well formed: a width that is not an integer fails
  // the call even though it would not be used.
  if (CVReturn status = standin::media::readPixelBufferAttributes(pixelBufferAttributes, attributes);
      status != kCVReturnSuccess) {
    return status;
  }
  // Checked while still unsigned, since a huge size_t could turn negative in the casts to int64_t
  // below. Zero passes here and is refused by makePixelBufferLayout.
  if (width > static_cast<size_t>(standin::media::kMaxDimension) ||
      height > static_cast<size_t>(standin::media::kMaxDimension)) {
    return kCVReturnInvalidArgument;
  }
  // The arguments give the size and format; the attributes add alignment and backing.
  standin::media::PixelBufferLayout layout;
  if (CVReturn status = standin::media::makePixelBufferLayout(
          static_cast<int64_t>(width), static_cast<int64_t>(height), pixelFormatType, attributes.bytesPerRowAlignment,
          standin::video::extraBytesPerRow(), attributes.ioSurface, layout);
      status != kCVReturnSuccess) {
    return status;
  }
  return standin::media::createPixelBuffer(layout, pixelBufferOut);
}

CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef pixelBuffer, CVPixelBufferLockFlags lockFlags) {
  // A fault returns before the lock is taken, so the caller has nothing to unlock.
  if (auto status = standin::faults::enter<"CVPixelBufferLockBaseAddress">().takeFault()) {
    return *status;
  }
  // The parameter hides the helper of the same name, hence the leading colons.
  const auto* buffer = ::pixelBuffer(pixelBuffer);
  return buffer == nullptr ? kCVReturnInvalidArgument : buffer->lock(lockFlags);
}

CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef pixelBuffer, CVPixelBufferLockFlags unlockFlags) {
  if (auto status = standin::faults::enter<"CVPixelBufferUnlockBaseAddress">().takeFault()) {
    return *status;
  }
  const auto* buffer = ::pixelBuffer(pixelBuffer);
  return buffer == nullptr ? kCVReturnInvalidArgument : buffer->unlock(unlockFlags);
}

void* CVPixelBufferGetBaseAddress(CVPixelBufferRef pixelBuffer) {
  // produceNothing: a locked buffer that has no base address, as a planar one would.
  if (standin::faults::enter<"CVPixelBufferGetBaseAddress">().takeProduceNothing()) {
    return nullptr;
  }
  const auto* buffer = ::pixelBuffer(pixelBuffer);
  return buffer == nullptr ? nullptr : buffer->baseAddress();
}

size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef pixelBuffer) {
  standin::faults::enter<"CVPixelBufferGetBytesPerRow">();
  const auto* buffer = ::pixelBuffer(pixelBuffer);
  // Can be more than width * 4 because of alignment and extra bytes, so code that walks the rows
  // must step by this value.
  return buffer == nullptr ? 0 : buffer->layout().bytesPerRow;
}

size_t CVPixelBufferGetWidth(CVPixelBufferRef pixelBuffer) {
  standin::faults::enter<"CVPixelBufferGetWidth">();
  const auto* buffer = ::pixelBuffer(pixelBuffer);
  return buffer == nullptr ? 0 : buffer->layout().width;
}

size_t CVPixelBufferGetHeight(CVPixelBufferRef pixelBuffer) {
  standin::faults::enter<"CVPixelBufferGetHeight">();
  const auto* buffer = ::pixelBuffer(pixelBuffer);
  return buffer == nullptr ? 0 : buffer->layout().height;
}

size_t CVPixelBufferGetDataSize(CVPixelBufferRef pixelBuffer) {
  standin::faults::enter<"CVPixelBufferGetDataSize">();
  const auto* buffer = ::pixelBuffer(pixelBuffer);
  return buffer == nullptr ? 0 : buffer->layout().dataSize;
}

OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef pixelBuffer) {
  standin::faults::enter<"CVPixelBufferGetPixelFormatType">();
  const auto* buffer = ::pixelBuffer(pixelBuffer);
  return buffer == nullptr ? 0 : buffer->layout().pixelFormat;
}

IOSurfaceRef CVPixelBufferGetIOSurface(CVPixelBufferRef pixelBuffer) {
  standin::faults::enter<"CVPixelBufferGetIOSurface">();
  const auto* buffer = ::pixelBuffer(pixelBuffer);
  // Surface memory lies behind each buffer, but it is shown only if the attributes asked for it.
  // The pointer is borrowed from the buffer's lease and gets no reference of its own.
  return buffer == nullptr || !buffer->layout().ioSurface ? nullptr : &buffer->memory();
}

CFTypeID CVPixelBufferGetTypeID() { return standin::media::typeIDOf(standin::ObjectKind::PixelBuffer); }

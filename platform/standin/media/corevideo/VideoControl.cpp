/*
 * Keeps one process-wide byte count in an atomic; relaxed order suffices as no other data depends
 * on it.
 */
#include <StandIn/VideoControl.h>

#include <atomic>

#include "ExtraBytesPerRow.h"

namespace standin::video {
namespace {
std::atomic<size_t> extra{0};
}  // namespace

void setExtraBytesPerRow(size_t bytes) { extra.store(bytes, std::memory_order_relaxed); }

size_t extraBytesPerRow() { return extra.load(std::memory_order_relaxed); }

}  // namespace standin::video

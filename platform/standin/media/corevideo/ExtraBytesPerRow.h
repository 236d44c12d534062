// What CVPixelBufferCreate adds to every row, as setExtraBytesPerRow of
// <StandIn/VideoControl.h> set it.
#pragma once

#include <cstddef>

namespace standin::video {

size_t extraBytesPerRow();

}  // namespace standin::video

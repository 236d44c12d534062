// Knobs for CoreVideo behaviour.
#pragma once

#include <cstddef>

namespace standin::video {

// Extra bytes added to every row of buffers made by CVPixelBufferCreate
// (after alignment), to test consumers of a pitch wider than width*4.
void setExtraBytesPerRow(size_t extra);

}  // namespace standin::video

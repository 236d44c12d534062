// CoreMediaIO sample buffer stand-in: the sequence number a source stream's
// sample carries, one more for each sample the stream sent, so a reader can
// count the samples it missed. 0 for a sample that carries none.
#pragma once

#include <CoreMedia/CoreMedia.h>

#include <cstdint>

using UInt64 = uint64_t;

UInt64 CMIOSampleBufferGetSequenceNumber(CMSampleBufferRef sbuf);

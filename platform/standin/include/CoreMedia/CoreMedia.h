// CoreMedia stand-in: times, the host time clock, video format descriptions,
// ready sample buffers and the simple queue.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreVideo/CoreVideo.h>

// Times.
using CMTimeValue = int64_t;
using CMTimeScale = int32_t;
using CMTimeEpoch = int64_t;
using CMTimeFlags = uint32_t;
constexpr CMTimeFlags kCMTimeFlags_Valid = 1u << 0;

struct CMTime {
  CMTimeValue value;
  CMTimeScale timescale;
  CMTimeFlags flags;
  CMTimeEpoch epoch;
};
extern const CMTime kCMTimeInvalid;
CMTime CMTimeMake(int64_t value, int32_t timescale);
inline bool CMTIME_IS_VALID(const CMTime& time) { return (time.flags & kCMTimeFlags_Valid) != 0; }
// Equal in value (0), or ordered (-1, 1); invalid times sort before valid ones.
int32_t CMTimeCompare(CMTime a, CMTime b);

// The host time clock reads the uptime clock (nanoseconds, timescale 1e9).
using CMClockRef = const struct OpaqueCMClock*;
CMClockRef CMClockGetHostTimeClock();
CMTime CMClockGetTime(CMClockRef clock);

// Format descriptions.
using CMFormatDescriptionRef = const struct opaqueCMFormatDescription*;
using CMVideoFormatDescriptionRef = CMFormatDescriptionRef;
using CMVideoCodecType = FourCharCode;
using CMMediaType = FourCharCode;
constexpr CMMediaType kCMMediaType_Video = 0x76696465;  // 'vide'
struct CMVideoDimensions {
  int32_t width;
  int32_t height;
};

constexpr OSStatus kCMFormatDescriptionError_InvalidParameter = -12710;
constexpr OSStatus kCMFormatDescriptionError_AllocationFailed = -12711;

OSStatus CMVideoFormatDescriptionCreate(CFAllocatorRef allocator, CMVideoCodecType codecType, int32_t width,
                                        int32_t height, CFDictionaryRef extensions,
                                        CMVideoFormatDescriptionRef* formatDescriptionOut);
OSStatus CMVideoFormatDescriptionCreateForImageBuffer(CFAllocatorRef allocator, CVImageBufferRef imageBuffer,
                                                      CMVideoFormatDescriptionRef* formatDescriptionOut);
CMVideoDimensions CMVideoFormatDescriptionGetDimensions(CMVideoFormatDescriptionRef description);
FourCharCode CMFormatDescriptionGetMediaSubType(CMFormatDescriptionRef description);
CMMediaType CMFormatDescriptionGetMediaType(CMFormatDescriptionRef description);
CFDictionaryRef CMFormatDescriptionGetExtensions(CMFormatDescriptionRef description);
Boolean CMFormatDescriptionEqual(CMFormatDescriptionRef a, CMFormatDescriptionRef b);

// Sample buffers: keep their own references to the image buffer and the
// description, and a copy of the timing.
using CMSampleBufferRef = struct opaqueCMSampleBuffer*;
struct CMSampleTimingInfo {
  CMTime duration;
  CMTime presentationTimeStamp;
  CMTime decodeTimeStamp;
};
constexpr OSStatus kCMSampleBufferError_AllocationFailed = -12730;
constexpr OSStatus kCMSampleBufferError_RequiredParameterMissing = -12731;
constexpr OSStatus kCMSampleBufferError_InvalidMediaFormat = -12743;
// The description must match the image buffer (video, its pixel format and size).
OSStatus CMSampleBufferCreateReadyWithImageBuffer(CFAllocatorRef allocator, CVImageBufferRef imageBuffer,
                                                  CMVideoFormatDescriptionRef formatDescription,
                                                  const CMSampleTimingInfo* sampleTiming,
                                                  CMSampleBufferRef* sampleBufferOut);
CVImageBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef sampleBuffer);
CMFormatDescriptionRef CMSampleBufferGetFormatDescription(CMSampleBufferRef sampleBuffer);
CMTime CMSampleBufferGetDuration(CMSampleBufferRef sampleBuffer);
CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef sampleBuffer);
CMTime CMSampleBufferGetDecodeTimeStamp(CMSampleBufferRef sampleBuffer);
Boolean CMSampleBufferDataIsReady(CMSampleBufferRef sampleBuffer);

// The simple queue holds pointers and retains nothing; safe with several
// producers and dequeuers.
using CMSimpleQueueRef = struct opaqueCMSimpleQueue*;
constexpr OSStatus kCMSimpleQueueError_AllocationFailed = -12770;
constexpr OSStatus kCMSimpleQueueError_RequiredParameterMissing = -12771;
constexpr OSStatus kCMSimpleQueueError_ParameterOutOfRange = -12772;
constexpr OSStatus kCMSimpleQueueError_QueueIsFull = -12773;
OSStatus CMSimpleQueueCreate(CFAllocatorRef allocator, int32_t capacity, CMSimpleQueueRef* queueOut);
OSStatus CMSimpleQueueEnqueue(CMSimpleQueueRef queue, const void* element);
const void* CMSimpleQueueDequeue(CMSimpleQueueRef queue);
const void* CMSimpleQueueGetHead(CMSimpleQueueRef queue);
int32_t CMSimpleQueueGetCount(CMSimpleQueueRef queue);
int32_t CMSimpleQueueGetCapacity(CMSimpleQueueRef queue);
OSStatus CMSimpleQueueReset(CMSimpleQueueRef queue);

CFTypeID CMFormatDescriptionGetTypeID();
CFTypeID CMSampleBufferGetTypeID();
CFTypeID CMSimpleQueueGetTypeID();

// CoreMedia, declarations only: times and their dictionary form, the host
// time clock, video format descriptions, sample buffers, the simple queue.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreVideo/CoreVideo.h>

// On an out parameter the attribute covers the object written through the pointer, which the
// caller then owns and must release.
#define CM_RETURNS_RETAINED_PARAMETER CF_RETURNS_RETAINED

CF_EXTERN_C_BEGIN
CF_ASSUME_NONNULL_BEGIN
API_AVAILABLE_BEGIN(macos(10.7))

// Times.
typedef int64_t CMTimeValue;
// Units per second: a value of 1001 at a timescale of 30000 is about 33.4 ms.
typedef int32_t CMTimeScale;
typedef int64_t CMTimeEpoch;
// The valid bit has to be set for a time to mean anything, so a CMTime cleared to zero bytes is
// invalid, not time zero.
typedef CF_OPTIONS(uint32_t, CMTimeFlags){
    kCMTimeFlags_Valid = 1UL << 0,
    kCMTimeFlags_HasBeenRounded = 1UL << 1,
    kCMTimeFlags_PositiveInfinity = 1UL << 2,
    kCMTimeFlags_NegativeInfinity = 1UL << 3,
    kCMTimeFlags_Indefinite = 1UL << 4,
};
#pragma pack(push, 4)
// Packing to 4 bytes keeps the size at 8 + 4 + 4 + 8 = 24 but lowers the alignment to 4. After a
// single int32_t member a CMTime sits at offset 4, not 8. The layout has to match the framework's,
// since the struct is passed by value.
typedef struct {
  CMTimeValue value;
  CMTimeScale timescale;
  CMTimeFlags flags;
  // Separates timelines that restart. Between numeric times the larger epoch compares as later,
  // whatever the values are.
  CMTimeEpoch epoch;
} CMTime;
#pragma pack(pop)
extern const CMTime kCMTimeInvalid;
extern const CMTime kCMTimeZero;
// Tests one bit, so infinite and indefinite times pass as valid too. Rule those out separately
// before doing arithmetic on value and timescale.
#define CMTIME_IS_VALID(time) ((Boolean)(((time).flags & kCMTimeFlags_Valid) != 0))
CMTime CMTimeMake(int64_t value, int32_t timescale);
// Returns -1, 0 or 1 by the time represented: 1/30 and 2/60 are equal, though a field-by-field
// comparison would say otherwise.
int32_t CMTimeCompare(CMTime time1, CMTime time2);
// The dictionary form that property values of CMTime travel in.
CFDictionaryRef _Nullable CMTimeCopyAsDictionary(CMTime time, CFAllocatorRef _Nullable allocator)
    CF_RETURNS_RETAINED;
// A NULL or unusable dictionary yields an invalid time rather than an error, so check the result
// with CMTIME_IS_VALID.
CMTime CMTimeMakeFromDictionary(CFDictionaryRef _Nullable dictionaryRepresentation);

// Clocks.
typedef struct CF_BRIDGED_TYPE(id) OpaqueCMClock* CMClockRef;
// A Get call: the clock is shared and the caller must not release it.
CMClockRef CMClockGetHostTimeClock(void);
CMTime CMClockGetTime(CMClockRef clock);

// Format descriptions.
typedef const struct CF_BRIDGED_TYPE(id) opaqueCMFormatDescription* CMFormatDescriptionRef;
// An alias, so the compiler accepts any format description here. Check that the media type is
// kCMMediaType_Video if the source is uncertain.
typedef CMFormatDescriptionRef CMVideoFormatDescriptionRef;
// For uncompressed video this carries the pixel format code, such as kCVPixelFormatType_32BGRA,
// and CMFormatDescriptionGetMediaSubType returns it.
typedef FourCharCode CMVideoCodecType;
typedef FourCharCode CMMediaType;
enum { kCMMediaType_Video = 0x76696465 };  // 'vide'
typedef struct {
  int32_t width;
  int32_t height;
} CMVideoDimensions;
enum {
  kCMFormatDescriptionError_InvalidParameter = -12710,
  kCMFormatDescriptionError_AllocationFailed = -12711,
};

OSStatus CMVideoFormatDescriptionCreate(CFAllocatorRef _Nullable allocator, CMVideoCodecType codecType, int32_t width,
                                        int32_t height, CFDictionaryRef _Nullable extensions,
                                        CM_RETURNS_RETAINED_PARAMETER CMVideoFormatDescriptionRef _Nullable* _Nonnull
                                            formatDescriptionOut);
// Takes size and pixel format from the buffer itself, so the description matches what
// CMSampleBufferCreateReadyWithImageBuffer later checks.
OSStatus CMVideoFormatDescriptionCreateForImageBuffer(CFAllocatorRef _Nullable allocator,
                                                      CVImageBufferRef imageBuffer,
                                                      CM_RETURNS_RETAINED_PARAMETER CMVideoFormatDescriptionRef
                                                          _Nullable* _Nonnull formatDescriptionOut);
CMVideoDimensions CMVideoFormatDescriptionGetDimensions(CMVideoFormatDescriptionRef videoDesc);
FourCharCode CMFormatDescriptionGetMediaSubType(CMFormatDescriptionRef desc);
CMMediaType CMFormatDescriptionGetMediaType(CMFormatDescriptionRef desc);
// Borrowed from the description, and NULL when it has no extensions.
CFDictionaryRef _Nullable CMFormatDescriptionGetExtensions(CMFormatDescriptionRef desc);
Boolean CMFormatDescriptionEqual(CMFormatDescriptionRef _Nullable formatDescription,
                                 CMFormatDescriptionRef _Nullable otherFormatDescription);
CFTypeID CMFormatDescriptionGetTypeID(void);

// Sample buffers.
typedef struct CF_BRIDGED_TYPE(id) opaqueCMSampleBuffer* CMSampleBufferRef;
// Use kCMTimeInvalid for a time that is not known, such as the decode time of uncompressed frames.
typedef struct {
  CMTime duration;
  CMTime presentationTimeStamp;
  CMTime decodeTimeStamp;
} CMSampleTimingInfo;
enum {
  kCMSampleBufferError_AllocationFailed = -12730,
  kCMSampleBufferError_RequiredParameterMissing = -12731,
  kCMSampleBufferError_InvalidMediaFormat = -12743,
};
// The description has to match the image buffer, or the call fails with
// kCMSampleBufferError_InvalidMediaFormat. The sample buffer retains the image buffer, so the
// caller can release its own reference afterwards.
OSStatus CMSampleBufferCreateReadyWithImageBuffer(CFAllocatorRef _Nullable allocator, CVImageBufferRef imageBuffer,
                                                  CMVideoFormatDescriptionRef formatDescription,
                                                  const CMSampleTimingInfo* sampleTiming,
                                                  CM_RETURNS_RETAINED_PARAMETER CMSampleBufferRef _Nullable* _Nonnull
                                                      sampleBufferOut);
// Borrowed: the image lives as long as the sample buffer unless retained. NULL when the sample
// buffer carries no image.
CVImageBufferRef _Nullable CMSampleBufferGetImageBuffer(CMSampleBufferRef sbuf);
CMFormatDescriptionRef _Nullable CMSampleBufferGetFormatDescription(CMSampleBufferRef sbuf);
CMTime CMSampleBufferGetDuration(CMSampleBufferRef sbuf);
CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef sbuf);
CMTime CMSampleBufferGetDecodeTimeStamp(CMSampleBufferRef sbuf);
Boolean CMSampleBufferDataIsReady(CMSampleBufferRef sbuf);
CFTypeID CMSampleBufferGetTypeID(void);

// The simple queue: holds pointers, retains nothing.
typedef struct CF_BRIDGED_TYPE(id) opaqueCMSimpleQueue* CMSimpleQueueRef;
enum {
  kCMSimpleQueueError_AllocationFailed = -12770,
  kCMSimpleQueueError_RequiredParameterMissing = -12771,
  kCMSimpleQueueError_ParameterOutOfRange = -12772,
  kCMSimpleQueueError_QueueIsFull = -12773,
};
// The capacity is fixed at creation; the queue does not grow.
OSStatus CMSimpleQueueCreate(CFAllocatorRef _Nullable allocator, int32_t capacity,
                             CM_RETURNS_RETAINED_PARAMETER CMSimpleQueueRef _Nullable* _Nonnull queueOut);
// Retain the element before this call, because the queue does not. When it returns
// kCMSimpleQueueError_QueueIsFull nothing was stored, and the producer has to release that retain
// itself. The queue is meant for one enqueuing and one dequeuing thread.
OSStatus CMSimpleQueueEnqueue(CMSimpleQueueRef queue, const void* element);
// Removes and returns the oldest element, or NULL when empty. The retain made by the producer
// passes to the caller, which releases the element when done.
const void* _Nullable CMSimpleQueueDequeue(CMSimpleQueueRef queue);
// Looks at the oldest element without removing it, so no ownership passes.
const void* _Nullable CMSimpleQueueGetHead(CMSimpleQueueRef queue);
int32_t CMSimpleQueueGetCount(CMSimpleQueueRef queue);
int32_t CMSimpleQueueGetCapacity(CMSimpleQueueRef queue);
// Drops the pointers without releasing them. If the elements carry a retain, dequeue until NULL
// instead, or they leak. It is not synchronized with concurrent enqueue and dequeue.
OSStatus CMSimpleQueueReset(CMSimpleQueueRef queue);
CFTypeID CMSimpleQueueGetTypeID(void);

API_AVAILABLE_END
CF_ASSUME_NONNULL_END
CF_EXTERN_C_END

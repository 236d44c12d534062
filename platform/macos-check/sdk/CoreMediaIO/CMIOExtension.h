// The camera extension framework, declarations only: provider, device,
// stream, client, format, properties and scheduled output, and the three
// source protocols. The framework holds sources weakly; property values are
// objects (NSNumber, NSString, a CMTime dictionary), as Apple documents them.
#pragma once

#include <CoreMedia/CoreMedia.h>
#include <Foundation/Foundation.h>
#include <dispatch/dispatch.h>
#include <sys/types.h>

// NSError out parameters are marked _Nullable explicitly even inside this region, because the
// error they yield may be nil while the plain pointers around them are nonnull.
NS_ASSUME_NONNULL_BEGIN
API_AVAILABLE_BEGIN(macos(12.3))

typedef NSString* CMIOExtensionProperty NS_TYPED_ENUM;
// These constants are the keys of the property dictionaries and the members of the property sets
// below. They are strings, so compare them with isEqual: and not by pointer.
FOUNDATION_EXPORT CMIOExtensionProperty const CMIOExtensionPropertyProviderName;
FOUNDATION_EXPORT CMIOExtensionProperty const CMIOExtensionPropertyProviderManufacturer;
FOUNDATION_EXPORT CMIOExtensionProperty const CMIOExtensionPropertyDeviceModel;
// Its value is an NSNumber holding a boolean.
FOUNDATION_EXPORT CMIOExtensionProperty const CMIOExtensionPropertyDeviceIsSuspended;
FOUNDATION_EXPORT CMIOExtensionProperty const CMIOExtensionPropertyDeviceTransportType;
// Its value is an NSNumber that indexes the stream source's formats array, so 0 selects the first
// format. Reordering that array changes what a stored index means.
FOUNDATION_EXPORT CMIOExtensionProperty const CMIOExtensionPropertyStreamActiveFormatIndex;
// The two duration properties hold a CMTime as a dictionary, since a C struct cannot be an object
// value.
FOUNDATION_EXPORT CMIOExtensionProperty const CMIOExtensionPropertyStreamFrameDuration;
FOUNDATION_EXPORT CMIOExtensionProperty const CMIOExtensionPropertyStreamMaxFrameDuration;
// The sink properties concern streams that receive buffers from clients: how many may queue, how
// many must be waiting before start, how often the queue ran dry, and whether the data has ended.
FOUNDATION_EXPORT CMIOExtensionProperty const CMIOExtensionPropertyStreamSinkBufferQueueSize;
FOUNDATION_EXPORT CMIOExtensionProperty const CMIOExtensionPropertyStreamSinkBuffersRequiredForStartup;
FOUNDATION_EXPORT CMIOExtensionProperty const CMIOExtensionPropertyStreamSinkBufferUnderrunCount;
FOUNDATION_EXPORT CMIOExtensionProperty const CMIOExtensionPropertyStreamSinkEndOfData;

// Attributes of a property: its range, its discrete values, read-only.
@interface CMIOExtensionPropertyAttributes<ObjectType> : NSObject <NSCopying, NSSecureCoding>
+ (instancetype)new NS_UNAVAILABLE;
- (instancetype)init NS_UNAVAILABLE;
+ (instancetype)propertyAttributesWithMinValue:(nullable ObjectType)minValue
                                      maxValue:(nullable ObjectType)maxValue
                                   validValues:(nullable NSArray<ObjectType>*)validValues
                                      readOnly:(BOOL)readOnly;
- (instancetype)initWithMinValue:(nullable ObjectType)minValue
                        maxValue:(nullable ObjectType)maxValue
                     validValues:(nullable NSArray<ObjectType>*)validValues
                        readOnly:(BOOL)readOnly NS_DESIGNATED_INITIALIZER;
// A ready-made attributes object for a property that clients may read but not set. Pass it when
// creating a property state.
@property(class, atomic, readonly) CMIOExtensionPropertyAttributes* readOnlyPropertyAttribute;
// The limits use the same object type as the value they bound, and nil means no limit is stated.
@property(atomic, readonly, copy, nullable) ObjectType minValue;
@property(atomic, readonly, copy, nullable) ObjectType maxValue;
// For a property that takes separate values rather than a range; nil when no such list is given.
@property(atomic, readonly, copy, nullable) NSArray<ObjectType>* validValues;
@property(atomic, readonly, getter=isReadOnly) BOOL readOnly;
@end

@interface CMIOExtensionPropertyState<ObjectType> : NSObject <NSCopying, NSSecureCoding>
+ (instancetype)new NS_UNAVAILABLE;
- (instancetype)init NS_UNAVAILABLE;
+ (instancetype)propertyStateWithValue:(nullable ObjectType)value;
+ (instancetype)propertyStateWithValue:(nullable ObjectType)value
                            attributes:(nullable CMIOExtensionPropertyAttributes<ObjectType>*)attributes;
- (instancetype)initWithValue:(nullable ObjectType)value
                   attributes:(nullable CMIOExtensionPropertyAttributes<ObjectType>*)attributes NS_DESIGNATED_INITIALIZER;
// Held as a copy, so the object must support copying. NSNumber, NSString and NSDictionary do, and
// a mutable string changed later does not alter the state.
@property(atomic, readonly, copy, nullable) ObjectType value;
// Nil when the state was made without attributes, as the one-argument constructor does.
@property(atomic, readonly, nullable) CMIOExtensionPropertyAttributes<ObjectType>* attributes;
@end

@interface CMIOExtensionClient : NSObject <NSCopying>
+ (instancetype)new NS_UNAVAILABLE;
- (instancetype)init NS_UNAVAILABLE;
// Use this to tell clients apart. A process ID can be reused by the system after a process exits.
@property(atomic, readonly, copy) NSUUID* clientID;
@property(atomic, readonly) pid_t pid;
@end

@interface CMIOExtensionProviderProperties : NSObject <NSSecureCoding>
+ (instancetype)new NS_UNAVAILABLE;
- (instancetype)init NS_UNAVAILABLE;
+ (instancetype)providerPropertiesWithDictionary:
    (NSDictionary<CMIOExtensionProperty, CMIOExtensionPropertyState*>*)propertiesDictionary;
- (instancetype)initWithDictionary:(NSDictionary<CMIOExtensionProperty, CMIOExtensionPropertyState*>*)propertiesDictionary;
@property(atomic, strong, nullable) NSString* name;
@property(atomic, strong, nullable) NSString* manufacturer;
@property(atomic, copy) NSDictionary<CMIOExtensionProperty, CMIOExtensionPropertyState*>* propertiesDictionary;
@end

@interface CMIOExtensionDeviceProperties : NSObject <NSSecureCoding>
+ (instancetype)new NS_UNAVAILABLE;
- (instancetype)init NS_UNAVAILABLE;
+ (instancetype)devicePropertiesWithDictionary:
    (NSDictionary<CMIOExtensionProperty, CMIOExtensionPropertyState*>*)propertiesDictionary;
- (instancetype)initWithDictionary:(NSDictionary<CMIOExtensionProperty, CMIOExtensionPropertyState*>*)propertiesDictionary;
@property(atomic, strong, nullable) NSString* model;
@property(atomic, strong, nullable) NSNumber* suspended;
@property(atomic, strong, nullable) NSNumber* transportType;
@property(atomic, strong, nullable) NSString* linkedCoreAudioDeviceUID;
@property(atomic, copy) NSDictionary<CMIOExtensionProperty, CMIOExtensionPropertyState*>* propertiesDictionary;
@end

@interface CMIOExtensionStreamProperties : NSObject <NSSecureCoding>
+ (instancetype)new NS_UNAVAILABLE;
- (instancetype)init NS_UNAVAILABLE;
+ (instancetype)streamPropertiesWithDictionary:
    (NSDictionary<CMIOExtensionProperty, CMIOExtensionPropertyState*>*)propertiesDictionary;
- (instancetype)initWithDictionary:(NSDictionary<CMIOExtensionProperty, CMIOExtensionPropertyState*>*)propertiesDictionary;
// In a set request nil means the client did not ask to change the format. Otherwise check the
// unboxed index against the count of formats before using it, because indexing an NSArray out of
// range raises an exception.
@property(atomic, strong, nullable) NSNumber* activeFormatIndex;
// A CMTime in its dictionary form (CMTimeCopyAsDictionary).
@property(atomic, strong, nullable) NSDictionary* frameDuration;
// The same dictionary form as frameDuration. The longest duration gives the lowest frame rate.
@property(atomic, strong, nullable) NSDictionary* maxFrameDuration;
// Boxed counts for the sink queue. A nil here is not zero, although sending integerValue to nil
// returns 0, so test for nil first where the difference matters.
@property(atomic, strong, nullable) NSNumber* sinkBufferQueueSize;
@property(atomic, strong, nullable) NSNumber* sinkBuffersRequiredForStartup;
@property(atomic, strong, nullable) NSNumber* sinkBufferUnderrunCount;
// A boxed boolean, so the same care applies as for suspended: @NO is a non-nil object.
@property(atomic, strong, nullable) NSNumber* sinkEndOfData;
@property(atomic, copy) NSDictionary<CMIOExtensionProperty, CMIOExtensionPropertyState*>* propertiesDictionary;
@end

@interface CMIOExtensionStreamFormat : NSObject <NSCopying, NSSecureCoding>
+ (instancetype)new NS_UNAVAILABLE;
- (instancetype)init NS_UNAVAILABLE;
+ (instancetype)streamFormatWithFormatDescription:(CMFormatDescriptionRef)formatDescription
                                 maxFrameDuration:(CMTime)maxFrameDuration
                                 minFrameDuration:(CMTime)minFrameDuration
                              validFrameDurations:(nullable NSArray<NSDictionary*>*)validFrameDurations;
- (instancetype)initWithFormatDescription:(CMFormatDescriptionRef)formatDescription
                         maxFrameDuration:(CMTime)maxFrameDuration
                         minFrameDuration:(CMTime)minFrameDuration
                      validFrameDurations:(nullable NSArray<NSDictionary*>*)validFrameDurations
    NS_DESIGNATED_INITIALIZER;
// A CF reference is not an object to the compiler. The NSObject attribute lets the retain in the
// property declaration apply to it, so the format keeps its description alive.
@property(atomic, readonly, retain) __attribute__((NSObject)) CMFormatDescriptionRef formatDescription;
// Longest time per frame, hence the lowest rate: a maximum of 1/15 s with a minimum of 1/60 s
// covers 15 to 60 frames per second. Swapping the two arguments inverts the range.
@property(atomic, readonly) CMTime maxFrameDuration;
@property(atomic, readonly) CMTime minFrameDuration;
// Each element is a CMTime in dictionary form, because an NSArray cannot hold the struct. Nil
// names no separate durations and leaves just the range.
@property(atomic, readonly, strong, nullable) NSArray<NSDictionary*>* validFrameDurations;
@end

@interface CMIOExtensionScheduledOutput : NSObject <NSCopying, NSSecureCoding>
+ (instancetype)new NS_UNAVAILABLE;
- (instancetype)init NS_UNAVAILABLE;
+ (instancetype)scheduledOutputWithSequenceNumber:(uint64_t)sequenceNumber
                            hostTimeInNanoseconds:(uint64_t)hostTimeInNanoseconds;
- (instancetype)initWithSequenceNumber:(uint64_t)sequenceNumber
                 hostTimeInNanoseconds:(uint64_t)hostTimeInNanoseconds NS_DESIGNATED_INITIALIZER;
// Identifies the buffer: use the sampleBufferSequenceNumber that arrived when the buffer was
// consumed.
@property(atomic, readonly) uint64_t sequenceNumber;
// Nanoseconds on the host time clock, not raw mach ticks. A CMTime from that clock has to be
// rescaled to a timescale of 1000000000 first, so 1.5 s becomes 1500000000.
@property(atomic, readonly) uint64_t hostTimeInNanoseconds;
@end

@protocol CMIOExtensionStreamSource <NSObject>
@required
@property(atomic, readonly) NSArray<CMIOExtensionStreamFormat*>* formats;
// Announces the keys the stream supports. Keep it in step with
// streamPropertiesForProperties:error:, which is asked for a set of these keys.
@property(atomic, readonly, copy) NSSet<CMIOExtensionProperty>* availableProperties;
- (nullable CMIOExtensionStreamProperties*)streamPropertiesForProperties:(NSSet<CMIOExtensionProperty>*)properties
                                                                   error:(NSError* _Nullable*)outError;
- (BOOL)setStreamProperties:(CMIOExtensionStreamProperties*)streamProperties error:(NSError* _Nullable*)outError;
- (BOOL)authorizedToStartStreamForClient:(CMIOExtensionClient*)client;
- (BOOL)startStreamAndReturnError:(NSError* _Nullable*)outError;
- (BOOL)stopStreamAndReturnError:(NSError* _Nullable*)outError;
// The BOOL methods report failure by returning NO and describing it in outError. The caller may
// pass NULL for outError, so test the pointer before writing through it. Authorization is asked
// per client, while start and stop name no client and concern the stream as a whole.
@end

typedef NS_ENUM(NSInteger, CMIOExtensionStreamDirection){
    // Seen from the device: a source stream sends frames out to clients, and a sink stream takes
    // frames in from them.
    CMIOExtensionStreamDirectionSource = 0,
    CMIOExtensionStreamDirectionSink = 1,
};
typedef NS_ENUM(NSInteger, CMIOExtensionStreamClockType){
    // With the host time type, timestamps of sent buffers belong to the clock from
    // CMClockGetHostTimeClock. Times from another clock would make clients misjudge when a frame
    // is due.
    CMIOExtensionStreamClockTypeHostTime = 0,
    CMIOExtensionStreamClockTypeLinkedCoreAudioDeviceUID = 1,
    CMIOExtensionStreamClockTypeCustom = 2,
};
// The values of the sample buffer's discontinuity flags (CMIOSampleBuffer.h).
typedef NS_OPTIONS(uint32_t, CMIOExtensionStreamDiscontinuityFlags){
    // Bits that may be combined: a time jump together with dropped samples is 2 | 64 = 66. None is
    // the absence of all bits, so test it by equality and not with &.
    CMIOExtensionStreamDiscontinuityFlagNone = 0,
    CMIOExtensionStreamDiscontinuityFlagUnknown = 1 << 0,
    CMIOExtensionStreamDiscontinuityFlagTime = 1 << 1,
    CMIOExtensionStreamDiscontinuityFlagSampleDropped = 1 << 6,
};

// Direction and clock type are set at creation and are read-only after that. A device offering
// both directions therefore needs two stream objects, each with its own streamID.
@interface CMIOExtensionStream : NSObject
+ (instancetype)new NS_UNAVAILABLE;
- (instancetype)init NS_UNAVAILABLE;
+ (instancetype)streamWithLocalizedName:(NSString*)localizedName
                               streamID:(NSUUID*)streamID
                              direction:(CMIOExtensionStreamDirection)direction
                              clockType:(CMIOExtensionStreamClockType)clockType
                                 source:(id<CMIOExtensionStreamSource>)source;
- (instancetype)initWithLocalizedName:(NSString*)localizedName
                             streamID:(NSUUID*)streamID
                            direction:(CMIOExtensionStreamDirection)direction
                            clockType:(CMIOExtensionStreamClockType)clockType
                               source:(id<CMIOExtensionStreamSource>)source NS_DESIGNATED_INITIALIZER;
// Meant for display and possibly translated, so identify a stream by streamID and not by this
// text.
@property(atomic, readonly, copy) NSString* localizedName;
@property(atomic, readonly, copy) NSUUID* streamID;
// Weak, so creating the stream does not keep its source alive. Something else has to hold the
// source strongly, or this turns nil and the stream has nobody to ask for formats or to start.
@property(atomic, readonly, weak) id<CMIOExtensionStreamSource> source;
@property(atomic, readonly) CMIOExtensionStreamDirection direction;
@property(atomic, readonly) CMIOExtensionStreamClockType clockType;
// An array of the clients streaming at the time of the read. Read it again when needed instead of
// keeping it, since clients come and go. For a sink stream it supplies the client to consume from.
@property(atomic, readonly, copy) NSArray<CMIOExtensionClient*>* streamingClients;
- (void)notifyPropertiesChanged:(NSDictionary<CMIOExtensionProperty, CMIOExtensionPropertyState*>*)propertyStates;
- (void)sendSampleBuffer:(CMSampleBufferRef)sampleBuffer
           discontinuity:(CMIOExtensionStreamDiscontinuityFlags)discontinuity
   hostTimeInNanoseconds:(uint64_t)hostTimeInNanoseconds;
- (void)consumeSampleBufferFromClient:(CMIOExtensionClient*)client
                    completionHandler:(void (^)(CMSampleBufferRef _Nullable sampleBuffer,
                                                uint64_t sampleBufferSequenceNumber,
                                                CMIOExtensionStreamDiscontinuityFlags discontinuity,
                                                BOOL hasMoreSampleBuffers, NSError* _Nullable error))completionHandler;
- (void)notifyScheduledOutputChanged:(CMIOExtensionScheduledOutput*)scheduledOutput;
// One consumeSampleBufferFromClient: call leads to one completion, so the next buffer needs
// another call. The handler must cope with a NULL buffer and look at the error. After a consumed
// buffer is output, notifyScheduledOutputChanged: reports its sequence number and host time back.
// The time given to sendSampleBuffer: is in nanoseconds too.
@end

@protocol CMIOExtensionDeviceSource <NSObject>
@required
@property(atomic, readonly, copy) NSSet<CMIOExtensionProperty>* availableProperties;
- (nullable CMIOExtensionDeviceProperties*)devicePropertiesForProperties:(NSSet<CMIOExtensionProperty>*)properties
                                                                   error:(NSError* _Nullable*)outError;
- (BOOL)setDeviceProperties:(CMIOExtensionDeviceProperties*)deviceProperties error:(NSError* _Nullable*)outError;
// notifyPropertiesChanged: on the device tells clients about a new value. Setting a property
// through this protocol and announcing a change are separate steps.
@end

@interface CMIOExtensionDevice : NSObject
+ (instancetype)new NS_UNAVAILABLE;
- (instancetype)init NS_UNAVAILABLE;
+ (instancetype)deviceWithLocalizedName:(NSString*)localizedName
                               deviceID:(NSUUID*)deviceID
                         legacyDeviceID:(nullable NSString*)legacyDeviceID
                                 source:(id<CMIOExtensionDeviceSource>)source;
- (instancetype)initWithLocalizedName:(NSString*)localizedName
                             deviceID:(NSUUID*)deviceID
                       legacyDeviceID:(nullable NSString*)legacyDeviceID
                               source:(id<CMIOExtensionDeviceSource>)source NS_DESIGNATED_INITIALIZER;
@property(atomic, readonly, copy) NSString* localizedName;
@property(atomic, readonly, copy) NSUUID* deviceID;
@property(atomic, readonly, copy) NSString* legacyDeviceID;
@property(atomic, readonly, weak) id<CMIOExtensionDeviceSource> source;
@property(atomic, readonly, copy) NSArray<CMIOExtensionStream*>* streams;
- (BOOL)addStream:(CMIOExtensionStream*)stream error:(NSError* _Nullable*)outError;
- (BOOL)removeStream:(CMIOExtensionStream*)stream error:(NSError* _Nullable*)outError;
- (void)notifyPropertiesChanged:(NSDictionary<CMIOExtensionProperty, CMIOExtensionPropertyState*>*)propertyStates;
@end

@protocol CMIOExtensionProviderSource <NSObject>
@required
- (BOOL)connectClient:(CMIOExtensionClient*)client error:(NSError* _Nullable*)outError;
- (void)disconnectClient:(CMIOExtensionClient*)client;
// Provider-level keys, such as the name and the manufacturer. Values are asked for separately
// through providerPropertiesForProperties:error:.
@property(atomic, readonly, copy) NSSet<CMIOExtensionProperty>* availableProperties;
- (nullable CMIOExtensionProviderProperties*)providerPropertiesForProperties:(NSSet<CMIOExtensionProperty>*)properties
                                                                       error:(NSError* _Nullable*)outError;
- (BOOL)setProviderProperties:(CMIOExtensionProviderProperties*)providerProperties error:(NSError* _Nullable*)outError;
// connectClient:error: may turn a client away by returning NO. State kept for a client that was
// accepted belongs to disconnectClient: for cleanup.
@end

@interface CMIOExtensionProvider : NSObject
+ (instancetype)new NS_UNAVAILABLE;
- (instancetype)init NS_UNAVAILABLE;
+ (void)startServiceWithProvider:(CMIOExtensionProvider*)provider;
+ (void)stopServiceWithProvider:(CMIOExtensionProvider*)provider API_AVAILABLE(macos(14.4));
+ (instancetype)providerWithSource:(id<CMIOExtensionProviderSource>)source
                       clientQueue:(nullable dispatch_queue_t)clientQueue;
- (instancetype)initWithSource:(id<CMIOExtensionProviderSource>)source
                   clientQueue:(nullable dispatch_queue_t)clientQueue NS_DESIGNATED_INITIALIZER;
// The provider does not keep its source alive. A source held just by a local variable could vanish
// after setup and leave this nil.
@property(atomic, readonly, weak) id<CMIOExtensionProviderSource> source;
// Source methods are called on this queue, so a long wait there delays other requests. It is
// nonnull even when nil was passed at creation, because the framework then supplies a queue.
@property(atomic, readonly) dispatch_queue_t clientQueue;
// Connected is not the same as streaming: a client can be listed here without being in a stream's
// streamingClients.
@property(atomic, readonly, copy) NSArray<CMIOExtensionClient*>* connectedClients;
// A copy of the current list, changed through addDevice:error: and removeDevice:error:.
@property(atomic, readonly, copy) NSArray<CMIOExtensionDevice*>* devices;
- (BOOL)addDevice:(CMIOExtensionDevice*)device error:(NSError* _Nullable*)outError;
- (BOOL)removeDevice:(CMIOExtensionDevice*)device error:(NSError* _Nullable*)outError;
- (void)notifyPropertiesChanged:(NSDictionary<CMIOExtensionProperty, CMIOExtensionPropertyState*>*)propertyStates;
// The usual order is to create the provider with its source, add the device with its streams, then
// call startServiceWithProvider:. The process has to keep a run loop going after that, since the
// start call returns. Stopping has a later availability of its own, so guard it with @available
// where the deployment target is older.
@end

API_AVAILABLE_END
NS_ASSUME_NONNULL_END

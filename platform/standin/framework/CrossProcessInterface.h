// The cross-process part's facade. The in-process part (the framework,
// hardware interface, media, Foundation, discovery and system-extension
// areas) knows nothing of the cross-process part (ipc/): where it must reach
// another process it calls a hook of support/CrossProcessHooks.h, which
// ipc/CrossProcessHooks.cpp fills in. The cross-process part reaches the
// in-process part only through this header: what it uses is declared or
// re-exported here, each with why, and no ipc file includes an in-process
// header itself.
//
// In framework/, the top of the in-process part, because most of what it
// exposes is the framework's and the rest lies below it.
#pragma once

#include <dispatch/dispatch.h>
#include <mac/CMIOExtension.h>
#include <mac/SystemExtensions.h>

#include <memory>

// Re-exported for the cross-process part, one line each on why.
// The hook table, which the cross-process part fills in.
#include "support/CrossProcessHooks.h"
// A published stream's clients and the queues its source runs on: peers attach and stream through them.
#include "framework/StreamCore.h"
// Source and provider calls run on framework queues and are waited for, as the in-process harness does.
#include "framework/RunOnQueue.h"
// The providers this process serves, which the publisher describes to peers.
#include "framework/ServiceRegistry.h"
// A peer's consume requests, answered with the samples it sent (brings RetainedSample.h, FrameworkError.h).
#include "framework/ConsumeRequest.h"
// A peer as a stream client: the cross-process part implements it.
#include "framework/ClientEndpoint.h"
// Devices other processes publish join the hardware interface's registry.
#include "hardware/DeviceRegistry.h"
// Streams of other processes are hardware streams: the cross-process part implements it.
#include "hardware/HardwareStream.h"
// A remote sink stream's consumer wakes on each enqueue into its queue.
#include "hardware/QueueWakeups.h"
// Checked casts of references and new objects for received frames.
#include "media/corefoundation/CFObject.h"
// Pixel buffers on blocks of surface memory: a sent one's block, a received one's wrapping
// (brings PixelBufferLayout.h and iosurface/SurfaceMemory.h).
#include "media/corevideo/PixelBuffer.h"
// A sample's parts to send, and received samples with the host time they were sent with.
#include "media/coremedia/SampleBuffer.h"
// The format description of a received frame.
#include "media/coremedia/FormatDescription.h"
// The queues that remote streams hand out.
#include "media/coremedia/SimpleQueue.h"
// An unscripted request's record, finished or failed once it has been carried out.
#include "systemextensions/RequestLedger.h"

namespace standin::framework {

// What the framework keeps for a stream: its clients, queues and records.
const std::shared_ptr<StreamCore>& streamCore(const mac::CMIOExtensionStream& stream);
// The queue that a provider's and its devices' source callbacks run on.
const dispatch_queue_t& providerCallbackQueue(const mac::CMIOExtensionProvider& provider);

}  // namespace standin::framework

// The one seam between the stand-in's two layers. The in-process part (the
// framework, hardware interface, media, Foundation, discovery and
// system-extension areas) knows nothing of the cross-process part (ipc/):
// where it must reach another process it calls a hook of the table below,
// which ipc/CrossProcessHooks.cpp installs. The cross-process part reaches
// the in-process part only through this header: what it uses is declared or
// re-exported here, each with why, and no ipc file includes an in-process
// header itself.
//
// It sits in the in-process layer because both sides must see the table and
// no in-process file may include an ipc/ header; in framework/ because most
// of what it exposes is the framework's.
//
// When the hooks are installed: by one initializer of
// ipc/CrossProcessHooks.cpp, as the library loads. The loader runs a
// library's initializers before main of any program linked to it (the
// extension, the tests, the tools) and, for an addon that Node opens (the
// bridge, the test control), before that addon's own initializers, since the
// addon is linked to the library. Only the order among the library's own
// initializers is unspecified, so none of them may call a hook; the table
// pointer is constant-initialized, so installing never depends on another
// initializer having run. A hook called before the table is installed stops
// the process saying so.
#pragma once

#include <StandIn/CaptureDevicesControl.h>
#include <dispatch/dispatch.h>
#include <mac/CMIOExtension.h>
#include <mac/SystemExtensions.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Re-exported for the cross-process part, one line each on why.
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

// Where the in-process part calls out to the cross-process part. Each is
// called with no lock of the in-process part held.
struct CrossProcessHooks {
  // A system-extension request that no test scripted: activated or
  // deactivated for real (OSSystemExtensionManager::submitRequest).
  void (*carryOutRequest)(const std::shared_ptr<mac::OSSystemExtensionRequest>& request,
                          const std::shared_ptr<systemextensions::RequestRecord>& record);
  // Where a path under the stand-in's "/Applications/" really lies; any other
  // path as it is (NSFileManager::fileExistsAtPath).
  std::string (*mapApplicationsPath)(std::string_view path);
  // startServiceWithProvider recorded a provider: this process publishes its
  // providers to other processes.
  void (*providerStarted)(const std::shared_ptr<mac::CMIOExtensionProvider>& provider);
  // The hardware interface is about to list its devices: those of other
  // processes are looked for again.
  void (*refreshPublishedDevices)();
  // Capture-device discovery lists the devices other processes publish,
  // looked for again, after those that tests published.
  std::vector<capturedevices::PublishedDevice> (*publishedCaptureDevices)();
};

// Once, by the cross-process part; the table must live as long as the process.
void installCrossProcessHooks(const CrossProcessHooks& hooks);
const CrossProcessHooks& crossProcessHooks();

// What the framework keeps for a stream: its clients, queues and records.
const std::shared_ptr<StreamCore>& streamCore(const mac::CMIOExtensionStream& stream);
// The queue that a provider's and its devices' source callbacks run on.
const dispatch_queue_t& providerCallbackQueue(const mac::CMIOExtensionProvider& provider);

}  // namespace standin::framework

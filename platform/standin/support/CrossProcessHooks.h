// The hook table: where the in-process areas call out to the cross-process
// part (ipc/), which fills it in (ipc/CrossProcessHooks.cpp). Declarations
// only, at the bottom of the stand-in, so that an area calling a hook depends
// on nothing above it; the cross-process part sees it through
// framework/CrossProcessInterface.h.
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

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mac {
class CMIOExtensionProvider;
class OSSystemExtensionRequest;
}  // namespace mac

namespace standin::systemextensions {
struct RequestRecord;
}  // namespace standin::systemextensions

namespace standin::support {

// Each is called with no lock of the in-process part held.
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

}  // namespace standin::support

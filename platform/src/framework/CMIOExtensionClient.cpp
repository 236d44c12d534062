/*
 * Builds clients whose IDs come from a process-wide atomic counter, so concurrent constructions
 * get distinct IDs, starting at 1.
 */
#include <CoreMediaIO/CMIOExtension.h>

#include <atomic>

namespace mac {
namespace {

uint64_t nextClientID() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace

CMIOExtensionClient::CMIOExtensionClient(std::string name, ClientCodeIdentity identity)
    : name_(std::move(name)), clientID_(nextClientID()), identity_(std::move(identity)) {}

}  // namespace mac

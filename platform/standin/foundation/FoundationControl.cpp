#include <StandIn/FoundationControl.h>

namespace standin::foundation {

void reset() {
  resetMainBundlePath();
  resetOperatingSystemVersion();
}

}  // namespace standin::foundation

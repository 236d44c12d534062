/*
 * Puts the main bundle path and system version back to their defaults.
 */
#include <StandIn/FoundationControl.h>

#include "OperatingSystemVersion.h"

namespace standin::foundation {

void reset() {
  resetMainBundlePath();
  resetOperatingSystemVersion();
}

}  // namespace standin::foundation

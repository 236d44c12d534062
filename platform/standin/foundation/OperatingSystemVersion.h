// The version answer of NSProcessInfo, as reset() of <StandIn/FoundationControl.h>
// restores it.
#pragma once

namespace standin::foundation {

// Back to the default, 14.0.0.
void resetOperatingSystemVersion();

}  // namespace standin::foundation

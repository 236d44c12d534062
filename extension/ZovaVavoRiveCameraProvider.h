// The camera extension in one include: provider, device, both streams and
// the routing state between them.
#pragma once

#include "ZovaVavoRiveDeviceSource.h"
#include "ZovaVavoRiveProviderSource.h"
#include "ZovaVavoRiveRoutingState.h"
#include "ZovaVavoRiveSinkStreamSource.h"
#include "ZovaVavoRiveSourceStreamSource.h"
#include "ZovaVavoRiveStreamFormat.h"

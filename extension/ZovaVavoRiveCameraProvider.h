// The camera extension in one include: provider, device, both streams and
// the routing state between them.
#pragma once

#include "startup/ZovaVavoRiveDeviceSource.h"
#include "startup/ZovaVavoRiveProviderSource.h"
#include "streams/StreamFormat.h"
#include "streams/ZovaVavoRiveRoutingState.h"
#include "streams/ZovaVavoRiveSinkStreamSource.h"
#include "streams/ZovaVavoRiveSourceStreamSource.h"

// The slow half of the status query, without the JavaScript host: fills a
// status record from the system (version, activation state, capture devices,
// the extension bundle, the producer's figures). Runs on a worker thread.
#pragma once

#include "status/StatusRules.h"

namespace kestro::bridge {

// Never throws: a failure is worded into record.discoveryError. False only
// when even that text could not be made (out of memory); the query then
// rejects with the general failure text.
bool DiscoverStatus(StatusRecord& record) noexcept;

}  // namespace kestro::bridge

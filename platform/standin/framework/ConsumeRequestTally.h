// Every consume request this process makes, counted into a file that other
// processes can read while it runs: benchmarks take the extension program's
// request rate from outside. Only when KESTRO_STANDIN_CONSUME_COUNT_FILE names
// the file (a little-endian 64-bit count, mapped shared); otherwise nothing.
#pragma once

namespace standin::framework {

void tallyConsumeRequest();

}  // namespace standin::framework

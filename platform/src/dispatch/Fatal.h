// Misuse that would hang or corrupt on the platform stops the process with a
// message on stderr, so the mistake shows where it was made.
#pragma once

#include <string>

namespace standin::detail {

[[noreturn]] void fatal(const std::string& message);

}  // namespace standin::detail

// Misuse that the platform answers with a crash (or that would hang or
// corrupt there): say why on stderr, then abort, so the mistake shows where
// it was made. The one way every area of the stand-in stops the process.
#pragma once

#include <string>

namespace standin::support {

[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] inline void fatal(const std::string& message) { fatal("%s", message.c_str()); }

}  // namespace standin::support

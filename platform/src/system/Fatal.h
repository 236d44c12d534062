// Misuse that the platform answers with a crash: say why, then abort.
#pragma once

namespace standin::system {

[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace standin::system

/*
 * Writes a prefixed, formatted line to stderr and aborts, so neither static destructors nor exit
 * handlers run.
 */
#include "Fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace standin::support {

void fatal(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::fputs("stand-in: ", stderr);
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  va_end(arguments);
  std::abort();
}

}  // namespace standin::support

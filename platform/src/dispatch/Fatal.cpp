/*
 * Prints the message to stderr and flushes it before abort ends the process.
 */
#include "Fatal.h"

#include <cstdio>
#include <cstdlib>

namespace standin::detail {

void fatal(const std::string& message) {
  std::fprintf(stderr, "dispatch: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace standin::detail

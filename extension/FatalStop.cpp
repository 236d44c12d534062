#include "FatalStop.h"

#include <cstdio>
#include <cstdlib>

namespace kestro {

void fatalError(const std::string& message) {
  std::fprintf(stderr, "Fatal error: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

void fatalTrap() { std::abort(); }

}  // namespace kestro

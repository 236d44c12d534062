// kestro-standin-runtime-folder: prints the runtime folder the stand-in uses
// in this environment, so that the package's JavaScript names the folder by
// the stand-in's own rule instead of a copy of it. Makes and checks nothing.
#include <cstdio>
#include <cstring>
#include <string>

#include "ipc/transport/RuntimeFolder.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs("Usage: kestro-standin-runtime-folder\n"
               "Prints the stand-in's runtime folder as configured: KESTRO_STANDIN_RUNTIME_DIR,\n"
               "else $XDG_RUNTIME_DIR/kestro-standin, else /tmp/kestro-standin-<uid>.\n"
               "It makes nothing, and it prints the folder whether or not it exists.\n",
               stdout);
    return 0;
  }
  if (argc != 1) {
    std::fprintf(stderr, "kestro-standin-runtime-folder: takes no arguments (--help)\n");
    return 64;
  }
  const std::string folder = standin::ipc::runtimeFolderPath();
  std::fwrite(folder.data(), 1, folder.size(), stdout);
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The program started by hand publishes, serves and stays, printing nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Waits.h"

namespace {

TEST(ExtensionProgram, ParksForGoodAndPrintsNothing) {
  const char* runtime = std::getenv("KESTRO_STANDIN_RUNTIME_DIR");
  ASSERT_NE(runtime, nullptr) << "run by ctest, which gives each program a runtime folder";
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The copies made by dup2 do not inherit O_CLOEXEC, so they stay open in the new program while
    // both original pipe ends close.
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    execl(KESTRO_EXTENSION_PROGRAM, KESTRO_EXTENSION_PROGRAM, static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers and buffered output the child
    // inherited from the test program.
    _exit(127);
  }
  // As long as the parent held this end open, the read loop below would never see the end of the
  // output.
  close(output[1]);

  // Published (its endpoint is named after its process id), then parked.
  const auto endpoint = std::filesystem::path(runtime) / "endpoints" / (std::to_string(pid) + ".sock");
  int status = 0;
  // An early exit also ends this wait, which saves waiting out the time limit. The check that
  // follows then fails, because the child is already reaped and waitpid no longer returns 0.
  EXPECT_TRUE(testwaits::eventually("the program's endpoint " + endpoint.string(), [&] {
    return std::filesystem::exists(endpoint) || waitpid(pid, &status, WNOHANG) != 0;
  }));
  EXPECT_TRUE(testwaits::holdsFor("the program stays", [&] { return waitpid(pid, &status, WNOHANG) == 0; },
                                  std::chrono::milliseconds(500)));

  // Killing the program closes its end of the pipe, so the loop below can read to the end.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  std::string printed;
  char buffer[256];
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) {
    printed.append(buffer, static_cast<size_t>(n));
  }
  close(output[0]);
  EXPECT_EQ(printed, "");
}

}  // namespace

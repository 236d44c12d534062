// The program started by hand publishes, serves and stays, printing nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

TEST(ExtensionProgram, ParksForGoodAndPrintsNothing) {
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    execl(KESTRO_EXTENSION_PROGRAM, KESTRO_EXTENSION_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);

  // Long enough to publish and park even on a loaded machine.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program ended on its own";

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

// A link that is closed before its reader thread has taken its first step
// (the peer hung up at once: an extension that refuses, or is full) closes
// and the listing goes on; nothing waits on a thread that waits for it.
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "IpcTestSupport.h"
#include "ipc/transport/Connection.h"
#include "ipc/transport/RuntimeFolder.h"
#include "ipc/transport/SeqPacketSocket.h"

namespace ipc_test {
namespace {

using standin::ipc::Connection;
using standin::ipc::FileDescriptor;

// The reader waits until close() has begun to wait for it.
struct CloseFirst {
  static inline std::mutex mutex;
  static inline std::condition_variable changed;
  static inline bool closing = false;

  static void readerStarting() {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, kPatience, [] { return closing; });
  }
  static void closeWaiting() {
    {
      std::lock_guard lock(mutex);
      closing = true;
    }
    changed.notify_all();
  }
};

using LinkCloseTest = IpcTest;

TEST_F(LinkCloseTest, ALinkClosedBeforeItsReaderRanClosesAndTheListingGoesOn) {
  // An endpoint that takes the connection and hangs up at once.
  const auto folder = standin::ipc::runtimeSubfolder("endpoints");
  ASSERT_TRUE(folder);
  const std::string path = *folder + "/" + std::to_string(getppid()) + ".sock";
  FileDescriptor listener = standin::ipc::listenAt(path);
  ASSERT_TRUE(listener);
  std::thread refuser([&] {
    int error = 0;
    FileDescriptor accepted = standin::ipc::acceptFrom(listener.get(), error);
  });

  Connection::setTestHooks({&CloseFirst::readerStarting, &CloseFirst::closeWaiting});
  std::mutex mutex;
  std::condition_variable done;
  bool listed = false;
  std::thread lister([&] {
    devices();
    {
      std::lock_guard lock(mutex);
      listed = true;
    }
    done.notify_all();
  });
  std::unique_lock lock(mutex);
  if (!done.wait_for(lock, 20s, [&] { return listed; })) {
    // A thread of this process is stuck for good, holding the listing's
    // locks: no later test here could run.
    std::fprintf(stderr, "FAILED: the listing hung: the link's close waits for a reader that waits for it\n");
    std::_Exit(1);
  }
  lock.unlock();
  lister.join();
  refuser.join();
  Connection::setTestHooks({});
  EXPECT_TRUE(CloseFirst::closing) << "the link was not closed";
}

}  // namespace
}  // namespace ipc_test

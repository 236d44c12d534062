// What the launcher and the keeper program agree on.
#pragma once

namespace standin::ipc {

// Built beside the stand-in's library.
inline constexpr const char* kKeeperProgram = "kestro-standin-keeper";
// The keeper is started as: kestro-standin-keeper <starter pid> <program's argv[0]>
// with the program's checked descriptor here,
inline constexpr int kKeeperProgramFd = 3;
// and here the pipe it reports on, once: "started <pid>\n<the program's
// /proc stat line>" or "failed <errno>".
inline constexpr int kKeeperReportFd = 4;

}  // namespace standin::ipc

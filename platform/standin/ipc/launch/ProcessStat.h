// The fields of a /proc/<pid>/stat line that the launcher and its keeper
// read. Header only: the keeper program links nothing of the stand-in.
#pragma once

#include <sys/types.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace standin::ipc {

struct StatFields {
  pid_t parent = 0;
  uint64_t startTime = 0;  // clock ticks after boot
  bool ended = false;      // a zombie or a dead process
};

inline std::optional<StatFields> readStatLine(std::string_view line) {
  // "pid (command) state ppid ..."; the command may hold spaces and parentheses.
  const size_t close = line.rfind(')');
  if (close == std::string_view::npos || close + 2 >= line.size()) {
    return std::nullopt;
  }
  std::string_view rest = line.substr(close + 2);
  StatFields stat;
  // Field 3 is the state, 4 the parent, 22 the start time.
  for (int number = 3; number <= 22; ++number) {
    while (!rest.empty() && rest.front() == ' ') {
      rest.remove_prefix(1);
    }
    const size_t end = rest.find_first_of(" \n");
    const std::string_view field = rest.substr(0, end);
    if (field.empty()) {
      return std::nullopt;
    }
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (number == 3) {
      stat.ended = field == "Z" || field == "X" || field == "x";
    } else if (number == 4 || number == 22) {
      uint64_t value = 0;
      const auto [last, error] = std::from_chars(field.data(), field.data() + field.size(), value);
      if (error != std::errc() || last != field.data() + field.size()) {
        return std::nullopt;
      }
      if (number == 4) {
        stat.parent = static_cast<pid_t>(value);
      } else {
        stat.startTime = value;
        return stat;
      }
    }
  }
  return std::nullopt;
}

}  // namespace standin::ipc

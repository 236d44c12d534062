// Start-up failures that leave the camera unusable end the process at once.
#pragma once

#include <string>

namespace kestro {

// Prints "Fatal error: <message>" on standard error and aborts.
[[noreturn]] void fatalError(const std::string& message);

// Aborts without a word: a precondition of the camera itself failed.
[[noreturn]] void fatalTrap();

}  // namespace kestro

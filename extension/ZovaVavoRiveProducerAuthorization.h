// Who may write into the camera: our application, and only when its code is
// signed by our team. An identifier alone can be claimed by any program, so
// both have to match. The source stream stays open to every video program.
#pragma once

#include <mac/CMIOExtension.h>

namespace kestro {

bool isOurApplication(const mac::ClientCodeIdentity& identity);

}  // namespace kestro

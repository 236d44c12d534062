// AVFoundation stand-in umbrella.
#pragma once

#include <AVFoundation/AVCaptureDevice.h>

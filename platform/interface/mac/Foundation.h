// Foundation class interfaces.
#pragma once

#include <mac/AutoreleasePool.h>
#include <mac/NSBundle.h>
#include <mac/NSError.h>
#include <mac/NSException.h>
#include <mac/NSFileManager.h>
#include <mac/NSObjCRuntime.h>
#include <mac/NSObject.h>
#include <mac/NSProcessInfo.h>
#include <mac/NSString.h>
#include <mac/NSURL.h>
#include <mac/NSUUID.h>
#include <mac/Synchronized.h>

// Foundation stand-in: the main bundle. Its path is the directory of the
// running executable unless a test sets another (StandIn/FoundationControl.h).
#pragma once

#include <Foundation/NSURL.h>
#include <objc/objc.h>

#include <memory>
#include <string>

namespace mac {

class NSBundle : public NSObject {
 public:
  // The one shared object; its path follows the test setting at every read.
  static std::shared_ptr<NSBundle> mainBundle();

  std::string bundlePath() const;
  std::shared_ptr<NSURL> bundleURL() const;
};

}  // namespace mac

// Foundation: the main bundle. In the stand-in its path is the directory of
// the running executable unless a test sets another (StandIn/FoundationControl.h)
// or the stand-in's environment names one (KESTRO_STANDIN_MAIN_BUNDLE, read
// once, for a demo that runs an application from "/Applications/").
#pragma once

#include <mac/NSURL.h>
#include <mac/NSObject.h>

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

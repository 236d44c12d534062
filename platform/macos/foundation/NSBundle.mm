// The main bundle: the application's bundle, read from Foundation at every
// call.
#import <Foundation/Foundation.h>

#import "Bridging.h"

namespace mac {

std::shared_ptr<NSBundle> NSBundle::mainBundle() {
  static const auto shared = std::make_shared<NSBundle>();
  return shared;
}

std::string NSBundle::bundlePath() const { return kestro::macos::toStdString([::NSBundle mainBundle].bundlePath); }

std::shared_ptr<NSURL> NSBundle::bundleURL() const { return NSURL::fileURLWithPath(bundlePath()); }

}  // namespace mac

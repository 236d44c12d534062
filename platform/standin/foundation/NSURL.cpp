/*
 * Keeps a path without trailing slashes, and joins a component to it with exactly one slash
 * between them.
 */
#include <mac/NSURL.h>

namespace mac {
namespace {

std::string withoutTrailingSlash(std::string path) {
  // A lone slash stays, so the root survives: "/tmp//" becomes "/tmp", but "//" becomes "/".
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

}  // namespace

NSURL::NSURL(std::string_view path) : path_(withoutTrailingSlash(std::string(path))) {}

std::shared_ptr<NSURL> NSURL::URLByAppendingPathComponent(std::string_view component) const {
  while (!component.empty() && component.front() == '/') {
    component.remove_prefix(1);
  }
  std::string joined = path_;
  // A component that is empty, or was only slashes, leaves the path as it is.
  if (!component.empty()) {
    if (joined.empty() || joined.back() != '/') {
      joined += '/';
    }
    joined += component;
  }
  return std::make_shared<NSURL>(joined);
}

}  // namespace mac

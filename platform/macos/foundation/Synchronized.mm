// @synchronized on a C++ object: the runtime's recursive monitor of an
// Objective-C token that stands for the object's address while anyone holds
// or waits for it.
#import <Foundation/Foundation.h>
#import <objc/objc-sync.h>

#include <mac/Synchronized.h>

#include <mutex>
#include <unordered_map>

#include "NeverDestroyed.h"

namespace {

struct Token {
  NSObject* _Nonnull object;
  size_t users;
};

std::mutex& tokensMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<const void*, Token>& tokens() {
  static kestro::NeverDestroyed<std::unordered_map<const void*, Token>> table;  // lives through static destruction
  return table.get();
}

NSObject* _Nonnull acquireToken(const void* address) {
  std::lock_guard lock(tokensMutex());
  auto [entry, added] = tokens().try_emplace(address, Token{[[NSObject alloc] init], 0});
  ++entry->second.users;
  return entry->second.object;
}

void releaseToken(const void* address) {
  std::lock_guard lock(tokensMutex());
  const auto entry = tokens().find(address);
  if (entry != tokens().end() && --entry->second.users == 0) {
    tokens().erase(entry);
  }
}

NSObject* _Nonnull heldToken(const void* address) {
  std::lock_guard lock(tokensMutex());
  return tokens().at(address).object;
}

}  // namespace

namespace mac {

Synchronized::Synchronized(const void* object) : object_(object) {
  if (object_ != nullptr) {
    objc_sync_enter(acquireToken(object_));
  }
}

Synchronized::~Synchronized() {
  if (object_ != nullptr) {
    objc_sync_exit(heldToken(object_));
    releaseToken(object_);
  }
}

}  // namespace mac

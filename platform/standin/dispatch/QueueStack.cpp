/*
 * Keeps a per-thread stack of queues, pushed and popped by Scope objects. Scopes must therefore
 * end on the thread that made them, in reverse order, as local variables do.
 */
#include "QueueStack.h"

#include <algorithm>
#include <vector>

namespace standin::detail {

namespace {
thread_local std::vector<const SerialQueue*> tStack;
}  // namespace

QueueStack::Scope::Scope(const SerialQueue* queue) { tStack.push_back(queue); }

QueueStack::Scope::~Scope() { tStack.pop_back(); }

bool QueueStack::contains(const SerialQueue* queue) {
  return std::find(tStack.begin(), tStack.end(), queue) != tStack.end();
}

bool QueueStack::empty() { return tStack.empty(); }

const SerialQueue* QueueStack::top() { return tStack.empty() ? nullptr : tStack.back(); }

}  // namespace standin::detail

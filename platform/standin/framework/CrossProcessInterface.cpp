/*
 * Hands the cross-process part references into a stream's or provider's own state, valid only
 * while that object lives.
 */
#include "CrossProcessInterface.h"

#include "StreamImpl.h"
#include "ProviderImpl.h"

namespace standin::framework {

const std::shared_ptr<StreamCore>& streamCore(const mac::CMIOExtensionStream& stream) { return stream.impl().core; }

const dispatch_queue_t& providerCallbackQueue(const mac::CMIOExtensionProvider& provider) {
  return provider.impl().callbackQueue;
}

}  // namespace standin::framework

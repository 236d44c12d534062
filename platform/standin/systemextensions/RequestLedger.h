// What the system-extension manager knows: the scripts waiting for requests,
// the record of every submitted request, and the unfinished requests it
// keeps alive.
#pragma once

#include <StandIn/SystemExtensionsControl.h>
#include <mac/SystemExtensions.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace standin::systemextensions {

struct RequestRecord {
  SubmittedRequest info;
  std::weak_ptr<mac::OSSystemExtensionRequest> request;
  // The delegate cancelled a replacement: the request has failed and the rest
  // of its script is dropped. Read and written on the request's queue only.
  bool canceled = false;
};

class RequestLedger {
 public:
  static RequestLedger& shared();

  void script(std::vector<Step> steps);
  size_t scripted();

  // Records the request, keeps it alive, and hands back its record and the
  // steps it is to report; no steps when nothing was scripted for it.
  std::pair<std::shared_ptr<RequestRecord>, std::optional<std::vector<Step>>> admit(
      const std::shared_ptr<mac::OSSystemExtensionRequest>& request);
  void recordAnswer(const std::shared_ptr<RequestRecord>& record, mac::OSSystemExtensionReplacementAction action);
  // The request's first finish or failure has been delivered: let it go.
  void markFinished(const std::shared_ptr<RequestRecord>& record);

  std::vector<SubmittedRequest> records();
  std::shared_ptr<RequestRecord> record(size_t index);
  size_t outstanding();
  void reset();

 private:
  std::mutex mutex_;
  std::deque<std::vector<Step>> scripts_;
  std::vector<std::shared_ptr<RequestRecord>> records_;
  std::map<const RequestRecord*, std::shared_ptr<mac::OSSystemExtensionRequest>> outstanding_;
};

// Hands each step, in order, to the request's queue.
void deliverSteps(const std::shared_ptr<mac::OSSystemExtensionRequest>& request,
                  const std::shared_ptr<RequestRecord>& record, const std::vector<Step>& steps);

}  // namespace standin::systemextensions

// SystemExtensions: the manager, activation and deactivation requests, their
// delegate protocol and the properties of an extension.
//
// Guarantees the product relies on:
// - A submitted request is kept alive by the manager until it finishes
//   (its first finish or failure) and holds its delegate weakly.
// - Delegate callbacks arrive asynchronously on the request's queue, never
//   inside submitRequest: a replacement question when an extension is already
//   active, any number of approval notices, then one finish or failure.
//   In the stand-in, what a request reports is scripted by tests
//   (StandIn/SystemExtensionsControl.h).
#pragma once

#include <mac/NSError.h>
#include <mac/NSObjCRuntime.h>
#include <dispatch/dispatch.h>
#include <mac/NSObject.h>

#include <memory>
#include <optional>
#include <string>

namespace mac {

inline const std::string OSSystemExtensionErrorDomain = "OSSystemExtensionErrorDomain";

enum OSSystemExtensionErrorCode : NSInteger {
  OSSystemExtensionErrorUnknown = 1,
  OSSystemExtensionErrorMissingEntitlement = 2,
  OSSystemExtensionErrorUnsupportedParentBundleLocation = 3,
  OSSystemExtensionErrorExtensionNotFound = 4,
  OSSystemExtensionErrorCodeSignatureInvalid = 8,
  OSSystemExtensionErrorValidationFailed = 9,
  OSSystemExtensionErrorForbiddenBySystemPolicy = 10,
  OSSystemExtensionErrorRequestCanceled = 11,
  OSSystemExtensionErrorRequestSuperseded = 12,
  OSSystemExtensionErrorAuthorizationRequired = 13,
};

// Any other value may arrive too; callers treat it like a completion.
enum OSSystemExtensionRequestResult : NSInteger {
  OSSystemExtensionRequestCompleted = 0,
  OSSystemExtensionRequestWillCompleteAfterReboot = 1,
};

enum OSSystemExtensionReplacementAction : NSInteger {
  OSSystemExtensionReplacementActionCancel = 0,
  OSSystemExtensionReplacementActionReplace = 1,
};

class OSSystemExtensionProperties : public NSObject {
 public:
  OSSystemExtensionProperties(std::string bundleIdentifier, std::optional<std::string> bundleVersion)
      : bundleIdentifier_(std::move(bundleIdentifier)), bundleVersion_(std::move(bundleVersion)) {}

  const std::string& bundleIdentifier() const { return bundleIdentifier_; }
  // CFBundleVersion; absent when the extension reports none.
  const std::optional<std::string>& bundleVersion() const { return bundleVersion_; }

 private:
  std::string bundleIdentifier_;
  std::optional<std::string> bundleVersion_;
};

class OSSystemExtensionRequest;

// The delegate protocol. Multi-part selectors join their parts:
// request:didFinishWithResult: is requestDidFinishWithResult(request, result).
class OSSystemExtensionRequestDelegate {
 public:
  virtual ~OSSystemExtensionRequestDelegate() = default;
  virtual OSSystemExtensionReplacementAction requestActionForReplacingExtensionWithExtension(
      const std::shared_ptr<OSSystemExtensionRequest>& request,
      const std::shared_ptr<OSSystemExtensionProperties>& existing,
      const std::shared_ptr<OSSystemExtensionProperties>& extension) = 0;
  virtual void requestNeedsUserApproval(const std::shared_ptr<OSSystemExtensionRequest>& request) = 0;
  virtual void requestDidFinishWithResult(const std::shared_ptr<OSSystemExtensionRequest>& request,
                                          OSSystemExtensionRequestResult result) = 0;
  virtual void requestDidFailWithError(const std::shared_ptr<OSSystemExtensionRequest>& request,
                                       const std::shared_ptr<NSError>& error) = 0;
};

class OSSystemExtensionRequest : public NSObject {
 public:
  // A null queue means the main queue.
  static std::shared_ptr<OSSystemExtensionRequest> activationRequestForExtension(std::string identifier,
                                                                                 dispatch_queue_t queue);
  static std::shared_ptr<OSSystemExtensionRequest> deactivationRequestForExtension(std::string identifier,
                                                                                   dispatch_queue_t queue);
  struct Impl;
  explicit OSSystemExtensionRequest(std::unique_ptr<Impl> impl);
  ~OSSystemExtensionRequest() override;

  std::string identifier() const;
  // The delegate is held weakly: the request never keeps it alive.
  std::shared_ptr<OSSystemExtensionRequestDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<OSSystemExtensionRequestDelegate>& delegate);

  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

class OSSystemExtensionManager : public NSObject {
 public:
  static std::shared_ptr<OSSystemExtensionManager> sharedManager();

  // Returns at once; the outcome arrives only through the request's delegate.
  void submitRequest(const std::shared_ptr<OSSystemExtensionRequest>& request);
};

}  // namespace mac

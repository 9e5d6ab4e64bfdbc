#include "auth/auth_broker.h"

#include "auth/oauth_exception.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

class CancellableAuthBroker : public AuthBroker {
 public:
  CancellableAuthBroker(std::shared_ptr<AuthBroker> broker,
                        std::shared_ptr<CancellationSignal> cancel)
      : broker_(std::move(broker)), cancel_(std::move(cancel)) {}

  std::string authorize(const std::string& authorizationUrl, const std::string& redirectUrl,
                        std::chrono::seconds timeout) override {
    return broker_->authorizeCancellable(authorizationUrl, redirectUrl, timeout, cancel_);
  }

 private:
  std::shared_ptr<AuthBroker> broker_;
  std::shared_ptr<CancellationSignal> cancel_;
};

}  // namespace

AuthBroker::~AuthBroker() = default;

std::string AuthBroker::authorizeCancellable(const std::string& authorizationUrl,
                                             const std::string& redirectUrl,
                                             std::chrono::seconds timeout,
                                             const std::shared_ptr<CancellationSignal>&) {
  return authorize(authorizationUrl, redirectUrl, timeout);
}

std::shared_ptr<AuthBroker> cancellableAuthBroker(std::shared_ptr<AuthBroker> broker,
                                                  std::shared_ptr<CancellationSignal> cancel) {
  if (!broker || !cancel) return broker;
  return std::make_shared<CancellableAuthBroker>(std::move(broker), std::move(cancel));
}

std::string PasteCodeAuthBroker::authorize(const std::string& authorizationUrl,
                                           const std::string& redirectUrl, std::chrono::seconds) {
  const auto pasted = prompt_(authorizationUrl, redirectUrl);
  const std::string text = pasted ? trimSpace(*pasted) : std::string();
  if (text.empty()) throw AuthCancelled("Sign-in was cancelled");
  if (const auto url = Url::parse(text);
      url && !url->scheme.empty() && url->query && !url->query->empty()) {
    return text;
  }
  Url redirect = Url::parse(redirectUrl).value_or(Url{});
  QueryParameters parameters = redirect.queryParameters();
  std::erase_if(parameters, [](const auto& p) { return p.first == "code"; });
  parameters.emplace_back("code", text);
  redirect.query = encodeQuery(parameters);
  return redirect.toString();
}

}  // namespace tolvara

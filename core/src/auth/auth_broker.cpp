#include "auth/auth_broker.h"

#include "auth/oauth_exception.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {

AuthBroker::~AuthBroker() = default;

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

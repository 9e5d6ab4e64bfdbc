// Signs one request with OAuth 1.0a; its `headers` is meant as the HTTP client's per-attempt
// signing callback, so every attempt gets a fresh nonce and time stamp.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "auth/oauth1_credentials.h"
#include "util/clock.h"
#include "util/url.h"

namespace tolvara {

class OAuth1Signer {
 public:
  explicit OAuth1Signer(OAuth1Credentials credentials, Clock clock = systemClock)
      : credentials_(std::move(credentials)), clock_(std::move(clock)) {}

  const OAuth1Credentials& credentials() const { return credentials_; }

  // {"Authorization": authorization(method, address, form)}.
  std::map<std::string, std::string> headers(std::string_view method, std::string_view address,
                                             const QueryParameters& form = {}) const;
  // New nonce and timestamp on every call: sign each request separately, never reuse.
  std::string authorization(std::string_view method, std::string_view address,
                            const QueryParameters& form) const;

 private:
  OAuth1Credentials credentials_;
  Clock clock_;
};

}  // namespace tolvara

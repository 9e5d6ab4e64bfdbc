// How a fake server checks an OAuth 1.0a signed request as the networks do: the signature is
// recomputed from what arrived (method, address, query and form values, oauth_* values) with the
// keys the server knows, and the time stamp must be near the server's clock.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <string>

namespace tolvara::testing {

struct OAuth1Keys {
  std::string consumerKey;
  std::string consumerSecret;
  std::string token;
  std::string tokenSecret;
};

// `base` is "http://127.0.0.1:<port>", the address the client signed; `now` in Unix seconds.
[[nodiscard]] bool oauth1SignatureValid(const httplib::Request& req, const std::string& base,
                                        const OAuth1Keys& keys, std::int64_t now);

}  // namespace tolvara::testing

// How a fake server checks an OAuth 1.0a signed request as the networks do: the signature is
// recomputed from what arrived (method, address, query and form values, oauth_* values) with the
// keys the server knows, and the time stamp must be near the server's clock.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

// The same check for a request that carries its OAuth values as ordinary parameters (a signed
// query, or the text fields of a multipart body): `params` holds every one, "oauth_signature"
// among them; `address` is the full address without its query.
[[nodiscard]] bool oauth1ParamsValid(const std::string& method, const std::string& address,
                                     const std::vector<std::pair<std::string, std::string>>& params,
                                     const OAuth1Keys& keys, std::int64_t now);

}  // namespace tolvara::testing

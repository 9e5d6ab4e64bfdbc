// OAuth 1.0a request signing (RFC 5849, HMAC-SHA1) as stateless helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/url.h"

namespace tolvara {

class OAuth1 {
 public:
  struct HeaderArgs {
    std::string consumerKey;
    std::string consumerSecret;
    std::string token;  // left out of signature and header when empty
    std::string tokenSecret;
    std::string method;
    std::string uri;
    QueryParameters params;  // extra signed parameters, e.g. the form fields
    std::string nonce;
    std::int64_t timestamp = 0;  // Unix seconds
  };

  // RFC 3986 unreserved bytes kept, everything else "%XX" in upper-case hexadecimal.
  static std::string percentEncode(std::string_view text);
  // Lower-case scheme and host, the port only when explicit and not the default, the path
  // ("/" when empty); no query, no fragment.
  static std::string baseUri(std::string_view address);
  static std::string baseString(std::string_view method, std::string_view address,
                                const QueryParameters& parameters);
  static std::string signature(std::string_view baseString, std::string_view consumerSecret,
                               std::string_view tokenSecret);
  // 16 characters from [A-Za-z0-9], from the secure random source.
  static std::string randomNonce();
  static std::string authorizationHeader(const HeaderArgs& args);
};

}  // namespace tolvara

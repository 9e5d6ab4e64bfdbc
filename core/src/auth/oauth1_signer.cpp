#include "auth/oauth1_signer.h"

#include <chrono>

#include "auth/oauth1.h"

namespace tolvara {

std::map<std::string, std::string> OAuth1Signer::headers(std::string_view method,
                                                         std::string_view address,
                                                         const QueryParameters& form) const {
  return {{"Authorization", authorization(method, address, form)}};
}

std::string OAuth1Signer::authorization(std::string_view method, std::string_view address,
                                        const QueryParameters& form) const {
  const auto seconds =
      std::chrono::floor<std::chrono::seconds>(clock_().time_since_epoch()).count();
  return OAuth1::authorizationHeader({.consumerKey = credentials_.consumerKey,
                                      .consumerSecret = credentials_.consumerSecret,
                                      .token = credentials_.token,
                                      .tokenSecret = credentials_.tokenSecret,
                                      .method = std::string(method),
                                      .uri = std::string(address),
                                      .params = form,
                                      .nonce = OAuth1::randomNonce(),
                                      .timestamp = seconds});
}

}  // namespace tolvara

// What Meta's three Graph APIs (Facebook Pages, Threads, Instagram) have in common: the hosts,
// how an address is built and a token (with its app-secret proof) travels, the tolerant
// readers of answers, the Graph error record, the usage header that says how long to wait,
// and the reading of an address the browser landed on after a sign-in.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "http/http_failure.h"
#include "model/publish_result.h"
#include "util/json.h"
#include "util/url.h"

namespace tolvara {

// Meta's hosts by role. The application uses Meta's own; tests point them at a local server.
struct MetaHosts {
  std::string facebookGraph = "https://graph.facebook.com";
  std::string facebookWeb = "https://www.facebook.com";
  std::string facebookDomain = "facebook.com";
  std::string facebookShortDomain = "fb.com";
  std::string threadsGraph = "https://graph.threads.net";
  std::string threadsWeb = "https://www.threads.com";
  std::string threadsAuthorize = "https://threads.com";
  std::string instagramGraph = "https://graph.instagram.com";
  std::string instagramApi = "https://api.instagram.com";
  std::string instagramWeb = "https://www.instagram.com";
  std::string developers = "https://developers.facebook.com";
};

inline constexpr const char* kFacebookGraphVersion = "v25.0";

// The address of a Graph object or edge under `base` + "/" + `version` + "/": one leading "/"
// of the path is dropped, and a non-empty query becomes the query string.
[[nodiscard]] std::string graphAddress(const std::string& base, const std::string& version,
                                       const std::string& path, const QueryParameters& query = {});

// Lower-case hex HMAC-SHA256 of the token keyed with the app secret.
[[nodiscard]] std::string appSecretProof(const std::string& token, const std::string& appSecret);
// `params` plus "access_token" and, with a non-empty app secret, "appsecret_proof".
[[nodiscard]] QueryParameters withToken(QueryParameters params, const std::string& token,
                                        const std::optional<std::string>& appSecret);

// A non-empty text, or a number written out; nothing for anything else.
[[nodiscard]] std::optional<std::string> graphString(const Json& object, const char* key);
// An integer, or a text that parses as one.
[[nodiscard]] std::optional<std::int64_t> graphInteger(const Json* value);

struct GraphError {
  std::string message;
  std::optional<std::int64_t> code{};
  std::optional<std::int64_t> subcode{};
  std::optional<std::string> userMessage{};
  bool transient = false;

  // Nothing when the answer has no "error" object.
  [[nodiscard]] static std::optional<GraphError> parse(const Json& answer);
  // "message (#code/subcode) - user message"; the bracket only with a code.
  [[nodiscard]] std::string display() const;
};

// The wait the "x-business-use-case-usage" header asks for (its largest
// "estimated_time_to_regain_access", in minutes); nothing for an absent or unreadable header.
[[nodiscard]] std::optional<std::chrono::microseconds> businessUseCaseWait(
    const TolvaraResponse& response);

// The parameters of an address the browser landed on: its query, then its fragment (which
// wins). Never throws.
[[nodiscard]] QueryParameters landedParameters(const std::string& address);
[[nodiscard]] std::optional<std::string> parameter(const QueryParameters& params,
                                                   const std::string& key);
// True when the landed address carries exactly the state that was sent. An address without a
// state is refused too: anyone could hand the browser an address with their own code or token.
[[nodiscard]] bool stateMatches(const QueryParameters& params, const std::string& sent);

// Beside a live post whose address was not read because publishing was cancelled meanwhile.
[[nodiscard]] std::string addressSkippedNotice(const std::string& network);

// The message trimmed at its end, with a full stop unless it ends in one.
[[nodiscard]] std::string asSentence(const std::string& text);

}  // namespace tolvara

// What the Facebook adapter's files share: the messages of a missing Page or token and the small
// readers of an account's settings and a post's words.
#pragma once

#include <optional>
#include <string>

#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "model/connected_account.h"
#include "model/post_variant.h"
#include "model/publish_result.h"
#include "util/joined.h"

namespace tolvara::facebook {

inline constexpr const char* kNoPage = "No Facebook Page selected; reconnect the account.";

inline constexpr const char* kNoToken = "No Facebook Page token stored; reconnect the account.";

inline AdapterException failure(PublishErrorKind kind, std::string message, bool retryable = false,
                                std::optional<std::string> raw = std::nullopt) {
  return AdapterException(PublishError{
      .kind = kind, .message = std::move(message), .retryable = retryable, .raw = std::move(raw)});
}

inline std::string configText(const ConnectedAccount& account, const char* key) {
  return lenient_json::text(lenient_json::at(account.config, key)).value_or("");
}

inline std::string postText(const PostVariant& variant) {
  return variant.isThread() ? joined(variant.threadParts, "\n\n") : variant.text;
}

}  // namespace tolvara::facebook

// TikTok's Content Posting API and OAuth endpoints: the one JSON call helper, TikTok's error
// codes as errors the user reads, the token requests, TikTok's form of the PKCE challenge, the
// chunk plan of a video upload and the errors of a refused chunk or a failed post.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "adapters/sign_in_form.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_tokens.h"
#include "http/tolvara_http.h"
#include "model/publish_result.h"
#include "util/json.h"

namespace tolvara {

class AdapterContext;

// TikTok's hosts; tests point them at a local server.
struct TikTokHosts {
  std::string api = "https://open.tiktokapis.com";
  std::string web = "https://www.tiktok.com";
};

class TikTokEndpoints {
 public:
  explicit TikTokEndpoints(TikTokHosts hosts) : hosts_(std::move(hosts)) {}
  [[nodiscard]] std::string token() const { return hosts_.api + "/v2/oauth/token/"; }
  [[nodiscard]] std::string revoke() const { return hosts_.api + "/v2/oauth/revoke/"; }
  [[nodiscard]] std::string userInfo() const {
    return hosts_.api + "/v2/user/info/?fields=open_id,display_name,avatar_url";
  }
  [[nodiscard]] std::string authorize() const { return hosts_.web + "/v2/auth/authorize/"; }
  [[nodiscard]] std::string creatorInfo() const {
    return hosts_.api + "/v2/post/publish/creator_info/query/";
  }
  [[nodiscard]] std::string videoInit() const {
    return hosts_.api + "/v2/post/publish/video/init/";
  }
  [[nodiscard]] std::string inboxVideoInit() const {
    return hosts_.api + "/v2/post/publish/inbox/video/init/";
  }
  [[nodiscard]] std::string contentInit() const {
    return hosts_.api + "/v2/post/publish/content/init/";
  }
  [[nodiscard]] std::string statusFetch() const {
    return hosts_.api + "/v2/post/publish/status/fetch/";
  }
  [[nodiscard]] const TikTokHosts& hosts() const { return hosts_; }

 private:
  TikTokHosts hosts_;
};

struct TikTokCallOptions {
  std::optional<Json> body{};
};

// The answer's "data" object; every failure as an AdapterException in TikTok's words. Inside a
// create, the create decides from what reached TikTok whether such a failure is a refusal.
[[nodiscard]] Json tiktokCall(AdapterContext& context, const std::string& method,
                              const std::string& uri, const std::string& accessToken,
                              const std::string& what, const TikTokCallOptions& options = {});
[[nodiscard]] PublishError mapTikTokError(const std::string& code, const std::string& what,
                                          const std::optional<PublishError>& base,
                                          const std::string& message, const std::string& snippet,
                                          std::optional<std::chrono::microseconds> retryAfter,
                                          int status);
// A thrown failure in TikTok's words; nothing for one of no known kind.
[[nodiscard]] std::optional<PublishError> tiktokNetworkError(const std::exception& failure,
                                                             const std::string& what);
[[nodiscard]] OAuthTokens tiktokTokenRequest(AdapterContext& context, const TikTokHosts& hosts,
                                             const FormFields& form);
[[nodiscard]] AccountSecrets tiktokTokensToSecrets(const OAuthTokens& tokens,
                                                   const AccountSecrets& previous, Timestamp now);
// TikTok's desktop form: the lower-case hexadecimal SHA-256 of the verifier.
[[nodiscard]] std::string tiktokCodeChallenge(const std::string& verifier);
[[nodiscard]] AuthorizationRequest buildTikTokAuthorizationRequest(const TikTokHosts& hosts,
                                                                   const std::string& clientKey,
                                                                   const std::string& redirect);

struct TikTokChunkPlan {
  std::int64_t videoSize = 0;
  std::int64_t chunkSize = 0;
  std::int64_t chunkCount = 0;
  [[nodiscard]] Json toSourceInfo() const;
};
// Throws std::invalid_argument for an empty video.
[[nodiscard]] TikTokChunkPlan planTikTokChunks(std::int64_t size);
[[nodiscard]] PublishError chunkUploadError(const TolvaraResponse& response, std::int64_t index,
                                            std::int64_t count);
[[nodiscard]] PublishError mapTikTokFailReason(const std::string& reason);

}  // namespace tolvara

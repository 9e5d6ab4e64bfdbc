// The client of X's version-2 API for one adapter call: the signed-in user, media uploads
// (simple, or chunked from disk with processing polls) with alt text, posts and replies,
// Articles, and the wording of X's error answers.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "auth/oauth1_signer.h"
#include "http/http_failure.h"
#include "model/media_attachment.h"
#include "model/publish_result.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

class AdapterContext;

// X's hosts by role. The application uses X's own; tests point them at a local server.
struct XHosts {
  std::string api = "https://api.x.com";
  std::string web = "https://x.com";
  std::string consoleHost = "console.x.com";

  [[nodiscard]] std::string consoleAddress() const { return "https://" + consoleHost; }
};

struct XEndpoints {
  XHosts hosts{};

  [[nodiscard]] std::string authorize() const { return hosts.web + "/i/oauth2/authorize"; }
  [[nodiscard]] std::string token() const { return hosts.api + "/2/oauth2/token"; }
  [[nodiscard]] std::string revoke() const { return hosts.api + "/2/oauth2/revoke"; }
  [[nodiscard]] std::string me() const {
    return hosts.api +
           "/2/users/me?user.fields=profile_image_url%2Csubscription_type%2Cverified_type";
  }
  [[nodiscard]] std::string mediaUpload() const { return hosts.api + "/2/media/upload"; }
  [[nodiscard]] std::string mediaInitialize() const {
    return hosts.api + "/2/media/upload/initialize";
  }
  [[nodiscard]] std::string append(const std::string& mediaId) const {
    return hosts.api + "/2/media/upload/" + mediaId + "/append";
  }
  [[nodiscard]] std::string mediaFinalize(const std::string& mediaId) const {
    return hosts.api + "/2/media/upload/" + mediaId + "/finalize";
  }
  [[nodiscard]] std::string mediaMetadata() const { return hosts.api + "/2/media/metadata"; }
  [[nodiscard]] std::string tweets() const { return hosts.api + "/2/tweets"; }
  [[nodiscard]] std::string articleDraft() const { return hosts.api + "/2/articles/draft"; }
  [[nodiscard]] std::string articlePublish(const std::string& draftId) const;
};

// The signed-in account as X reports it.
struct XUser {
  std::string id;
  std::string username;
  std::optional<std::string> name{};
  std::optional<std::string> profileImageUrl{};
  std::optional<std::string> subscriptionType{};
  std::optional<std::string> verifiedType{};
  std::optional<std::string> accessLevel{};
};

struct XMediaLimits {
  static constexpr std::int64_t kSimpleUploadBytes = 5'242'880;
  static constexpr std::int64_t kChunkBytes = 4'194'304;
  static constexpr std::size_t kAltTextCharacters = 1000;
  static constexpr int kMaxPolls = 180;
  static constexpr std::chrono::seconds kMaxWaited{1800};
};

class XApi {
 public:
  // OAuth 2.0: every request carries the bearer token.
  XApi(AdapterContext& context, XEndpoints endpoints, const std::string& accessToken,
       std::function<void(std::chrono::microseconds)> sleeper = {});
  // OAuth 1.0a: every attempt is signed afresh.
  XApi(AdapterContext& context, XEndpoints endpoints, OAuth1Signer signer,
       std::function<void(std::chrono::microseconds)> sleeper = {});

  [[nodiscard]] XUser me() const;
  // One media id per attachment, in order. Files are streamed from disk.
  [[nodiscard]] std::vector<std::string> uploadAll(
      const std::vector<MediaAttachment>& attachments) const;
  [[nodiscard]] std::string createPost(const std::string& text,
                                       const std::vector<std::string>& mediaIds,
                                       const std::optional<std::string>& replyTo,
                                       const std::optional<std::string>& replySettings) const;
  [[nodiscard]] std::string createArticleDraft(const Json& body) const;
  [[nodiscard]] std::string publishArticle(const std::string& draftId) const;

  [[nodiscard]] static PublishError mapError(const HttpFailure& failure, Timestamp now,
                                             const XHosts& hosts = {});
  [[nodiscard]] static std::optional<std::string> errorMessage(const Json& body);
  // X's answer cut to 600 characters, for diagnosis.
  [[nodiscard]] static std::string snippet(const std::string& body);

  const XEndpoints& endpoints() const { return endpoints_; }

 private:
  struct Request;
  TolvaraResponse send(const std::string& method, const std::string& url, Request request) const;
  [[nodiscard]] std::string uploadSimple(const MediaAttachment& media, const std::string& path,
                                         const std::string& category) const;
  [[nodiscard]] std::string uploadChunked(const MediaAttachment& media, const std::string& path,
                                          std::int64_t size, const std::string& category) const;
  void awaitProcessing(const std::string& mediaId, Json info) const;
  void setAltText(const std::string& mediaId, const std::string& altText) const;

  AdapterContext& context_;
  XEndpoints endpoints_;
  std::optional<std::string> accessToken_;
  std::optional<OAuth1Signer> signer_;
  std::function<void(std::chrono::microseconds)> sleeper_;
};

}  // namespace tolvara

// The client of Reddit's OAuth API for one account during one run or connect: the signed-in
// user, submissions and galleries, comments, media upload leases with their storage upload, and
// the wording of Reddit's error answers (HTTP statuses, "json.errors" arrays, rate limits).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "http/http_failure.h"
#include "http/tolvara_http.h"
#include "model/publish_result.h"
#include "util/clock.h"
#include "util/json.h"

namespace tolvara {

class AdapterContext;

// Reddit's hosts by role. The application uses Reddit's own; tests point them at a local server.
struct RedditHosts {
  std::string web = "https://www.reddit.com";
  std::string api = "https://oauth.reddit.com";
  // Where the user makes an installed app (host and path, no scheme).
  std::string appPreferences = "www.reddit.com/prefs/apps";

  [[nodiscard]] std::string token() const { return web + "/api/v1/access_token"; }
  [[nodiscard]] std::string authorize() const { return web + "/api/v1/authorize"; }
  [[nodiscard]] std::string authorizeCompact() const { return web + "/api/v1/authorize.compact"; }
  [[nodiscard]] std::string revoke() const { return web + "/api/v1/revoke_token"; }
  [[nodiscard]] std::string me() const { return api + "/api/v1/me"; }
  [[nodiscard]] std::string submit() const { return api + "/api/submit"; }
  [[nodiscard]] std::string submitGallery() const { return api + "/api/submit_gallery_post.json"; }
  [[nodiscard]] std::string comment() const { return api + "/api/comment"; }
  [[nodiscard]] std::string mediaAsset() const { return api + "/api/media/asset.json"; }
};

struct RedditUser {
  std::string id;
  std::string name;
  std::optional<std::string> iconUrl{};
};

struct RedditSubmission {
  std::optional<std::string> postId{};  // without "t3_"
  std::optional<std::string> url{};
  std::optional<std::string> websocketUrl{};
  std::optional<std::string> userSubmittedPage{};

  [[nodiscard]] RedditSubmission withPost(std::string id,
                                          std::optional<std::string> newUrl = std::nullopt) const;
};

struct RedditUploadedMedia {
  std::string assetId;
  std::string url;  // the upload address, "/" and the lease's key
  std::optional<std::string> websocketUrl{};
};

// What an upload sends: a file streamed from disk, or a few bytes made here (the poster).
struct RedditUploadContent {
  std::optional<std::filesystem::path> file{};
  std::string bytes{};
};

class RedditApi {
 public:
  RedditApi(AdapterContext& context, const std::string& accessToken, std::string userAgent,
            RedditHosts hosts = {});

  [[nodiscard]] RedditUser me() const;
  // The answers of the two creates, read with `readSubmission` once the create has ended: Reddit
  // refuses inside an HTTP 200 answer, and a refusal read there is no post that may exist.
  [[nodiscard]] TolvaraResponse submit(const FormFields& fields) const;
  [[nodiscard]] TolvaraResponse submitGallery(const Json& body) const;
  // Throws the refusal of "json.errors" as it is worded; an accepting answer that names no post,
  // no address and no status socket is unconfirmed (the post may well exist).
  [[nodiscard]] RedditSubmission readSubmission(const TolvaraResponse& answer) const;
  [[nodiscard]] std::optional<std::string> comment(const std::string& thingId,
                                                   const std::string& text) const;
  // The lease, then the file as a streamed multipart body to the storage the lease names.
  [[nodiscard]] RedditUploadedMedia uploadMedia(const RedditUploadContent& content,
                                                const std::string& fileName,
                                                const std::string& mimeType) const;

  // The user agent Reddit requires: "<platform>:org.tolvara.app:v0.1.0 (by /u/<name>)".
  [[nodiscard]] static std::string userAgent(const std::string& platform,
                                             const std::string& username = "");
  [[nodiscard]] static PublishError mapHttpError(const HttpFailure& failure,
                                                 const Clock& clock = systemClock);
  [[nodiscard]] static PublishError mapApiErrors(const Json& errors, const std::string& raw,
                                                 const Json* ratelimitSeconds = nullptr);
  [[nodiscard]] static std::optional<std::chrono::microseconds> rateLimitReset(
      const TolvaraResponse& response, const Clock& clock = systemClock);
  // The S3-style XML error of Reddit's media storage.
  [[nodiscard]] static PublishError storageError(const TolvaraResponse& response);
  // An answer's body as kept with an error: decoded leniently and cut to 600 UTF-16 units.
  [[nodiscard]] static std::string snippet(const std::string& body);

 private:
  AdapterContext& context_;
  std::string userAgent_;
  HttpHeaders headers_;
  RedditHosts hosts_;
};

}  // namespace tolvara

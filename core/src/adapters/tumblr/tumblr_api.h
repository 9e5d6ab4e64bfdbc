// What Tumblr's v2 API is, apart from any account: its endpoints, the block post format (text,
// image, video, link, audio and chat blocks), the multipart body that carries a post with its
// files, the id of a created post and the wording of Tumblr's error answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "http/http_failure.h"
#include "http/request_body.h"
#include "model/media_attachment.h"
#include "model/publish_result.h"
#include "model/text_block_style.h"
#include "util/json.h"

namespace tolvara {

// Tumblr's hosts by role. The application uses Tumblr's own; tests point the API and web hosts at
// a local server.
struct TumblrHosts {
  std::string api = "https://api.tumblr.com";
  std::string web = "https://www.tumblr.com";
  std::string blogDomain = "tumblr.com";
  std::string appRegistration = "www.tumblr.com/oauth/apps";  // without scheme
  std::string apiConsole = "https://api.tumblr.com/console/calls/user/info";
};

// The link ranges one post may still carry; shared by all of its text blocks.
struct LinkBudget {
  int remaining = 100;
};

// One file of a post's multipart body. The file stays on disk until the body is sent.
struct TumblrUpload {
  std::string partName;  // "media0", "media1", ...: the identifier the blocks refer to
  std::filesystem::path path;
  std::string fileName;
  std::string mimeType;
};

struct TumblrMultipart {
  std::string contentType;
  RequestBody body;
};

struct TumblrApi {
  static constexpr std::size_t kBlockCodePoints = 4096;

  explicit TumblrApi(TumblrHosts hosts = {}) : hosts(std::move(hosts)) {}
  TumblrHosts hosts;

  [[nodiscard]] std::string authorizationEndpoint() const;
  [[nodiscard]] std::string tokenEndpoint() const;
  [[nodiscard]] std::string userInfoEndpoint() const;
  [[nodiscard]] std::string postsEndpoint(const std::string& blog) const;
  [[nodiscard]] std::string deleteEndpoint(const std::string& blog) const;
  [[nodiscard]] std::string avatarUrl(const std::string& blogName) const;
  [[nodiscard]] std::string blogUrl(const std::string& blogName) const;
  [[nodiscard]] std::string postUrl(const std::string& blogName, const std::string& id) const;

  // One block per non-blank line, long lines cut; links get ranges while the budget lasts. Without
  // a subtype, the lines of a block that `styles` names are its heading or list items.
  [[nodiscard]] static Json textBlocks(const std::string& text, LinkBudget* budget = nullptr,
                                       const std::optional<std::string>& subtype = std::nullopt,
                                       const TextBlockStyles& styles = {});
  [[nodiscard]] static Json textBlock(const std::string& text, LinkBudget* budget = nullptr,
                                      const std::optional<std::string>& subtype = std::nullopt);
  [[nodiscard]] static std::vector<std::string> splitCodePoints(const std::string& text);
  [[nodiscard]] static std::size_t countLinks(const std::string& text);
  [[nodiscard]] static std::size_t countTextBlocks(const std::string& text);

  [[nodiscard]] static Json mediaObject(const MediaAttachment& media,
                                        const std::string& identifier);
  [[nodiscard]] static Json imageBlock(const MediaAttachment& media, const std::string& identifier);
  [[nodiscard]] static Json audioBlock(const std::string& url);
  [[nodiscard]] static Json linkBlock(const std::string& url,
                                      const std::optional<std::string>& title = std::nullopt,
                                      const std::optional<std::string>& description = std::nullopt);
  [[nodiscard]] static Json chatBlock(const std::string& line);

  [[nodiscard]] static std::optional<std::string> tagsField(const std::vector<std::string>& tags);
  // The post as the part named "json", then each file as it is read from disk.
  [[nodiscard]] static TumblrMultipart multipart(const Json& post,
                                                 const std::vector<TumblrUpload>& uploads);
  [[nodiscard]] static std::optional<std::string> createdId(const Json& response);
  [[nodiscard]] static std::chrono::seconds scheduleLead(std::int64_t mediaBytes);

  [[nodiscard]] static std::optional<std::string> errorText(const Json& json);
  [[nodiscard]] static std::vector<std::int64_t> errorCodes(const Json& json);
  [[nodiscard]] static PublishError mapFailure(const HttpFailure& failure,
                                               const std::string& context,
                                               const Clock& clock = systemClock);
};

}  // namespace tolvara

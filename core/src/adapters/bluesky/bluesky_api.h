// The AT Protocol client of the Bluesky adapter for one operation: sessions, records, blobs,
// the video service, link previews, and the wording of failed answers. All traffic goes
// through the run's HTTP client.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "adapters/adapter_context.h"
#include "http/http_failure.h"
#include "model/publish_result.h"
#include "util/json.h"
#include "util/url.h"

namespace tolvara {

// Bluesky's own hosting provider, its video service and its web app.
inline constexpr const char* kBlueskyDefaultService = "https://bsky.social";
inline constexpr const char* kBlueskyVideoService = "https://video.bsky.app";
inline constexpr const char* kBlueskyWebApp = "https://bsky.app";

// A session answer without its tokens or DID.
class BlueskyFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BlueskySession {
  std::string accessJwt;
  std::string refreshJwt;
  std::string did;
  std::string handle;  // the DID when the answer has none
  std::optional<std::string> pds{};
  std::optional<bool> active{};
  std::optional<std::string> status{};
  // Throws BlueskyFormatError.
  static BlueskySession fromJson(const Json& answer);
};

struct StrongRef {
  std::string uri;  // "at://"
  std::string cid;
  bool operator==(const StrongRef&) const = default;
  [[nodiscard]] Json toJson() const;
};

struct LinkPreview {
  std::string uri;
  std::string title;        // at most 150 characters
  std::string description;  // at most 500 characters
  std::optional<std::string> image{};
  bool operator==(const LinkPreview&) const = default;
};

// Where the client sends what; tests point the video service at a fake.
struct BlueskyServices {
  std::string videoService = kBlueskyVideoService;
  std::chrono::microseconds videoPollInterval = std::chrono::seconds(2);
  std::chrono::minutes videoDeadline{10};
};

class BlueskyApi {
 public:
  BlueskyApi(AdapterContext& context, std::string service,
             std::optional<std::string> accessJwt = std::nullopt, BlueskyServices services = {});

  // "/xrpc/<nsid>" on `base`, whose own path is replaced.
  [[nodiscard]] static std::string xrpc(const std::string& base, const std::string& nsid,
                                        const QueryParameters& query = {});

  // Throw HttpFailure for a refused answer and BlueskyFormatError for one without tokens.
  [[nodiscard]] static BlueskySession createSession(AdapterContext& context,
                                                    const std::string& base,
                                                    const std::string& identifier,
                                                    const std::string& password);
  [[nodiscard]] static BlueskySession refreshSession(AdapterContext& context,
                                                     const std::string& base,
                                                     const std::string& refreshJwt);
  // Never raises for an answer.
  static void deleteSession(AdapterContext& context, const std::string& base,
                            const std::string& refreshJwt);

  // Enrichments: an empty object or nothing when they fail.
  [[nodiscard]] Json getProfile(const std::string& actor) const;
  [[nodiscard]] std::optional<std::string> resolveHandle(const std::string& handle) const;

  [[nodiscard]] StrongRef getPostRef(const std::string& atUri) const;
  [[nodiscard]] StrongRef createPost(const std::string& did, const Json& record) const;
  [[nodiscard]] Json uploadBlob(const std::string& bytes, const std::string& mediaType) const;
  [[nodiscard]] std::string getServiceAuth(const std::string& audience, Timestamp expiry) const;
  [[nodiscard]] Json uploadVideo(const std::string& bytes, const std::string& did,
                                 const std::string& fileName) const;
  [[nodiscard]] std::optional<LinkPreview> fetchLinkPreview(const std::string& page) const;
  [[nodiscard]] std::optional<Json> uploadThumb(const std::string& image) const;

  const std::string& service() const { return service_; }

 private:
  HttpHeaders auth() const;

  AdapterContext& context_;
  std::string service_;
  std::optional<std::string> accessJwt_;
  BlueskyServices services_;
};

// Plain http is allowed only for a server on this machine, so that passwords and tokens never
// travel in clear.
[[nodiscard]] bool isBlueskyServiceAddress(const Url& url);
// A post's stored id: an at:// record address of bounded length whose record key is one path
// segment (it ends the post's web address).
[[nodiscard]] bool isUsablePostUri(std::string_view uri);
[[nodiscard]] std::optional<std::string> pdsFromDidDoc(const Json& document);
[[nodiscard]] std::optional<std::string> xrpcErrorCode(const TolvaraResponse& response);
[[nodiscard]] std::optional<std::chrono::microseconds> rateLimitResetIn(
    const TolvaraResponse& response, Timestamp now);
[[nodiscard]] PublishError mapBlueskyFailure(const HttpFailure& failure, Timestamp now,
                                             const std::string& context = "Bluesky");
[[nodiscard]] std::optional<LinkPreview> parseLinkPreview(const std::string& page,
                                                          const std::string& html);

}  // namespace tolvara

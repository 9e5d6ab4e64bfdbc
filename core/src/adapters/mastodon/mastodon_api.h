// The REST client of one Mastodon-compatible server for one adapter operation: discovery, app
// registration, the signed-in account, media with server-side processing, statuses, scheduled
// statuses and token revocation, and the wording of the server's failures.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "adapters/adapter_context.h"
#include "adapters/mastodon/mastodon_server_profile.h"
#include "adapters/processing_polls.h"
#include "http/http_failure.h"
#include "http/multipart_body.h"
#include "model/media_attachment.h"
#include "model/publish_result.h"
#include "util/url.h"

namespace tolvara {

// The app registration on one server.
struct MastodonClientCredentials {
  std::string clientId;
  std::string clientSecret;
  bool operator==(const MastodonClientCredentials&) const = default;
};

struct MastodonOAuthMetadata {
  std::string authorizationEndpoint;
  std::string tokenEndpoint;
  std::string revocationEndpoint;
  std::set<std::string> scopesSupported{};
  bool supportsS256 = false;
  bool operator==(const MastodonOAuthMetadata&) const = default;
};

// The software a server names in its nodeinfo.
struct NodeInfoSoftware {
  std::string name;  // trimmed, lower case
  std::optional<std::string> version{};
  bool operator==(const NodeInfoSoftware&) const = default;
};

// Name and value pairs of a status in the order sent; a name may repeat ("media_ids[]").
using MastodonStatusForm = QueryParameters;

class MastodonApi {
 public:
  MastodonApi(AdapterContext& context, std::string base,
              std::optional<std::string> accessToken = std::nullopt, ProcessingPolls polling = {});

  // The server address with the path and query replaced.
  [[nodiscard]] std::string url(const std::string& path, const QueryParameters& query = {}) const;

  // Discovery: an answer outside 2xx means "not offered"; transport failures propagate.
  [[nodiscard]] std::optional<MastodonInstanceProfile> fetchInstance(
      std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;
  [[nodiscard]] std::optional<NodeInfoSoftware> fetchNodeInfoSoftware() const;
  [[nodiscard]] MastodonOAuthMetadata fetchOAuthMetadata() const;

  // Throws HttpFailure for an answer without credentials.
  [[nodiscard]] MastodonClientCredentials registerApp(const std::string& redirectUri,
                                                      const std::string& scopes) const;
  [[nodiscard]] Json verifyCredentials(
      std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;
  // The media id, once the server has finished processing the file. Throws HttpFailure or
  // AdapterException.
  // The file is read from disk as it is sent.
  [[nodiscard]] std::string uploadMedia(const MediaAttachment& attachment,
                                        const std::filesystem::path& file,
                                        std::optional<std::int64_t> descriptionLimit,
                                        const std::optional<std::string>& altText,
                                        const std::optional<HttpFilePart>& thumbnail = {}) const;
  // The created status, or the scheduled status. Throws HttpFailure for an answer outside 2xx.
  [[nodiscard]] Json postStatus(const MastodonStatusForm& form,
                                const std::string& idempotencyKey) const;
  // True when removed, false when the server no longer held it.
  [[nodiscard]] bool deleteScheduledStatus(const std::string& id) const;
  // Never reports a failed answer.
  void revoke(const std::string& endpoint, const std::string& clientId,
              const std::string& clientSecret, const std::string& token) const;

  // The error the user sees for a failed answer, worded for what these servers say.
  [[nodiscard]] static PublishError mapFailure(const HttpFailure& failure,
                                               const std::optional<std::string>& label,
                                               Timestamp now);
  // The first non-blank "error_description", "error" or "message" of the answer, trimmed.
  [[nodiscard]] static std::optional<std::string> errorText(const TolvaraResponse& response);
  // application/x-www-form-urlencoded, spaces as "+".
  [[nodiscard]] static std::string encodeForm(const MastodonStatusForm& form);

  const std::string& base() const { return base_; }

 private:
  HttpHeaders headers(bool auth) const;
  void waitForProcessing(const std::string& id, const MediaAttachment& attachment) const;

  AdapterContext& context_;
  std::string base_;
  std::optional<std::string> accessToken_;
  ProcessingPolls polling_;
};

}  // namespace tolvara

// DeviantArt's REST API as TOLVARA uses it: the signed-in user, a file into Sta.sh, a Sta.sh item
// published as a deviation, token revocation, and DeviantArt's error answers as publish errors.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/art/deviantart_descriptor.h"
#include "http/http_failure.h"
#include "util/url.h"

namespace tolvara {

struct DeviantArtUser {
  std::string username;
  std::optional<std::string> userId{};
  std::optional<std::string> userIcon{};
};

struct DeviantArtDeviation {
  std::string deviationId;
  std::string url;
};

class DeviantArtApi {
 public:
  DeviantArtApi(AdapterContext& context, std::string accessToken, DeviantArtHosts hosts);

  [[nodiscard]] DeviantArtUser whoami() const;
  // Uploads the file, streamed from disk, into Sta.sh; answers the Sta.sh item id.
  [[nodiscard]] std::string submit(const MediaAttachment& image, const MediaFile& file,
                                   const std::string& title, const std::string& artistComments,
                                   const std::vector<std::string>& tags, bool aiGenerated,
                                   bool noAi) const;
  [[nodiscard]] DeviantArtDeviation publish(const QueryParameters& form) const;
  void revoke(const std::string& token) const;

  // `label` leads the message; `publishing` adds the publish call's own error codes.
  [[nodiscard]] static PublishError mapFailure(const HttpFailure& failure, const std::string& label,
                                               const DeviantArtHosts& hosts,
                                               bool publishing = false,
                                               const Clock& clock = systemClock);
  // "error_description", else "error": the first non-blank text, trimmed.
  [[nodiscard]] static std::optional<std::string> errorText(const TolvaraResponse& response);

 private:
  [[nodiscard]] HttpHeaders headers() const;
  [[nodiscard]] std::string url(const std::string& path) const { return hosts_.web + path; }

  AdapterContext& context_;
  std::string accessToken_;
  DeviantArtHosts hosts_;
};

}  // namespace tolvara

// What one Mastodon-compatible server is and allows (software, text and media limits, accepted
// file types), learned when the account is connected and kept in the account's config.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/url.h"

namespace tolvara {

// A typed server address that cannot be used; its message is shown under the address field.
class InstanceAddressError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MastodonInstanceProfile {
  std::string instance{};  // scheme, host and optional port; empty when unknown
  std::string domain{};
  std::string software = "mastodon";
  std::optional<std::string> softwareVersion{};
  std::optional<std::string> instanceTitle{};
  std::optional<std::int64_t> maxCharacters{};
  std::optional<std::int64_t> maxMediaAttachments{};
  std::optional<std::int64_t> charactersReservedPerUrl{};
  std::optional<std::int64_t> imageSizeLimit{};
  std::optional<std::int64_t> videoSizeLimit{};
  std::optional<std::int64_t> imageMatrixLimit{};
  std::optional<std::int64_t> videoMatrixLimit{};
  std::optional<std::int64_t> descriptionLimit{};
  std::vector<std::string> supportedMimeTypes{};
  std::optional<std::int64_t> apiVersion{};

  bool operator==(const MastodonInstanceProfile&) const = default;

  // Reads the version 2 document (nested "configuration") and the older version 1 document.
  [[nodiscard]] static MastodonInstanceProfile fromInstanceJson(const Json& json,
                                                                const std::string& instance);
  // Never fails: wrong-typed values count as absent.
  [[nodiscard]] static MastodonInstanceProfile fromConfig(const Json& config);
  [[nodiscard]] Json toConfig() const;
  // The version is replaced only when one is given.
  [[nodiscard]] MastodonInstanceProfile withSoftware(
      const std::string& name, const std::optional<std::string>& version) const;

  // The server address of a typed address or handle; throws InstanceAddressError.
  [[nodiscard]] static std::string normalizeInstance(const std::string& typed);
  // Whether a software version is 0.20 or later (the GoToSocial release that holds posts).
  [[nodiscard]] static bool versionAtLeast(const std::optional<std::string>& version);

  [[nodiscard]] std::optional<Url> base() const;
  // The server address with the path replaced (no query).
  [[nodiscard]] std::string endpoint(const std::string& path) const;
  [[nodiscard]] std::string host() const;
  [[nodiscard]] std::string softwareLabel() const;
  [[nodiscard]] bool isMastodon() const { return software == "mastodon"; }
  [[nodiscard]] bool isPixelfed() const { return software == "pixelfed"; }
  [[nodiscard]] bool supportsDirectVisibility() const { return !isPixelfed(); }
  [[nodiscard]] std::optional<std::int64_t> spoilerTextMax() const;
  [[nodiscard]] bool needsPlainContentType() const { return software == "mitra"; }
  [[nodiscard]] std::optional<std::set<std::string>> imageMimeTypes() const;
  [[nodiscard]] std::optional<std::set<std::string>> videoMimeTypes() const;
  // Nothing when the server lists no types; otherwise the canonical sound types it takes.
  [[nodiscard]] std::optional<std::set<std::string>> audioMimeTypes() const;
  [[nodiscard]] bool supportsScheduling() const;
  [[nodiscard]] std::string schedulingUnsupportedReason() const;
};

}  // namespace tolvara

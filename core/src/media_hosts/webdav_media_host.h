// Uploads into a folder on the user's WebDAV server. Nextcloud/ownCloud: a public share per
// file, removed with the file after posting. Plain WebDAV cannot share, so there the user
// supplies the folder's public URL pattern.
#pragma once

#include <optional>

#include "http/tolvara_http.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_options.h"
#include "media_hosts/media_host_support.h"
#include "media_hosts/nextcloud_share_api.h"
#include "util/url.h"

namespace tolvara {

class WebDavMediaHost : public MediaHost {
 public:
  // Keys "webdavUrl", "username", "password" (required), "publicUrlTemplate", "linkStyle".
  WebDavMediaHost(const MediaHostSettings& settings, TolvaraHttp http,
                  const MediaHostOptions& options);

  // No public URL template and a folder under "/remote.php/".
  bool nextcloudMode() const { return shares_.has_value(); }
  const Url& folder() const { return folder_; }
  const std::optional<NextcloudShareApi>& shares() const { return shares_; }

  std::string id() const override { return "webdav"; }
  std::string name() const override { return nextcloudMode() ? "Nextcloud" : "WebDAV server"; }
  std::optional<std::int64_t> maxBytes() const override { return std::nullopt; }
  std::string verifiedMessage() const override;

  HostedMedia upload(const MediaAttachment& file, const std::string& bytes,
                     std::optional<std::chrono::seconds> ttl = std::nullopt,
                     const TolvaraHttp* via = nullptr) override;
  HostedMedia uploadFile(const MediaAttachment& file, const std::filesystem::path& path,
                         std::optional<std::chrono::seconds> ttl = std::nullopt,
                         const TolvaraHttp* via = nullptr) override;
  void delete_(const HostedMedia& media) override;
  void verify() override;

 private:
  HostedMedia store(const MediaAttachment& file, const UploadContent& content,
                    std::optional<std::chrono::seconds> ttl, const TolvaraHttp& client) const;
  void putFile(const std::string& address, const UploadContent& content,
               const std::string& contentType, const TolvaraHttp& client) const;
  void deleteFile(const std::string& address) const;

  TolvaraHttp http_;
  Url folder_;
  std::optional<std::string> publicUrlTemplate_;
  std::string authorization_;
  std::optional<NextcloudShareApi> shares_;
  Clock clock_;
  Logger log_;
  MediaHostDelay delay_;
};

}  // namespace tolvara

// The public-link shares of Nextcloud and ownCloud (the OCS share API): one read-only public
// link per uploaded file, and removing it again.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "http/tolvara_http.h"
#include "util/enum_names.h"
#include "util/timestamp.h"
#include "util/url.h"

namespace tolvara {

// How a share's public address is written: "<share link>/download", or the public DAV address
// "<server>/public.php/dav/files/<token>" (no redirect on Nextcloud 31 and newer).
enum class NextcloudLinkStyle { download, dav };

template <>
struct EnumTraits<NextcloudLinkStyle> {
  static constexpr std::array<std::string_view, 2> names{"download", "dav"};
};

struct NextcloudShare {
  std::string id;
  std::string url;  // the address a network fetches the file from
};

class NextcloudShareApi {
 public:
  // `folder` is a WebDAV folder address under "/remote.php/".
  NextcloudShareApi(TolvaraHttp http, const Url& folder, std::string authorization,
                    NextcloudLinkStyle linkStyle);

  // Cut at "/remote.php/", so installs living under a sub-path keep it.
  static Url serverBaseFor(const Url& folder);
  // The folder relative to the user's files, as shares name paths ("/" for the root).
  static std::string userFolderPathFor(const Url& folder);
  // The day after now + ttl in UTC, as "year-MM-DD", so a share never ends before it is used.
  static std::string expiryDate(Timestamp now, std::chrono::seconds ttl);

  const Url& serverBase() const { return serverBase_; }
  const std::string& userFolderPath() const { return userFolderPath_; }
  // ".../ocs/v2.php/apps/files_sharing/api/v1/shares[/<id>]?format=json".
  std::string ocsAddress(const std::optional<std::string>& shareId = std::nullopt) const;

  // Raises MediaHostException (host id "webdav") when the share cannot be made.
  [[nodiscard]] NextcloudShare createShare(const std::string& path,
                                           std::optional<std::string> expireDate,
                                           const TolvaraHttp* via = nullptr) const;
  // 2xx and 404 count as removed.
  void deleteShare(const std::string& shareId) const;

 private:
  HttpHeaders headers() const;

  TolvaraHttp http_;
  Url serverBase_;
  std::string userFolderPath_;
  std::string authorization_;
  NextcloudLinkStyle linkStyle_;
};

}  // namespace tolvara

// The sync file in a WebDAV folder (Nextcloud, ownCloud and other WebDAV services). The
// server's conditional PUT makes the version test and the replacement one step, as long as it
// gives strong version tags; servers that give only weak tags or none are compared by content
// instead, and their writes are then not atomic.
#pragma once

#include <optional>
#include <string>

#include "http/tolvara_http.h"
#include "sync/sync_backend.h"
#include "util/logger.h"
#include "util/url.h"

namespace tolvara {

class WebDavSyncBackend : public SyncBackend {
 public:
  // Throws SyncBackendException for an address that is not http(s), and for plain http to any
  // host but this machine: the password would cross the network readable by anyone on the way.
  WebDavSyncBackend(TolvaraHttp http, const std::string& folderUrl, std::string userName,
                    const std::string& password, Logger log = Logger("sync.webdav"));

  bool atomicWrites() const override { return !contentVersions_; }
  // Every device reads the store itself.
  std::chrono::milliseconds deliveryDelay() const override { return {}; }
  void check() override;
  std::optional<SyncBlob> read() override;
  SyncVersionLook lookVersion() override;
  std::optional<std::string> write(std::span<const std::uint8_t> bytes,
                                   const std::optional<std::string>& expectedVersion) override;

  [[nodiscard]] const std::string& folderUrl() const { return folderUrl_; }
  [[nodiscard]] const std::string& fileUrl() const { return fileUrl_; }

 private:
  TolvaraResponse call(const std::string& action, const std::function<TolvaraResponse()>& request);
  TolvaraResponse get(const std::string& action);
  TolvaraResponse put(const std::string& url, const std::string& body, const HttpHeaders& condition,
                      const std::string& action);
  // MKCOL of the folder; throws the folder error unless it was made or exists.
  void createFolder();
  [[nodiscard]] SyncBackendException error(const std::string& action, int status) const;
  // The strong tag of an answer, or the version derived from the content when it has none.
  std::string versionOf(const TolvaraResponse& answer, const std::string& body, bool read);

  TolvaraHttp http_;
  Url folder_;
  std::string folderUrl_;
  std::string fileUrl_;
  std::string testUrl_;
  std::string authorization_;
  Logger log_;
  bool contentVersions_ = false;
};

}  // namespace tolvara

// The sync file in the user's Google Drive, through the Drive API with the user's own Google
// Cloud client. Drive has no conditional upload: the backend compares versions itself before
// writing, and afterwards reads the file's revision history to find a write of another device
// that its own write replaced; such writes come back to the engine as conflict copies.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/tolvara_http.h"
#include "sync/sync_backend.h"
#include "util/logger.h"
#include "util/timestamp.h"

namespace tolvara {

inline constexpr std::string_view kGoogleDriveApi = "https://www.googleapis.com";

class GoogleDriveSyncBackend : public SyncBackend {
 public:
  // Answers an access token; `forceRefresh` after Drive refused the one it had.
  using TokenFunction = std::function<std::string(bool forceRefresh)>;

  GoogleDriveSyncBackend(TolvaraHttp http, TokenFunction token,
                         std::string apiBase = std::string(kGoogleDriveApi),
                         Logger log = Logger("sync.gdrive"));

  bool atomicWrites() const override { return false; }
  // Every device reads the store itself.
  std::chrono::milliseconds deliveryDelay() const override { return {}; }
  void check() override;
  std::optional<SyncBlob> read() override;
  SyncVersionLook lookVersion() override;
  std::optional<std::string> write(std::span<const std::uint8_t> bytes,
                                   const std::optional<std::string>& expectedVersion) override;
  std::vector<SyncSideCopy> conflictCopies() override { return collectConflictCopies(); }
  // Downloads each copy only in its turn; one listed or found larger than a sync file can be
  // is left unread.
  void eachConflictCopy(const std::function<void(SyncSideCopy&)>& take) override;
  // Trashes a duplicate only while its version is the one it was read at.
  void removeConflictCopy(const SyncSideCopy& copy) override;

  struct Entry {
    std::string id;
    std::optional<std::string> version{};
    std::optional<std::string> headRevisionId{};
    std::optional<std::int64_t> size{};
    std::optional<Timestamp> createdTime{};

    // id + ":" + version; nothing without a version.
    [[nodiscard]] std::optional<std::string> tag() const;
  };

 private:
  TolvaraResponse send(const std::string& action,
                       const std::function<TolvaraResponse(const HttpHeaders&)>& request);
  TolvaraResponse get(const std::string& action, const std::string& path,
                      const QueryParameters& query, bool noCache = false);
  TolvaraResponse patchJson(const std::string& action, const std::string& path,
                            const QueryParameters& query, const Json& body);
  [[nodiscard]] SyncBackendException error(const std::string& action,
                                           const TolvaraResponse& answer) const;
  std::vector<Entry> query(const std::string& action, const std::string& q,
                           const std::string& fields);
  std::vector<Entry> syncFiles();
  std::string parent();
  std::optional<std::string> download(const std::string& action, const std::string& id);
  // A duplicate's bytes, cut off at the bound; nothing when it is gone, empty or `tooLarge`.
  std::optional<std::string> downloadCopy(const std::string& id, bool& tooLarge);
  void checkRevisions(const std::string& id, const std::string& oldHead,
                      const std::string& newHead);
  std::optional<std::string> revisionContent(const std::string& id, const std::string& revision);
  [[nodiscard]] std::string url(const std::string& path, const QueryParameters& query) const;

  TolvaraHttp http_;
  TokenFunction token_;
  std::string apiBase_;
  Logger log_;
  std::optional<std::string> folderId_;
  std::vector<SyncSideCopy> foreignWrites_;
};

}  // namespace tolvara

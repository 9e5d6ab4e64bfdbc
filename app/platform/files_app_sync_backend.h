// Sync through the cloud folder of another app, the kind mobile devices offer. We hold only the
// access grant the file picker saved; the device's native handler does the file work over the
// channel.
#pragma once

#include <QString>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sync/sync_backend.h"
#include "util/enum_names.h"
#include "util/logger.h"

namespace tolvara {

// The kind of pick the sync settings start.
enum class PickMode { folder };

template <>
struct EnumTraits<PickMode> {
  static constexpr std::array<std::string_view, 1> names{"folder"};
};

// "PickMode.<name>".
std::string toString(PickMode mode);

class FilesAppSyncBackend : public SyncBackend {
 public:
  static constexpr const char* kChannel = "tolvara/syncfolder";

  // `fileMode`: the grant points at the sync file itself rather than at a folder.
  FilesAppSyncBackend(std::string bookmark, std::string label, bool fileMode,
                      Logger log = Logger("sync.filesapp"));

  // From the sync settings' "bookmark", "folder" and "target" values; nothing without a grant.
  // The label falls back to the provider's name.
  static std::unique_ptr<FilesAppSyncBackend> fromSettings(
      const std::optional<std::string>& bookmark, const std::optional<std::string>& folder,
      const std::optional<std::string>& target, const std::string& providerName);

  bool atomicWrites() const override { return false; }
  void check() override;
  std::optional<SyncBlob> read() override;
  std::optional<std::string> write(std::span<const std::uint8_t> bytes,
                                   const std::optional<std::string>& expectedVersion) override;
  std::vector<SyncSideCopy> conflictCopies() override { return collectConflictCopies(); }
  // Reads each copy only in its turn; one larger than a sync file can be is let go of unused,
  // and unread when the handler gives its size (in the list, or in place of its bytes).
  void eachConflictCopy(const std::function<void(SyncSideCopy&)>& take) override;
  // Deletes a copy only while it holds what was read of it.
  void removeConflictCopy(const SyncSideCopy& copy) override;

  const std::string& bookmark() const { return bookmark_; }
  const std::string& label() const { return label_; }
  bool fileMode() const { return fileMode_; }

 private:
  QVariant call(const QString& method, const QVariantMap& own) const;
  // The "bytes" and "version" of a read answer; nothing without bytes. A conflict copy is asked
  // for with the most a sync file can be, and `tooLarge` says whether its bytes, or the size
  // the handler answered in their place, are more.
  std::optional<std::pair<QByteArray, QVariant>> readNamed(const std::string& name,
                                                           bool asConflictCopy,
                                                           bool* tooLarge = nullptr) const;

  std::string bookmark_;
  std::string label_;
  bool fileMode_;
  std::string fileName_;
  Logger log_;
};

}  // namespace tolvara

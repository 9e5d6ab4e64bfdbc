// Carrying this device's setup to another device in one passphrase-protected file: what a
// backup holds, building and opening it, the import preview and applying an import, and the
// moved accounts a Move leaves switched off here.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backup/backup_import.h"
#include "backup/backup_payload.h"
#include "state/app_settings.h"
#include "state/portable_settings.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

class AccountRepository;
class AdapterRegistry;
class AppServices;
class PostRepository;
class SecretStore;

// What the user chose to put into a backup.
struct ExportOptions {
  BackupMode mode = BackupMode::copy;
  bool includeAccounts = true;
  bool includeMediaHosts = true;
  bool includeSettings = true;
  bool includePending = true;   // drafts and scheduled posts
  bool includeHistory = false;  // every other post

  // False when every part is left out.
  [[nodiscard]] bool includesAnything() const;
  bool operator==(const ExportOptions&) const = default;
};

// The device every backup of this installation names as its source.
[[nodiscard]] BackupDevice thisBackupDevice();

// The suggested file name, dated in the time zone of `localNow` (pass the local time), e.g.
// "tolvara-linux-2025-03-07.tolvarabackup".
[[nodiscard]] std::string backupFileName(const QDateTime& localNow);

// The portable entries of the settings file, in its order; what the file leaves out (defaults,
// empty values) stays out.
[[nodiscard]] Json exportableSettings(const AppSettings& settings);

// ---- Building and opening (blocking: call on a worker) ------------------------------------

enum class DeviceBackupStep { collecting, encrypting };

// The payload of a backup of this device with the chosen parts. Holds secrets in clear.
[[nodiscard]] Json collectDeviceBackup(const ExportOptions& options, const AppSettings& settings,
                                       AccountRepository& accounts, PostRepository& posts,
                                       SecretStore& secrets, Timestamp now);

// The sealed file: collects, then encrypts with the passphrase. `onStep` is told each step.
[[nodiscard]] std::vector<std::uint8_t> buildDeviceBackupNow(
    const ExportOptions& options, const AppSettings& settings, AccountRepository& accounts,
    PostRepository& posts, SecretStore& secrets, const std::string& passphrase, Timestamp now,
    const std::function<void(DeviceBackupStep)>& onStep = {});

// Decrypts and reads a backup file. Throws BackupException with a sentence for the user: a
// wrong passphrase or damaged file, a file that is no backup, one made by a newer version.
[[nodiscard]] BackupPayload openDeviceBackupNow(const std::vector<std::uint8_t>& bytes,
                                                const std::string& passphrase);

// ---- Building and opening for the screens (answered on the UI thread) ----------------------

// What failed, as the sentence to show: "Could not export: ", "Could not import: " and the like
// followed by the reason, or a backup file's own sentence.
struct TransferError {
  QString message;
};

using BackupBuilt = std::function<void(std::optional<std::vector<std::uint8_t>> bytes,
                                       std::optional<TransferError>)>;

// Builds the backup of the workspace's current settings on a worker; `onStep` and `done` run
// on the UI thread, nothing after `context` is gone.
void buildDeviceBackup(AppServices& services, const ExportOptions& options,
                       const std::string& passphrase, QObject* context, BackupBuilt done,
                       std::function<void(DeviceBackupStep)> onStep = {});

using BackupOpened =
    std::function<void(std::optional<BackupPayload> payload, std::optional<TransferError>)>;

// Opens the file on a worker with each passphrase the user may have meant (the shown text,
// then what was typed before the field regrouped it), the first that opens winning. A backup
// failure answers with its own sentence; anything else with "Could not open the backup: ".
void openDeviceBackup(std::vector<std::uint8_t> bytes, std::vector<std::string> passphrases,
                      QObject* context, BackupOpened done);

// ---- Import preview ---------------------------------------------------------------------

struct DeviceImportPreview {
  std::vector<ImportCandidate> accounts{};  // backup order, each with this device's match
  int mediaHostCount = 0;                   // hosts this device can use
  MediaHostChanges mediaHostChanges{};      // what taking them over does to this device's
  bool hasSettings = false;
  int postCount = 0;
  int skipped = 0;  // damaged entries left out
  BackupMode mode = BackupMode::copy;
  std::optional<std::string> fromDevice{};  // the source device's label or platform
  std::optional<Timestamp> exportedAt{};
};

// The preview of a backup against this device's accounts and media hosts.
[[nodiscard]] DeviceImportPreview makeDeviceImportPreview(
    const BackupPayload& payload, const std::vector<ConnectedAccount>& existing,
    const AdapterRegistry& registry, const Json& currentMediaHosts);

using PreviewReady =
    std::function<void(std::optional<DeviceImportPreview>, std::optional<TransferError>)>;

// The preview against the workspace, read on a worker.
void previewDeviceImport(AppServices& services, BackupPayload payload, QObject* context,
                         PreviewReady done);

// ---- Import -----------------------------------------------------------------------------

// What the user picked in the preview.
struct DeviceImportChoices {
  std::set<std::string> selectedAccountIds{};            // backup account ids
  std::map<std::string, ImportChoice> accountChoices{};  // default choice when absent
  bool includeMediaHosts = true;
  bool includeSettings = true;
  bool includePosts = true;

  // Every account selected with its default choice, every part included.
  [[nodiscard]] static DeviceImportChoices everything(const DeviceImportPreview& preview);
};

struct DeviceImportResult {
  ImportReport report{};
  int mediaHostsTaken = 0;
  bool settingsTaken = false;
  int scheduledAsDrafts = 0;  // posts that were scheduled there and arrive here as drafts
  BackupMode mode = BackupMode::copy;
  bool operator==(const DeviceImportResult&) const = default;
};

// The sentences that tell the user what an import did ("Imported 2 accounts and settings.",
// the scheduled-posts note, the import's warnings, and the Move follow-up).
[[nodiscard]] std::vector<std::string> deviceImportSentences(const DeviceImportResult& result);

using ImportDone =
    std::function<void(std::optional<DeviceImportResult>, std::optional<TransferError>)>;

// Takes the chosen parts of the backup into the workspace: accounts with their keys, posts,
// media hosts and settings, then saves the settings. The new is written before anything old is
// let go, and a failure at any step puts the earlier accounts, keys, posts, media hosts and
// settings back, so the old setup keeps working.
void importDeviceBackup(AppServices& services, BackupPayload payload, DeviceImportChoices choices,
                        QObject* context, ImportDone done);

// ---- Moving ------------------------------------------------------------------------------

using MoveDone = std::function<void(std::optional<int> count, std::optional<TransferError>)>;

// After a Move backup with accounts was saved: every stored account is listed as moved (with
// the time) and every enabled one switched off, so nothing posts from both devices. `done`
// gets the number switched off.
void markAccountsMoved(AppServices& services, QObject* context, MoveDone done);

enum class MoveFinish { removeHere, useHereAgain };

// Ends the move: removes the moved accounts that still exist with their keys, or switches them
// on again; then the moved list is cleared. `done` gets the number of accounts handled.
void finishMove(AppServices& services, MoveFinish how, QObject* context, MoveDone done);

}  // namespace tolvara

#include "state/device_transfer.h"

#include <stdexcept>

namespace tolvara {

bool ExportOptions::includesAnything() const {
  return includeAccounts || includeMediaHosts || includeSettings || includePending ||
         includeHistory;
}

BackupDevice thisBackupDevice() {
  throw std::logic_error("not yet");
}
std::string backupFileName(const QDateTime&) {
  throw std::logic_error("not yet");
}
Json exportableSettings(const AppSettings&) {
  throw std::logic_error("not yet");
}
Json collectDeviceBackup(const ExportOptions&, const AppSettings&, AccountRepository&,
                         PostRepository&, SecretStore&, Timestamp) {
  throw std::logic_error("not yet");
}
std::vector<std::uint8_t> buildDeviceBackupNow(const ExportOptions&, const AppSettings&,
                                               AccountRepository&, PostRepository&, SecretStore&,
                                               const std::string&, Timestamp,
                                               const std::function<void(DeviceBackupStep)>&) {
  throw std::logic_error("not yet");
}
BackupPayload openDeviceBackupNow(const std::vector<std::uint8_t>&, const std::string&) {
  throw std::logic_error("not yet");
}
void buildDeviceBackup(AppServices&, const ExportOptions&, const std::string&, QObject*,
                       BackupBuilt, std::function<void(DeviceBackupStep)>) {}
void openDeviceBackup(std::vector<std::uint8_t>, std::vector<std::string>, QObject*, BackupOpened) {
}
DeviceImportPreview makeDeviceImportPreview(const BackupPayload&,
                                            const std::vector<ConnectedAccount>&,
                                            const AdapterRegistry&, const Json&) {
  return {};
}
void previewDeviceImport(AppServices&, BackupPayload, QObject*, PreviewReady) {}
DeviceImportChoices DeviceImportChoices::everything(const DeviceImportPreview&) {
  return {};
}
std::vector<std::string> deviceImportSentences(const DeviceImportResult&) {
  return {};
}
void importDeviceBackup(AppServices&, BackupPayload, DeviceImportChoices, QObject*, ImportDone) {}
void markAccountsMoved(AppServices&, QObject*, MoveDone) {}
void finishMove(AppServices&, MoveFinish, QObject*, MoveDone) {}

}  // namespace tolvara

// The dialogs of moving to another device: the export sheet that seals a device backup, the
// passphrase question that opens one, and the import preview where the user picks what comes in.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backup/backup_payload.h"
#include "state/device_transfer.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;

// What these dialogs reach outside the workspace; tests replace these.
struct DeviceBackupHooks {
  // Asks for a file to open; default the file dialog.
  std::function<std::optional<QString>(QWidget* context, const QString& title,
                                       const QStringList& extensions)>
      chooseFile;
  // Offers bytes to save under a name; true when saved. Default the save dialog.
  std::function<bool(QWidget* context, const QString& suggestedName, const QByteArray& bytes)>
      saveFile;
};

// Offers bytes through the save dialog; true when the user saved them.
bool saveWithDialog(QWidget* context, const QString& suggestedName, const QByteArray& bytes);

class ExportBackupDialog : public QDialog {
  Q_OBJECT
 public:
  ExportBackupDialog(AppServices& services, DeviceBackupHooks hooks, QWidget* parent = nullptr);

  bool ready() const;
  bool busy() const { return busy_; }
  QString generatedPassphrase() const { return generated_; }
  // Also while the backup is encrypted (its key derived): the file is then not offered.
  void reject() override;
  // Networks (sorted by name) whose sign-in cannot be carried over in a backup.
  const std::vector<QString>& singleDeviceNetworks() const { return singleDevice_; }
  void save();

 Q_SIGNALS:
  // After the backup was saved; the toast's text.
  void saved(const QString& message);

 private:
  void rebuild();
  AppServices& services_;
  DeviceBackupHooks hooks_;
  ExportOptions options_;
  bool own_ = false;
  bool confirmed_ = false;
  bool busy_ = false;
  bool sealing_ = false;  // the backup is being encrypted
  int attempt_ = 0;       // the save whose backup is awaited
  bool hidden_ = true;
  QString generated_;
  QString ownText_;
  std::vector<QString> singleDevice_;
  QVBoxLayout* content_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
};

class BackupPassphraseDialog : public QDialog {
  Q_OBJECT
 public:
  BackupPassphraseDialog(std::vector<std::uint8_t> bytes, QWidget* parent = nullptr);
  void unlock();
  bool busy() const { return busy_; }
  QString error() const;
  // The opened backup once it was opened (the dialog is then accepted).
  const std::optional<BackupPayload>& payload() const { return payload_; }
  // Also while a key is derived: what that derivation finds is then dropped.
  void reject() override;

 private:
  void refresh();
  std::vector<std::uint8_t> bytes_;
  std::optional<BackupPayload> payload_;
  bool busy_ = false;
  int attempt_ = 0;  // the unlock whose answer is awaited
  QLineEdit* field_;
  QLabel* error_;
  QWidget* progress_;
  QPushButton* cancel_;
  QPushButton* openButton_;
};

class ImportPreviewDialog : public QDialog {
  Q_OBJECT
 public:
  ImportPreviewDialog(AppServices& services, BackupPayload payload, QWidget* parent = nullptr);
  bool busy() const { return busy_; }
  const std::optional<DeviceImportPreview>& preview() const { return preview_; }
  void import();

 Q_SIGNALS:
  void previewReady();
  // The import finished; the lines of the "Imported" dialog.
  void imported(const QStringList& lines);

 private:
  void rebuild();
  AppServices& services_;
  BackupPayload payload_;
  std::optional<DeviceImportPreview> preview_;
  DeviceImportChoices choices_;
  bool busy_ = false;
  QVBoxLayout* content_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* import_ = nullptr;
};

// The whole import flow: pick the file, check it, ask the passphrase, preview, import.
// `ended` runs once when the flow is over, however it ends (imported, refused or given up).
void importDeviceBackupFlow(QWidget* context, AppServices& services, DeviceBackupHooks hooks,
                            std::function<void()> ended = {});

}  // namespace tolvara

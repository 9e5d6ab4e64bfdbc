// The dialog that sets sync up: where the file lives, the storage's details, the passphrase,
// and joining a file other devices already use. Everything it changes is stored state:
// the sync settings, the two keychain entries and, after a join, "sync-state.json".
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "storage/secret_store.h"
#include "sync/sync_providers.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;

// What the dialog reaches outside the workspace; tests replace these.
struct SyncSetupHooks {
  // Asks for a folder; default the folder dialog.
  std::function<std::optional<QString>(QWidget* context, const QString& title)> chooseFolder;
  // Opens a guide sheet by name and asset; default the guide sheet.
  std::function<void(QWidget* context, const QString& name, const QString& asset)> openGuide;
};

// The suffix every Google OAuth client id ends in.
inline constexpr const char* kGoogleClientIdSuffix = ".apps.googleusercontent.com";

// A provider's label inside a sentence ("Sync with …", "Syncing with …"): the catch-all rows
// ("Any WebDAV server") read as the user's own storage ("your WebDAV server").
QString syncProviderInSentence(const SyncProvider& provider);

class SyncSetupDialog : public QDialog {
  Q_OBJECT
 public:
  // `preset`: the storage kind to start with (the first-start offer passes the one chosen there).
  SyncSetupDialog(AppServices& services, SyncSetupHooks hooks = {},
                  std::optional<SyncBackendKind> preset = std::nullopt, QWidget* parent = nullptr);
  ~SyncSetupDialog() override;

  const SyncProvider* provider() const { return provider_; }
  std::optional<SyncBackendKind> preset() const { return preset_; }
  bool busy() const { return busy_; }
  QString error() const { return error_; }
  QString progress() const { return progress_; }
  QString folder() const { return folder_; }
  // Whether Google tokens from an earlier set-up are held for the Client ID now typed.
  bool holdsGoogleSignIn() const;

  void pick(const SyncProvider* provider);
  // The first rule the form breaks, or nothing.
  [[nodiscard]] std::optional<QString> validate() const;
  // "Turn on sync".
  void turnOn();

 private:
  struct Attempt;
  void rebuild();
  void buildList(QVBoxLayout* column);
  void buildForm(QVBoxLayout* column);
  void addField(QVBoxLayout* column, const std::string& key, const QString& label,
                const QString& help = {}, bool optional = false, bool hidden = false);
  QLineEdit* field(const std::string& key);
  QString text(const std::string& key) const;
  void back();
  void loadStored();
  void setBusy(bool busy, const QString& progress = {});
  void fail(std::exception_ptr error);
  void failWith(const QString& text);
  void chooseFolder();
  void signIn(std::shared_ptr<Attempt> attempt);
  void reach(std::shared_ptr<Attempt> attempt);
  void unlock(std::shared_ptr<Attempt> attempt);
  void plan(std::shared_ptr<Attempt> attempt);
  void showJoin(std::shared_ptr<Attempt> attempt);
  void store(std::shared_ptr<Attempt> attempt);
  void finish(std::shared_ptr<Attempt> attempt);
  void disposePlanner(const std::shared_ptr<Attempt>& attempt);

  AppServices& services_;
  SyncSetupHooks hooks_;
  std::optional<SyncBackendKind> preset_;
  const SyncProvider* provider_ = nullptr;
  std::map<std::string, QString> texts_;
  std::map<std::string, QPointer<QLineEdit>> fields_;
  QString passphrase_;
  QString passphraseTyped_;
  bool hidden_ = true;
  bool confirmed_ = false;
  // Opened by the first-start offer to join a sync that exists: the passphrase is the one the
  // other devices use, so nothing offers to make or write down a new one.
  bool joining_ = false;
  bool busy_ = false;
  QString error_;
  QString progress_;
  QString folder_;
  std::optional<SecretMap> keptTokens_;
  QString keptTokensClientId_;
  bool editing_ = false;
  QPointer<QLineEdit> passphraseField_;
  QVBoxLayout* content_ = nullptr;
  QLabel* title_ = nullptr;
  QPushButton* backButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* turnOnButton_ = nullptr;
  std::shared_ptr<Attempt> attempt_;
};

}  // namespace tolvara

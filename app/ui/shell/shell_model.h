// What the shell shows of the workspace (demo flag, connected accounts, badge counts, the
// keychain's trouble) and the intents it sends back, as one value with a change signal. The
// services adaptor fills it from AppServices; tests set it directly.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace tolvara {

struct ShellState {
  bool demo = false;
  bool accountsLoaded = false;
  int connectedAccounts = 0;
  int automaticAccounts = 0;  // sign-in tier other than hand-off
  int handoffAccounts = 0;
  QStringList accountPlatforms;  // distinct network ids, in account order
  int scheduledPosts = 0;        // the queue's badge
  int needsAttentionPosts = 0;   // the activity's badge
  std::optional<QString> keychainUnavailableReason;
  bool operator==(const ShellState&) const = default;
};

class ShellModel : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  const ShellState& state() const { return state_; }
  void setState(const ShellState& state);

  // Intents; the services adaptor carries them out.
  virtual void checkKeychainAgain() {}

 Q_SIGNALS:
  void changed();
  void leaveDemoRequested();

 private:
  ShellState state_;
};

class AppServices;

// Keeps a ShellModel in step with the notifiers of one AppServices.
class ServicesShellModel : public ShellModel {
  Q_OBJECT
 public:
  explicit ServicesShellModel(AppServices& services, QObject* parent = nullptr);
  void checkKeychainAgain() override;

 private:
  void refresh();
  AppServices& services_;
};

}  // namespace tolvara

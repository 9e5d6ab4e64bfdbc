// One-time first-run prompts (join an existing sync, allow notifications; the update-check
// question is in update_prompts.h), the code enabling notifications, the "While you were away"
// recap of outcomes that arrived with no window open, and the dialog where the final browser
// sign-in URL is pasted. A prompt stores its timestamp before appearing so it never repeats.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "state/app_settings.h"
#include "state/publish_result_notices.h"
#include "ui/sheets/prompt_sheet.h"
#include "util/clock.h"

class QPlainTextEdit;
class QPushButton;

class QScrollArea;

namespace tolvara {

class AppServices;
class NotificationAccessNotifier;

enum class SyncOfferChoice { googleDrive, folder, webdav, s3, transferFile, newUser };

// The sync back-end a choice sets up ("googleDrive", "folder", "webdav", "s3"); none for a
// transfer file and for a new user.
std::optional<QString> syncOfferStorage(SyncOfferChoice choice);

// What the questions read and change. `forServices` fills it from a workspace; tests fill it
// with fakes.
struct FirstStartEnv {
  std::function<bool()> demo;
  std::function<AppSettings()> settings;
  std::function<void(std::function<AppSettings(const AppSettings&)>)> updateSettings;
  // Calls back once the connected accounts are known, with whether there are any.
  std::function<void(std::function<void(bool any)>)> whenAccountsKnown;
  // Reads the unseen results and, when there are any, empties the store; newest last.
  std::function<void(std::function<void(std::vector<UnseenResult>)>)> takeUnseenResults;
  Clock notificationClock;
  Clock wallClock;
  NotificationAccessNotifier* access = nullptr;
  // False when the desktop has no notification settings that could be opened.
  std::function<bool()> openSystemNotificationSettings;
  // The follow-ups of the sync offer, shown over `context`: the set-up of a back-end kind, the
  // transfer-file import. Each calls `ended` once, when its flow is over (joined, imported or
  // given up), so that no later question opens over it. Without both, the offer is not made.
  std::function<void(QWidget* context, const QString& backendKind, std::function<void()> ended)>
      openSyncSetup;
  std::function<void(QWidget* context, std::function<void()> ended)> importDeviceBackup;
  // Goes to a location of the router.
  std::function<void(const QString& location)> go;
  // Whether this copy looks for updates itself, and storing the answer about update checks
  // (which plans or stops the automatic checks).
  std::function<bool()> updateChecksApply;
  std::function<void(UpdateCheckMode mode)> setUpdateCheckMode;

  static std::shared_ptr<FirstStartEnv> forServices(AppServices& services,
                                                    std::function<void(const QString&)> go);
};
using FirstStartEnvPtr = std::shared_ptr<FirstStartEnv>;

// The offer to join a sync: five choices, a note and "No, I'm new to TOLVARA".
class SyncOffer : public PromptSheet {
  Q_OBJECT
 public:
  explicit SyncOffer(QWidget* context);
  // The choice made; none when dismissed.
  std::optional<SyncOfferChoice> choice() const { return choice_; }
  void choose(SyncOfferChoice choice);

 private:
  std::optional<SyncOfferChoice> choice_;
};

class NotificationExplanation : public PromptSheet {
  Q_OBJECT
 public:
  explicit NotificationExplanation(QWidget* context);
};

class UnseenResultsDialog : public PromptSheet {
  Q_OBJECT
 public:
  // `entries` oldest first (as stored); shown newest first.
  UnseenResultsDialog(QWidget* context, const std::vector<UnseenResult>& entries);

 protected:
  // As tall as every result at this width, up to the window; then the list scrolls.
  int preferredHeight(int width, int available) const override;

 private:
  QScrollArea* list_ = nullptr;
  QWidget* entries_ = nullptr;
};

class PasteCodeDialog : public PromptSheet {
  Q_OBJECT
 public:
  // `unopenedAddress`: the sign-in address when no browser opened it, shown to be copied.
  PasteCodeDialog(QWidget* context, const QString& redirectPrefix,
                  const std::optional<QString>& unopenedAddress = std::nullopt);
  QString answer() const;
  QPlainTextEdit* field() const { return field_; }
  QPushButton* continueButton() const { return continue_; }
  // Puts the clipboard's plain text, trimmed, into the field when there is any.
  void pasteFromClipboard();

 private:
  QPlainTextEdit* field_;
  QPushButton* continue_;
};

// Each completes through `done` (called once, also when nothing was asked).
void offerSyncOnFirstStart(QWidget* context, FirstStartEnvPtr env, std::function<void()> done);
void openSyncOfferChoice(QWidget* context, const FirstStartEnvPtr& env, SyncOfferChoice choice,
                         std::function<void()> ended = {});
void askAboutNotificationsOnFirstLaunch(QWidget* context, FirstStartEnvPtr env,
                                        std::function<void()> done);
void turnOnNotifications(QWidget* context, const FirstStartEnvPtr& env);
void closeNotificationsBanner(const FirstStartEnvPtr& env);
void showUnseenResultsIfAny(QWidget* context, FirstStartEnvPtr env, std::function<void()> done);
// The whole series after the shell's first frame: sync, notifications, update checks, unseen
// results.
void runFirstStartQuestions(QWidget* context, FirstStartEnvPtr env,
                            std::function<void()> done = {});

// Blocks; returns the pasted URL without surrounding spaces, or nothing if dismissed.
std::optional<QString> showPasteCodeDialog(
    QWidget* context, const QString& redirectPrefix,
    const std::optional<QString>& unopenedAddress = std::nullopt);

}  // namespace tolvara

// The page at "/compose": the write column (target picker, editor card, thread parts), the
// previews beside it on wide windows or behind a Write/Preview switch on narrow ones, and the
// action bar. It owns the save, schedule and post flows; the post itself lives in the composer.
#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/composer/post_actions.h"
#include "ui/compose/composer_sheet_hooks.h"
#include "ui/compose/media_tray.h"
#include "ui/compose/schedule_sheet.h"

class QButtonGroup;
class QPushButton;
class QStackedWidget;
class QLabel;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class ComposerActionBar;
class EditorCard;
class PageBody;
class TargetPicker;
class ThreadPartEditors;

// What the page reaches outside itself; tests replace any of these.
struct ComposeScreenHooks {
  MediaFilePicker pickMedia;
  std::function<void(PostActions::Done)> saveDraft;  // default: the composer's PostActions
  std::function<void(PostActions::Done)> schedule;
  // Shows the schedule sheet; default: the sheet itself.
  std::function<ScheduleChoice(QWidget*, const ScheduleSheetSetup&)> askSchedule;
  std::function<bool(QWidget*, const QString& title, const QString& message,
                     const QString& confirm)>
      confirm;
  // Starts publishing the post now; default: the composer's PostActions.
  std::function<void(std::function<void(std::exception_ptr)> done)> publishNow;
  // Opens the progress sheet over the page once a run has started.
  std::function<void(QWidget* parent)> showPublishProgress;
  std::function<void(const QString& location)> go;
  // Asks about sign-ins that would fail before a scheduled post goes out; unset: nothing to ask.
  std::function<bool(QWidget* parent)> confirmSignInRisks;
  // The sheets opened from the editor, the targets and the publishing order link.
  ComposerSheetHooks sheets;
};

class ComposeScreen : public QWidget {
  Q_OBJECT
 public:
  ComposeScreen(AppServices& services, std::optional<QString> postId, ComposeScreenHooks hooks = {},
                QWidget* parent = nullptr);

  bool busy() const { return busy_; }
  EditorCard* editor() const { return editor_; }
  ComposerActionBar* actionBar() const { return actionBar_; }
  TargetPicker* targetPicker() const { return picker_; }
  bool wide() const { return wide_; }
  int previewPanelWidth() const;
  static int previewPanelWidthFor(int windowWidth);

  void saveDraft();
  void schedule();
  void post();
  void showProblems();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void arrange();
  void refreshHeading();
  void refreshPreviews();
  void setBusy(bool busy);
  void takeEditCommand();
  ScheduleSheetSetup scheduleSetup();
  void go(const QString& location);

  AppServices& services_;
  std::optional<QString> routePostId_;
  std::optional<QString> pendingPostId_;
  ComposeScreenHooks hooks_;
  bool busy_ = false;
  bool wide_ = true;
  bool showingPreview_ = false;
  PageBody* body_;
  QWidget* heading_;
  QLabel* headingTitle_;
  QPushButton* discard_;
  TargetPicker* picker_;
  EditorCard* editor_;
  ThreadPartEditors* parts_;
  QWidget* starters_;
  QPushButton* orderLink_;
  QWidget* writeSide_;
  QWidget* previewPanel_;
  class QScrollArea* previewScroll_;
  QVBoxLayout* previewList_;
  std::vector<std::string> previewIds_;
  std::vector<QWidget*> previewCards_;
  QWidget* segments_;
  QPushButton* writeSegment_;
  QPushButton* previewSegment_;
  QStackedWidget* narrowStack_;
  ComposerActionBar* actionBar_;
};

}  // namespace tolvara

// The page at "/compose": the write column (target picker, editor card, thread parts), the
// previews beside it on wide windows or behind a Write/Preview switch on narrow ones, and the
// action bar. It owns the save, schedule and post flows; the post itself lives in the composer.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/composer/post_actions.h"
#include "state/sign_in_risks.h"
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
class AppBackdrop;
class ComposerActionBar;
class ComposerSignInRisksNotifier;
class ComposerSignInWarning;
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
  // Switches the window into the demo workspace (the empty target picker offers it).
  std::function<void()> exploreDemo;
  // Asks about sign-ins that would fail before a scheduled post goes out; default: the
  // confirmation over the composer's risks.
  std::function<bool(QWidget* parent, const std::vector<SignInRisk>& risks)> confirmSignInRisks;
  // The one-time notification line in the schedule and progress sheets (the shell gives the line
  // of this workspace); none: no line.
  std::function<QWidget*(QWidget* parent)> notificationHint;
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
  class PreviewPane* previewPane() const {
    return previewPane_;
  }
  // The strip above the action bar that warns of sign-ins ending before a scheduled post.
  ComposerSignInWarning* signInWarning() const { return signInWarning_; }
  // Any width: the page picks its layout from the window's width, so it never holds the
  // window wider than the narrowest layout needs.
  QSize minimumSizeHint() const override;
  int previewPanelWidth() const;
  static int previewPanelWidthFor(int windowWidth);

  void saveDraft();
  void schedule();
  void post();
  // Puts the focus in the emptied composer's text, where the next post starts.
  void focusForTheNextPost();
  void showProblems();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void arrange();
  // Shows the plain or the article editor for the post as it stands, making the article editor
  // the first time it is needed.
  void showEditorsFor(const ComposerState& state);
  void refreshHeading();
  // Colours from the theme in force, made legible over a background picture where the page
  // shows it through.
  void applyColours();
  void followBackdrop();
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
  QLabel* eyebrow_;
  QLabel* headingTitle_;
  std::vector<QPushButton*> starterButtons_;
  QPointer<AppBackdrop> backdrop_;
  bool overBackdrop_ = false;
  ComposerSignInRisksNotifier* risks_;
  ComposerSignInWarning* signInWarning_;
  QWidget* bottom_;
  QPushButton* discard_;
  TargetPicker* picker_;
  EditorCard* editor_;
  ThreadPartEditors* parts_;
  QWidget* article_ = nullptr;  // the article editor, while the post is an article
  QWidget* starters_;
  QPushButton* orderLink_;
  QWidget* writeSide_;
  QWidget* previewPanel_;
  class PreviewPane* previewPane_;
  QWidget* segments_;
  QPushButton* writeSegment_;
  QPushButton* previewSegment_;
  QStackedWidget* narrowStack_;
  ComposerActionBar* actionBar_;
};

}  // namespace tolvara

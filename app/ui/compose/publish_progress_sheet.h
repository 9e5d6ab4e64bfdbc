// The sheet that follows an interactive publish run: a figure, a title and a sentence for the
// run's stage, the run's surface line, the overall progress, one row per network and the actions
// that fit (cancel; retry, close). It reads the run notifiers and acts through them and the post
// actions only; it keeps no state of its own and is rebuilt whenever they change.
#pragma once

#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/post_target.h"
#include "publish/publish_run_plan.h"
#include "state/providers.h"
#include "theme/icons.h"
#include "util/clock.h"
#include "widgets/target_status_look.h"
#include "widgets/tone.h"

class QVBoxLayout;

namespace tolvara {

class AppServices;

// Counts over the run's rows; "posted" is published plus handed off.
struct PublishSheetCounts {
  std::int64_t published = 0;
  std::int64_t handedOff = 0;
  std::int64_t failed = 0;
  std::int64_t cancelled = 0;
  std::int64_t awaiting = 0;
  // Not posted this time, but pending again: the scheduler tries again after a pause.
  std::int64_t retrying = 0;
  [[nodiscard]] std::int64_t posted() const { return published + handedOff; }
};
[[nodiscard]] PublishSheetCounts publishSheetCounts(const PublishRun& run);

struct PublishSheetWording {
  QString title;
  QString sentence;
  bool operator==(const PublishSheetWording&) const = default;
};
// `total` is the snapshot's target count when it has one, else the number of rows.
[[nodiscard]] PublishSheetWording publishSheetWording(const PublishRun& run, std::int64_t total);

// The shared look of a target's state, with the sheet's own icon while it is being posted.
using TargetRowLook = TargetStatusLook;
[[nodiscard]] TargetRowLook targetRowLook(TargetStatus status);

// What a row shows: the snapshot's outcome when there is one (a failure whose stored target is
// pending again with an error is a planned retry and shows queued), else a target the snapshot
// has at a stage is being posted, else the run's own row.
[[nodiscard]] TargetStatus displayedTargetStatus(const std::optional<TargetOutcome>& outcome,
                                                 const std::optional<PostTarget>& stored,
                                                 const std::optional<PublishRunRow>& row,
                                                 std::optional<ProgressStage> stage = std::nullopt);

// A target that failed in a way worth trying again: it is pending with the error, and the
// scheduler sends it again after a pause (the post waits in the Queue meanwhile).
[[nodiscard]] bool retryPlanned(const PostTarget& target);
// The look of a planned retry, so that its pill says the same as the sheet's title.
[[nodiscard]] TargetRowLook plannedRetryLook();

// The accounts "Retry" posts to again: the finished post's targets that need a retry.
[[nodiscard]] std::set<std::string> publishRetrySet(const PublishRun& run);

// What the sheet reaches outside itself; tests replace any of these.
struct PublishProgressSheetHooks {
  std::function<bool(const QString& address)> openAddress;  // default: openWebAddress
  std::function<int()> windowHeight;  // default: the height of the sheet's window
  // Runs one target's hand-off (the hand-off sheet); default: the composer's PostActions.
  std::function<void(const std::string& postId, const std::string& accountId,
                     std::function<void(std::exception_ptr)> done)>
      runHandoff;
  // Whether the run is held until the user lets it go on, and letting it go on; default: the
  // run surface.
  std::function<bool(const std::string& postId)> runStopped;
  std::function<void(const std::string& postId)> continueRun;
  // The one-time line offering notifications about this run (the composer passes on the shell's
  // line of this workspace); none: no line. It is made once and kept through every rebuild,
  // since it decides only once.
  std::function<QWidget*(QWidget* parent)> notificationHint;
  // The time the rows' running stages are measured against; default: the services' clock.
  Clock clock;
};

// The accounts "Finish hand-offs" goes through, in the user's publishing order.
[[nodiscard]] std::vector<std::string> handoffsToFinish(
    const Post& post, const std::vector<ConnectedAccount>& accounts,
    const std::vector<std::string>& order);

class PublishProgressSheet : public QWidget {
  Q_OBJECT
 public:
  explicit PublishProgressSheet(AppServices& services, PublishProgressSheetHooks hooks = {},
                                QWidget* parent = nullptr);

  static constexpr int kClearDelayMs = 420;

 Q_SIGNALS:
  // "Done" or "Close" was pressed; the run state is cleared a moment after the sheet closes.
  void closeRequested();
  // The content was built again (its height may have changed).
  void rebuilt();

 private:
  void rebuild();
  void buildNoRun();
  void buildRun(const PublishRun& run);
  QWidget* makeRow(const PublishRun& run, const std::string& accountId,
                   const std::optional<PostProgress>& snapshot);
  QWidget* makeSurfaceLine(const PublishRun& run);
  QWidget* makeActions(const PublishRun& run);
  void retry(const Post& post, const std::set<std::string>& accountIds);
  void cancel(const PublishRun& run);
  void finish();
  void finishHandoffs(const Post& post);
  void runHandoffsFrom(const std::string& postId, std::vector<std::string> accountIds,
                       std::size_t next);
  void continueRun(const std::string& postId);
  QWidget* context();
  [[nodiscard]] Clock clock() const;

  AppServices& services_;
  PublishProgressSheetHooks hooks_;
  QVBoxLayout* layout_ = nullptr;  // the content, which scrolls
  QVBoxLayout* footer_ = nullptr;  // the actions, always in view
  QWidget* hint_ = nullptr;
  bool rebuildQueued_ = false;
  bool handoffsRunning_ = false;
  // What was shown last, so that a change (not a rebuild) animates.
  QString figureShown_;
  std::map<std::string, QString> pillsShown_;
};

// Shows the sheet over `parent` and flags it as open app-wide until it closes. Wide windows get
// a bounded dialog (520 x 760) that ignores clicks outside; narrow ones a bottom sheet.
QDialog* showPublishProgress(QWidget* parent, AppServices& services,
                             PublishProgressSheetHooks hooks = {});

}  // namespace tolvara

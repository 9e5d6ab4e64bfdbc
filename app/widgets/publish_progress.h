// How far a post's publishing run has come, as the activity and post pages and the progress
// sheet show it: the post's figure (posted count, percentage, bar), one line per network, the
// "getting ready" state before the first figure, and the note for runs in the background.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "publish/publish_progress_tracker.h"
#include "util/clock.h"
#include "util/timestamp.h"

class QLabel;
class QTimer;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class PublishJournal;

// What a run is doing now, named for the network ("Sending to Mastodon"), else its headline.
[[nodiscard]] QString publishRunStageText(const PostProgress& progress, Timestamp now);
// "Post progress, 42%".
[[nodiscard]] QString postProgressAnnouncement(const PostProgress& progress);
// Destination still in progress (has a stage, no result) and not blocked on the user.
[[nodiscard]] bool targetIsRunning(const TargetProgress& target);
// Running in a stage whose elapsed time is shown (every running stage but a hand-off).
[[nodiscard]] bool targetShowsRunningTime(const TargetProgress& target);

// A 12-pixel ring (stroke 1.6) that turns while a network is being worked on; still under
// reduced motion.
class ProgressSpinner : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressSpinner(QWidget* parent = nullptr);
  void setSpinning(bool spinning);
  [[nodiscard]] bool spinning() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* turn_;
  int angle_ = 0;
};

// A rounded bar of a fixed height: filled to a fraction, or sweeping while the fraction is
// unknown.
class ProgressBarLine : public QWidget {
  Q_OBJECT
 public:
  ProgressBarLine(int thickness, QWidget* parent = nullptr);
  void setFraction(std::optional<double> fraction);
  [[nodiscard]] std::optional<double> fraction() const { return fraction_; }
  QSize sizeHint() const override { return {120, thickness_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int thickness_;
  std::optional<double> fraction_;
  QTimer* sweep_ = nullptr;
  int phase_ = 45;  // the sweep starts in view
};

// The post's row ("Posted to 1 of 3", "42%") over its 5-high bar.
class PostProgressFigure : public QWidget {
  Q_OBJECT
 public:
  explicit PostProgressFigure(const PostProgress& progress, QWidget* parent = nullptr);
  void setProgress(const PostProgress& progress);

 private:
  QLabel* posted_;
  QLabel* percent_;
  ProgressBarLine* bar_;
};

// "Getting your post ready…" over a sweeping bar: the run has no figure yet.
class PublishGettingReady : public QWidget {
  Q_OBJECT
 public:
  explicit PublishGettingReady(QWidget* parent = nullptr);
};

// One network's line: spinner while running, stage text, percentage, 3-high bar. The text is
// worked out again every second while the stage's time runs.
class TargetProgressLine : public QWidget {
  Q_OBJECT
 public:
  TargetProgressLine(const TargetProgress& target, std::optional<Timestamp> snapshotAt,
                     Clock clock = systemClock, QWidget* parent = nullptr);
  void setTarget(const TargetProgress& target, std::optional<Timestamp> snapshotAt);
  [[nodiscard]] QString stageText() const;
  [[nodiscard]] bool refreshing() const;

 private:
  void refresh();

  TargetProgress target_;
  std::optional<Timestamp> snapshotAt_;
  Clock clock_;
  ProgressSpinner* spinner_;
  QLabel* text_;
  QLabel* percent_;
  ProgressBarLine* bar_;
  QTimer* tick_;
};

// "Posting in the background", while the journal shows this application publishing the post
// in the background. The journal is read on a worker when the note starts and every 30 s.
class BackgroundRunNote : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCheckIntervalMs = 30'000;
  BackgroundRunNote(std::string postId, std::shared_ptr<PublishJournal> journal, Clock clock,
                    QWidget* parent = nullptr);
  void check();
  [[nodiscard]] bool showing() const { return showing_; }

 Q_SIGNALS:
  void checked();

 private:
  std::string postId_;
  std::shared_ptr<PublishJournal> journal_;
  Clock clock_;
  bool showing_ = false;
};

// A post's run as its pages show it: while it is being published its figure under the stage
// text (or the "getting ready" state before any figure), and the background note below.
class PublishRunStatus : public QWidget {
  Q_OBJECT
 public:
  PublishRunStatus(AppServices& services, std::string postId, QWidget* parent = nullptr);
  [[nodiscard]] BackgroundRunNote* backgroundNote() const { return note_; }

 private:
  void rebuild();

  AppServices& services_;
  std::string postId_;
  QVBoxLayout* run_;
  BackgroundRunNote* note_;
};

}  // namespace tolvara

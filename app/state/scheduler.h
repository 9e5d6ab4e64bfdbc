// The timed part of the running application: due scheduled posts every 30 seconds (with the
// sign-in warning pass), retention every hour, recovery of interrupted runs every 5 minutes, and
// the tray tooltip. Every run it performs is announced. UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/post.h"
#include "platform/app_lifecycle.h"
#include "publish/publish_progress_tracker.h"
#include "publish/publish_run_plan.h"
#include "state/publish_result_notices.h"
#include "util/cancellation_signal.h"

namespace tolvara {

class AppServices;
class SignInWarningService;

// The tooltip for the counts: "TOLVARA", "TOLVARA · 3 scheduled", "TOLVARA · 2 scheduled · 1
// need you".
[[nodiscard]] QString trayStatusText(std::size_t scheduled, std::size_t needAttention);

// When a network that holds a copy will put it out, in local time: just the clock time today,
// otherwise "tomorrow" or the day before it.
[[nodiscard]] std::string heldTimeText(Timestamp at, Timestamp now, bool twentyFourHour);

// Shows the notices of a finished run and, for `notifyAndRemember`, keeps an unseen result.
void announcePublishResult(AppServices& services, const Post& post,
                           const std::set<std::string>& changedAccountIds,
                           RunEndDelivery delivery = RunEndDelivery::notifyAndRemember,
                           bool discarded = false);

// What holds a run alive while it goes (the publish run keeper).
struct RunHolds {
  std::function<void(const std::string& postId)> hold{};
  std::function<void(const std::string& postId, const PublishRunPlan&)> planned{};
  std::function<void(const std::string& postId, const PostProgress&)> progress{};
  std::function<void(const std::string& postId)> end{};
};

struct AppSchedulerOptions {
  std::chrono::milliseconds dueInterval{std::chrono::seconds(30)};
  std::chrono::milliseconds retentionInterval{std::chrono::hours(1)};
  std::chrono::milliseconds recoveryInterval{std::chrono::minutes(5)};
  // Default: the desktop tray.
  std::function<void(const QString&)> setTrayStatus{};
  // Whether the window is in front: a run that ends while it is hidden in the tray is also
  // kept as an unseen result. Default the application's own lifecycle state.
  AppLifecycleReader lifecycleState = currentAppLifecycleState;
  // Whether the desktop shows times on a 24-hour clock; default the locale's time format.
  std::function<bool()> systemTwentyFourHour{};
  RunHolds holds{};
  // Completes the hand-offs of an unattended run (the browser extension posts them); answers
  // the post after them through `done`. Absent: hand-offs wait for the user.
  std::function<void(const Post& post, std::shared_ptr<CancellationSignal> cancellation,
                     bool background, std::function<void(Post)> done)>
      completeHandoffs{};
};

class AppScheduler : public QObject {
  Q_OBJECT

 public:
  using Options = AppSchedulerOptions;
  using DueDone = std::function<void(std::vector<Post> ran)>;
  using CountDone = std::function<void(int count)>;

  AppScheduler(AppServices& services, Options options = {}, QObject* parent = nullptr);
  ~AppScheduler() override;

  // Starts the timers and a due run at once, and plans again the reminders of the scheduled
  // posts, whose timers ended with the previous process (idempotent).
  void start();
  void stop();
  [[nodiscard]] bool started() const { return dueTimer_ != nullptr; }
  [[nodiscard]] bool running() const { return running_; }

  // Runs due posts in sequence. Overlapping calls are dropped without an answer, so one post
  // is never picked up by two runs.
  void runDue(bool interactive = false, DueDone done = {});
  void applyRetention(CountDone done = {});
  void recoverInterruptedPublishing(CountDone done = {});
  void updateTrayStatus();
  [[nodiscard]] QString trayStatus() const { return trayStatus_; }

  // The reminder of a post, planned when it is scheduled and cancelled when it is not. The
  // latest call for a post wins: a plan still being worked out when a newer plan or a cancel
  // comes is dropped.
  void planReminders(const Post& post, std::function<void(std::exception_ptr)> done = {});
  void cancelReminders(const Post& post);

  void setHolds(RunHolds holds) { options_.holds = std::move(holds); }
  void setLifecycleReader(AppLifecycleReader read) { options_.lifecycleState = std::move(read); }
  void setHandoffCompletion(decltype(AppSchedulerOptions::completeHandoffs) complete) {
    options_.completeHandoffs = std::move(complete);
  }

 private:
  struct DueRun;
  void nextDue(const std::shared_ptr<DueRun>& run);
  void publishOne(const std::shared_ptr<DueRun>& run, const Post& post);
  void afterRun(const std::shared_ptr<DueRun>& run, const Post& before, const Post& after);
  void failRun(const std::shared_ptr<DueRun>& run, const std::exception_ptr& error);
  [[nodiscard]] bool inForeground() const;
  // The reminder alone; a newer plan or cancel of the post drops it.
  void planReminder(const Post& post, std::function<void(std::exception_ptr)> done);
  void replanStoredReminders();

  AppServices& services_;
  Options options_;
  QTimer* dueTimer_ = nullptr;
  QTimer* retentionTimer_ = nullptr;
  QTimer* recoveryTimer_ = nullptr;
  std::shared_ptr<SignInWarningService> warnings_;  // the pass this scheduler started
  bool running_ = false;
  QString trayStatus_;
  std::map<std::string, std::uint64_t> reminderAsks_;  // per post id: the latest plan or cancel
};

}  // namespace tolvara

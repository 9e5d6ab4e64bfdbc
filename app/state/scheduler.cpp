#include "state/scheduler.h"

#include <algorithm>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include "http/safe_details.h"
#include "platform/app_log.h"
#include "platform/desktop_integration.h"
#include "platform/notification_service.h"
#include "publish/post_run_claims.h"
#include "publish/publish_service.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/automatic_handoff.h"
#include "state/background.h"
#include "state/post_reminders.h"
#include "state/providers.h"
#include "state/renditions/post_renditions.h"

namespace tolvara {

namespace {

Logger schedulerLog() {
  return appLogger("scheduler");
}

QDateTime schedulerLocal(Timestamp at) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch());
  return QDateTime::fromMSecsSinceEpoch(ms.count(), QTimeZone::systemTimeZone());
}

}  // namespace

QString trayStatusText(std::size_t scheduled, std::size_t needAttention) {
  QStringList parts;
  if (scheduled > 0) parts << QStringLiteral("%1 scheduled").arg(scheduled);
  if (needAttention > 0) parts << QStringLiteral("%1 need you").arg(needAttention);
  if (parts.isEmpty()) return QStringLiteral("TOLVARA");
  return QStringLiteral("TOLVARA · ") + parts.join(QStringLiteral(" · "));
}

std::string heldTimeText(Timestamp at, Timestamp now, bool twentyFourHour) {
  const QDateTime when = schedulerLocal(at);
  const QDate today = schedulerLocal(now).date();
  const QLocale c = QLocale::c();
  const QString clock =
      c.toString(when.time(), twentyFourHour ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP"));
  if (when.date() == today) return clock.toStdString();
  if (when.date() == today.addDays(1)) return ("tomorrow " + clock).toStdString();
  return (c.toString(when.date(), QStringLiteral("ddd d MMM")) + QStringLiteral(", ") + clock)
      .toStdString();
}

void announcePublishResult(AppServices& services, const Post& post,
                           const std::set<std::string>& changedAccountIds, RunEndDelivery delivery,
                           bool discarded) {
  if (delivery == RunEndDelivery::none) return;
  auto core = services.core();
  const AppSettings settings = services.settings();
  bool twentyFour = settings.clockFormat == ClockFormat::twentyFourHour;
  if (settings.clockFormat == ClockFormat::system) {
    twentyFour = !QLocale::system()
                      .timeFormat(QLocale::ShortFormat)
                      .contains(QLatin1String("AP"), Qt::CaseInsensitive);
  }
  const Clock clock = services.clock();
  NotificationService* notifications = &services.notifications();
  auto unseen = services.unseenResults();
  runInBackground(
      &services,
      [core, post] {
        // Names per account: the network, with the handle when the post goes to two accounts of
        // one network.
        std::map<std::string, ConnectedAccount> accounts;
        std::map<std::string, int> perPlatform;
        for (const auto& target : post.targets) {
          if (auto account = core->accounts->get(target.accountId)) {
            ++perPlatform[account->platformId];
            accounts.emplace(target.accountId, *account);
          }
        }
        std::map<std::string, NoticeAccount> names;
        for (const auto& [id, account] : accounts) {
          const auto descriptor = core->registry->descriptor(account.platformId);
          if (!descriptor) continue;
          NoticeAccount name{.networkName = descriptor->displayName};
          if (perPlatform[account.platformId] >= 2) {
            name.label = account.handle.value_or(account.displayName);
          }
          names.emplace(id, std::move(name));
        }
        return names;
      },
      [post, changedAccountIds, delivery, discarded, settings, twentyFour, clock, notifications,
       unseen, guard = &services](std::map<std::string, NoticeAccount> names) {
        const auto format = [clock, twentyFour](Timestamp at) {
          return heldTimeText(at, clock(), twentyFour);
        };
        const auto notices = publishResultNotices(post, discarded, format, names,
                                                  settings.notifyOnPublish, changedAccountIds);
        if (notices.empty()) return;
        notifications->showResults(notices);
        if (delivery != RunEndDelivery::notifyAndRemember) return;
        // A run to several networks is remembered by its summary, which names each of them.
        const auto summary = std::find_if(notices.begin(), notices.end(),
                                          [](const ResultNotice& n) { return n.summary; });
        const ResultNotice& kept = summary != notices.end() ? *summary : notices.front();
        const UnseenResult entry{post.id, clock(), kept.title,
                                 kept.summary ? kept.lines : std::vector<std::string>{}};
        runInBackground(
            guard, [unseen, entry] { unseen->add(entry); }, [] {});
      },
      [id = post.id](std::exception_ptr error) {
        schedulerLog().warn("Could not announce the result of " + id + ": " +
                            safeDetails(describeError(error)));
      });
}

// ---- AppScheduler ------------------------------------------------------------------------

struct AppScheduler::DueRun {
  bool interactive = false;
  std::vector<Post> due;
  std::size_t next = 0;
  std::vector<Post> ran;
  DueDone done;
};

AppScheduler::AppScheduler(AppServices& services, Options options, QObject* parent)
    : QObject(parent), services_(services), options_(std::move(options)) {}

AppScheduler::~AppScheduler() {
  stop();
}

bool AppScheduler::inForeground() const {
  // Qt reports a window closed to the tray as merely inactive; our own state tells it apart.
  return appInFront(options_.lifecycleState ? options_.lifecycleState() : std::nullopt);
}

void AppScheduler::start() {
  if (dueTimer_) return;
  auto core = services_.core();
  dueTimer_ = new QTimer(this);
  dueTimer_->setInterval(options_.dueInterval);
  connect(dueTimer_, &QTimer::timeout, this, [this, core] {
    runDue();
    // The sign-in warning pass runs beside the due run.
    runInBackground(
        this, [core] { core->warnings->run(); }, [] {});
  });
  dueTimer_->start();
  runDue();
  replanStoredReminders();
  warnings_ = core->warnings;
  runInBackground(
      this, [warnings = warnings_] { warnings->start(); }, [] {});
  retentionTimer_ = new QTimer(this);
  retentionTimer_->setInterval(options_.retentionInterval);
  connect(retentionTimer_, &QTimer::timeout, this, [this] { applyRetention(); });
  retentionTimer_->start();
  recoveryTimer_ = new QTimer(this);
  recoveryTimer_->setInterval(options_.recoveryInterval);
  connect(recoveryTimer_, &QTimer::timeout, this, [this] { recoverInterruptedPublishing(); });
  recoveryTimer_->start();
}

void AppScheduler::stop() {
  for (QTimer** timer : {&dueTimer_, &retentionTimer_, &recoveryTimer_}) {
    if (*timer) {
      (*timer)->stop();
      (*timer)->deleteLater();
      *timer = nullptr;
    }
  }
  if (warnings_) {
    warnings_->stop();
    warnings_.reset();
  }
}

void AppScheduler::updateTrayStatus() {
  const auto& posts = services_.posts()->items();
  trayStatus_ = trayStatusText(scheduledPosts(posts).size(), needsAttentionPosts(posts).size());
  if (options_.setTrayStatus) {
    options_.setTrayStatus(trayStatus_);
  } else {
    DesktopIntegration::instance().setTrayStatus(trayStatus_);
  }
}

void AppScheduler::applyRetention(CountDone done) {
  if (services_.isDemo()) {
    if (done) done(0);
    return;
  }
  services_.applyRetention({}, [this, done](int count, std::exception_ptr error) {
    if (error) {
      schedulerLog().warn("Retention run failed: " + safeDetails(describeError(error)));
      count = 0;
    } else if (count > 0) {
      updateTrayStatus();
    }
    if (done) done(count);
  });
}

void AppScheduler::recoverInterruptedPublishing(CountDone done) {
  if (services_.isDemo()) {
    if (done) done(0);
    return;
  }
  std::set<std::string> exclude;
  for (const auto& [postId, signal] : services_.activePublishing()->state()) exclude.insert(postId);
  services_.recoverInterruptedPublishing(
      true, false, exclude, [this, done](int count, std::exception_ptr error) {
        if (error) {
          schedulerLog().warn("Recovery of interrupted runs failed: " +
                              safeDetails(describeError(error)));
          count = 0;
        } else if (count > 0) {
          updateTrayStatus();
        }
        if (done) done(count);
      });
}

void AppScheduler::planReminder(const Post& post, std::function<void(std::exception_ptr)> done) {
  const std::uint64_t ask = ++reminderAsks_[post.id];
  QPointer<AppScheduler> self(this);
  const auto current = [self, id = post.id, ask] { return self && self->reminderAsks_[id] == ask; };
  planPostReminders(services_, post, std::move(done), current);
}

void AppScheduler::planReminders(const Post& post, std::function<void(std::exception_ptr)> done) {
  planReminder(post, [this, done](std::exception_ptr error) {
    if (!error) {
      auto core = services_.core();
      runInBackground(
          this, [core] { core->warnings->run(); }, [] {});
      updateTrayStatus();
    }
    if (done) done(error);
  });
}

void AppScheduler::replanStoredReminders() {
  // The demo's sample posts never remind anyone.
  if (services_.isDemo()) return;
  auto core = services_.core();
  runInBackground(
      this,
      [core] {
        std::vector<Post> scheduled;
        for (auto& post : core->posts->all()) {
          if (post.status == PostStatus::scheduled) scheduled.push_back(std::move(post));
        }
        return scheduled;
      },
      [this](std::vector<Post> scheduled) {
        for (const auto& post : scheduled) {
          planReminder(post, [id = post.id](std::exception_ptr error) {
            if (!error) return;
            schedulerLog().warn("Could not plan the reminder of " + id + ": " +
                                safeDetails(describeError(error)));
          });
        }
      },
      [](std::exception_ptr error) {
        schedulerLog().warn("Could not plan the reminders of the scheduled posts: " +
                            safeDetails(describeError(error)));
      });
}

void AppScheduler::cancelReminders(const Post& post) {
  ++reminderAsks_[post.id];
  services_.notifications().cancel("due:" + post.id);
  updateTrayStatus();
}

void AppScheduler::runDue(bool interactive, DueDone done) {
  if (running_) {
    if (done) done({});
    return;
  }
  running_ = true;
  auto run = std::make_shared<DueRun>();
  run->interactive = interactive;
  run->done = std::move(done);
  auto core = services_.core();
  runInBackground(
      this, [core] { return core->posts->due(core->clock()); },
      [this, run](std::vector<Post> due) {
        run->due = std::move(due);
        nextDue(run);
      },
      [this, run](std::exception_ptr error) { failRun(run, error); });
}

void AppScheduler::failRun(const std::shared_ptr<DueRun>& run, const std::exception_ptr& error) {
  schedulerLog().warn("Scheduler run failed: " + safeDetails(describeError(error)));
  running_ = false;
  if (run->done) run->done({});
}

void AppScheduler::nextDue(const std::shared_ptr<DueRun>& run) {
  if (run->next < run->due.size()) {
    const Post post = run->due[run->next++];
    QPointer<AppScheduler> alive(this);
    services_.cloudSync()->mayPublish(post, [this, alive, run, post](bool may) {
      if (!alive) return;
      if (may) {
        publishOne(run, post);
      } else {
        nextDue(run);  // another device claimed it, or its media is not here yet
      }
    });
    return;
  }
  updateTrayStatus();
  running_ = false;
  if (run->done) run->done(std::move(run->ran));
}

void AppScheduler::publishOne(const std::shared_ptr<DueRun>& run, const Post& post) {
  const std::string postId = post.id;
  auto signal = std::make_shared<CancellationSignal>();
  // A run of this process already publishes the post (a click, the tray, a Retry): the pass
  // leaves it to that run.
  if (!services_.activePublishing()->begin(postId, signal)) {
    nextDue(run);
    return;
  }
  const RunHolds holds = options_.holds;
  if (holds.hold) holds.hold(postId);
  auto tracker = services_.publishProgress()->begin(postId, [holds, postId](const PostProgress& p) {
    if (holds.progress) holds.progress(postId, p);
  });
  auto endRun = [this, postId, signal, tracker, holds] {
    services_.activePublishing()->end(postId, signal);
    services_.publishProgress()->end(postId, tracker);
    if (holds.end) holds.end(postId);
  };
  auto stopped = [this, run, postId, endRun](std::exception_ptr error) {
    if (isPublishRunInProgress(error)) {  // the run that holds the post settles it
      endRun();
      nextDue(run);
      return;
    }
    services_.concludeStoppedRun(postId, error, [this, run, error, endRun] {
      endRun();
      failRun(run, error);
    });
  };

  auto core = services_.core();
  auto renditions = services_.renditions();
  const bool takeHandoffs = !run->interactive;
  QPointer<AppScheduler> self(this);
  runInBackground(
      this,
      [core, renditions, postId, signal, tracker, takeHandoffs, holds, self] {
        // The post goes out with the photos each network takes; a failure here leaves the post
        // as stored and the run goes on.
        if (renditions) renditions->fitPhotosOfSavedPost(postId);
        PublishCallbacks callbacks;
        callbacks.cancellation = signal;
        callbacks.onPlan = [tracker, holds, postId](const PublishRunPlan& plan) {
          tracker->plan(plan);
          if (holds.planned) {
            onUiThread([holds, postId, plan] { holds.planned(postId, plan); });
          }
        };
        callbacks.onEvent = [tracker](const std::string& accountId, const ProgressEvent& event) {
          tracker->event(accountId, event);
        };
        callbacks.onOutcome = [tracker](const std::string& accountId, TargetOutcome outcome) {
          tracker->outcome(accountId, outcome);
        };
        // Only targets whose time has come; failed and cancelled ones are tried again.
        return buildPublisher(core)->publish(postId, true, takeHandoffs, true, callbacks);
      },
      [this, run, post, signal, endRun, stopped](Post after) {
        auto finish = [this, run, post, endRun](Post completed) {
          endRun();
          afterRun(run, post, completed);
        };
        try {
          if (options_.completeHandoffs) {
            options_.completeHandoffs(after, signal, !run->interactive, finish);
          } else {
            AutomaticHandoff(services_).complete(after, signal, !run->interactive, finish);
          }
        } catch (...) {
          stopped(std::current_exception());
        }
      },
      stopped);
}

void AppScheduler::afterRun(const std::shared_ptr<DueRun>& run, const Post& before,
                            const Post& after) {
  run->ran.push_back(after);
  services_.discardIfComplete(
      after.id, {}, [this, run, before, after](bool discarded, std::exception_ptr error) {
        if (error) {
          schedulerLog().warn("Could not apply retention to " + after.id + ": " +
                              safeDetails(describeError(error)));
        }
        const RunEndDelivery delivery =
            inForeground() ? RunEndDelivery::notify : RunEndDelivery::notifyAndRemember;
        announcePublishResult(services_, after, targetsChangedByRun(before, after), delivery,
                              discarded);
        if (wantsNextReminders(after, services_.clock()())) {
          planReminders(after, [id = after.id](std::exception_ptr error) {
            if (!error) return;
            schedulerLog().warn("Could not plan the next run of " + id + ": " +
                                safeDetails(describeError(error)));
          });
        }
        nextDue(run);
      });
}

}  // namespace tolvara

// The services' housekeeping: runs that stopped or were cut off, retention of published posts
// and media files nothing refers to. The work runs on the worker pool; answers come back here.
#include "http/safe_details.h"
#include "platform/app_log.h"
#include "platform/app_storage.h"
#include "platform/notification_service.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/background.h"

namespace tolvara {

namespace {

Logger housekeepingLog() {
  return appLogger("services");
}

}  // namespace

NotificationService& AppServices::notifications() const {
  return *core_->notifications;
}

Clock AppServices::clock() const {
  return core_->clock;
}

VideoCompositor& AppServices::videoCompositor() const {
  return *core_->videoCompositor;
}

void AppServices::performStartupMaintenance(std::function<void()> done) {
  if (isDemo()) {
    if (done) onUiThread(done);
    return;
  }
  auto core = core_;
  runInBackground(
      this,
      [core] {
        const Logger log = housekeepingLog();
        auto step = [&](const char* name, const std::function<void()>& action) {
          try {
            action();
          } catch (const std::exception& error) {
            log.warn(std::string("Startup housekeeping (") + name +
                     ") failed: " + safeDetails(error.what()));
          }
        };
        std::vector<Post> settled;
        step("interrupted posts", [&] {
          settled = core->interrupted->recover(RecoveryOptions{.atStartup = true}).settled;
        });
        step("retention", [&] {
          core->retention->applyRetention(core->currentSettings().publishedPostRetention, {},
                                          core->clock());
        });
        step("unused media", [&] {
          core->retention->deleteUnreferencedMedia(PostRetention::kMediaGrace, {}, core->clock());
        });
        step("share-sheet copies", [] { deleteExpiredShareExports(); });
        step("sign-in dates", [core] { core->signInTracker->seedMissing(); });
        return settled;
      },
      [this, done](std::vector<Post> settled) {
        for (const auto& post : settled) announceInterrupted(post);
        if (done) done();
      },
      [done](std::exception_ptr) {
        if (done) done();
      });
}

void AppServices::startAfterFirstFrame() {
  if (!core_->waitForFirstFrame) return;
  core_->waitForFirstFrame = false;
  // A change of the posts since the start may have loaded the list already; once more is cheap.
  if (!posts_->state().loaded) posts_->reload();
  performStartupMaintenance();
}

void AppServices::recoverInterruptedPublishing(bool announce, bool atStartup,
                                               std::set<std::string> exclude, CountDone done) {
  auto core = core_;
  runInBackground(
      this,
      [core, atStartup, exclude] {
        return core->interrupted->recover(
            RecoveryOptions{.atStartup = atStartup, .exclude = exclude});
      },
      [this, announce, done](RecoveryOutcome outcome) {
        if (announce) {
          for (const auto& post : outcome.settled) announceInterrupted(post);
        }
        if (done) done(outcome.count, nullptr);
      },
      [done](std::exception_ptr error) {
        if (done) done(0, error);
      });
}

void AppServices::concludeStoppedRun(const std::string& postId, std::exception_ptr error,
                                     std::function<void()> done) {
  auto core = core_;
  runInBackground(
      this, [core, postId, error] { core->interrupted->concludeStoppedRun(postId, error); },
      [done] {
        if (done) done();
      },
      [done](std::exception_ptr) {
        if (done) done();
      });
}

void AppServices::announceInterrupted(const Post& post) {
  try {
    if (isDemo() || !settings().notifyOnPublish) return;
    const ResultNotice notice = publishInterruptedNotice(post, kInterruptedMessage);
    notifications().showResults({notice});
    auto unseen = unseenResults();
    const UnseenResult entry{post.id, core_->clock(), notice.title, {notice.body}};
    runInBackground(
        this, [unseen, entry] { unseen->add(entry); }, [] {});
  } catch (const std::exception& error) {
    housekeepingLog().warn("Could not announce the interrupted run of " + post.id + ": " +
                           safeDetails(error.what()));
  }
}

void AppServices::discardIfComplete(const std::string& postId, std::vector<Json> inUse,
                                    std::function<void(bool, std::exception_ptr)> done) {
  auto core = core_;
  const auto retention = settings().publishedPostRetention;
  runInBackground(
      this,
      [core, postId, retention, inUse] {
        return core->retention->discardIfComplete(postId, retention, inUse);
      },
      [done](bool discarded) {
        if (done) done(discarded, nullptr);
      },
      [done](std::exception_ptr error) {
        if (done) done(false, error);
      });
}

void AppServices::applyRetention(std::vector<Json> inUse, CountDone done) {
  auto core = core_;
  const auto retention = settings().publishedPostRetention;
  runInBackground(
      this,
      [core, retention, inUse] {
        return core->retention->applyRetention(retention, inUse, core->clock());
      },
      [done](int count) {
        if (done) done(count, nullptr);
      },
      [done](std::exception_ptr error) {
        if (done) done(0, error);
      });
}

void AppServices::discardPosts(std::vector<Post> posts, std::vector<Json> inUse,
                               std::function<void(std::exception_ptr)> done) {
  auto core = core_;
  runInBackground(
      this, [core, posts, inUse] { core->retention->discardPosts(posts, inUse); },
      [done] {
        if (done) done(nullptr);
      },
      [done](std::exception_ptr error) {
        if (done) done(error);
      });
}

void AppServices::deleteUnreferencedMedia(CountDone done) {
  auto core = core_;
  runInBackground(
      this,
      [core] {
        return core->retention->deleteUnreferencedMedia(PostRetention::kMediaGrace, {},
                                                        core->clock());
      },
      [done](int count) {
        if (done) done(count, nullptr);
      },
      [done](std::exception_ptr error) {
        if (done) done(0, error);
      });
}

}  // namespace tolvara

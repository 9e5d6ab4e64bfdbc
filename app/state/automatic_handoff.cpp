#include "state/automatic_handoff.h"

#include <QDesktopServices>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>

#include "http/safe_details.h"
#include "model/platform_descriptor.h"
#include "model/post_variant.h"
#include "platform/app_log.h"
#include "platform/notification_service.h"
#include "publish/publish_service.h"
#include "resolver/variant_resolver.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/app_settings.h"
#include "state/background.h"

namespace tolvara {

std::string handoffAsSentence(const std::string& message) {
  for (const char* stop : {".", "!", "?", "…"}) {
    if (message.ends_with(stop)) return message;
  }
  return message + ".";
}

std::optional<std::string> automaticHandoffNote(const BrowserFillResult& result,
                                                const std::string& host) {
  switch (result.posted) {
    case BrowserPostState::confirmed:
    case BrowserPostState::user:
      return std::nullopt;
    case BrowserPostState::pressed:
      return "Post was pressed on " + host +
             ", but the post was not seen going up. Check the page before you post it again.";
    case BrowserPostState::none:
      break;
  }
  switch (result.automatic) {
    case BrowserAutomaticState::none:
      return "Filled in on " + host +
             ", but that TOLVARA extension is older than 1.1.0 and does not post by itself. If "
             "you posted it there yourself, mark it as posted.";
    case BrowserAutomaticState::countdown:
      return "The TOLVARA extension started posting on " + host +
             " but did not report back. Check the page before you post it again.";
    case BrowserAutomaticState::stopped:
      return "Automatic posting was stopped on " + host +
             " before Post was pressed. If you posted it there yourself, mark it as posted.";
    case BrowserAutomaticState::manual: {
      std::string note = "Not posted automatically.";
      if (result.message && !result.message->empty()) {
        note += " " + handoffAsSentence(*result.message);
      }
      return note + " It was left filled in on " + host +
             ": if you posted it there yourself, mark it as posted.";
    }
    case BrowserAutomaticState::otherPage:
      break;
  }
  return std::nullopt;
}

bool automaticPostingAppliesTo(bool extensionFills, const AppSettings& settings,
                               const ConnectedAccount& account,
                               const std::vector<ConnectedAccount>& accounts) {
  if (!extensionFills || !settings.postsHandoffAutomatically(account.platformId)) return false;
  return std::none_of(accounts.begin(), accounts.end(), [&](const ConnectedAccount& other) {
    return other.id != account.id && other.platformId == account.platformId;
  });
}

std::optional<std::string> automaticHandoffPage(const HandoffPlan& plan) {
  for (const auto& candidate : {plan.desktopUri, plan.intentUri, plan.webAddress}) {
    if (!candidate) continue;
    const QUrl url(QString::fromStdString(*candidate), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) continue;
    if (extensionFillsPage(*candidate, plan.platformId)) return candidate;
  }
  return std::nullopt;
}

namespace {

Logger automaticHandoffLog() {
  return appLogger("handoff");
}

enum class HandoffAttemptOutcome { posted, unconfirmed, unreported, cancelled };

// A target the pass may try, with everything its job needs.
struct HandoffCandidate {
  ConnectedAccount account;
  HandoffPlan plan;
  std::string page;
  PostVariant variant;
  PlatformDescriptor descriptor;
};

HandoffTimerStart qtHandoffTimer(QObject* context) {
  QPointer<QObject> owner(context);
  return [owner](std::chrono::milliseconds wait,
                 std::function<void()> expired) -> std::function<void()> {
    auto* timer = new QTimer(owner.data());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, expired = std::move(expired)] {
      timer->deleteLater();
      expired();
    });
    timer->start(wait);
    QPointer<QTimer> alive(timer);
    return [alive] {
      if (!alive) return;
      alive->stop();
      alive->deleteLater();
    };
  };
}

// One job given to the extension, from its creation to the first event that settles it.
class HandoffAttempt : public std::enable_shared_from_this<HandoffAttempt> {
 public:
  using Done = std::function<void(HandoffAttemptOutcome, std::optional<std::string> note)>;

  HandoffAttempt(std::shared_ptr<BrowserBridge> bridge, const AutomaticHandoffOptions& options,
                 const AppSettings& settings)
      : bridge_(std::move(bridge)),
        options_(options),
        quickPost_(settings.browserQuickPost),
        openInFirst_(settings.browserOpenInFirst) {}

  void run(const HandoffCandidate& target, const std::shared_ptr<CancellationSignal>& cancellation,
           Done done) {
    done_ = std::move(done);
    self_ = shared_from_this();
    if (cancellation->isCancelled()) return end(HandoffAttemptOutcome::cancelled, std::nullopt);
    page_ = target.page;
    std::weak_ptr<HandoffAttempt> weak = weak_from_this();
    listener_ = bridge_->addListener(BrowserJobListener{
        .result =
            [weak](const BrowserFillResult& result) {
              if (auto self = weak.lock()) self->onResult(result);
            },
        .served =
            [weak](const std::string& jobId) {
              if (auto self = weak.lock()) self->onServed(jobId);
            },
    });
    listening_ = true;
    registration_ = cancellation->onCancel([weak] {
      onUiThread([weak] {
        if (auto self = weak.lock()) self->onCancelled();
      });
    });

    const std::optional<std::string> browser =
        openInFirst_ ? bridge_->firstChoice() : std::optional<std::string>{};
    BrowserJobRequest request{
        .automaticPosting = true,
        .quickPost = quickPost_,
        .page = target.page,
        .hosts = browserJobHosts(target.page, target.account.platformId),
        .browserId = browser,
        .platformId = target.account.platformId,
        .networkName = target.descriptor.displayName.empty() ? target.account.platformId
                                                             : target.descriptor.displayName,
        .text = target.plan.text ? *target.plan.text
                                 : target.plan.clipboardText.value_or(target.variant.text),
        .title = target.variant.title,
        .snippets = target.plan.snippets,
        .steps = target.plan.desktopSteps.value_or(target.plan.steps),
        .media = target.plan.media,
        .details = BrowserJobDetails::fromVariant(target.variant),
    };
    job_ = bridge_->createJob(request);
    if (!job_) return end(HandoffAttemptOutcome::unreported, std::nullopt);
    wait(options_.replyWait, HandoffAttemptOutcome::unreported, std::nullopt);

    if (!browser) return afterOpening(false, request, false);
    // The browser's program may take seconds to start; its answer comes back on this thread.
    bridge_->openInBrowser(*browser, target.page, [weak, request](bool opened) {
      if (auto self = weak.lock()) self->afterOpening(opened, request, true);
    });
  }

 private:
  // Falls back to the default browser when the paired one could not open the page.
  void afterOpening(bool opened, BrowserJobRequest request, bool inBrowser) {
    if (ended_) return;
    if (!opened) {
      if (inBrowser) {
        request.browserId.reset();
        job_ = bridge_->createJob(request);
      }
      if (job_) opened = options_.openPage(page_);
    }
    if (ended_) return;
    if (!opened) end(HandoffAttemptOutcome::unreported, std::nullopt);
  }

  // One timer at most: a new wait replaces the running one.
  void wait(std::chrono::milliseconds duration, HandoffAttemptOutcome outcome,
            std::optional<std::string> note) {
    if (cancelTimer_) std::exchange(cancelTimer_, {})();
    std::weak_ptr<HandoffAttempt> weak = weak_from_this();
    cancelTimer_ = options_.startTimer(duration, [weak, outcome, note] {
      if (auto self = weak.lock()) self->end(outcome, note);
    });
  }

  void onServed(const std::string& jobId) {
    if (ended_ || reported_ || !job_ || jobId != job_->id) return;
    wait(options_.replyWait, HandoffAttemptOutcome::unreported, std::nullopt);
  }

  void onResult(const BrowserFillResult& result) {
    if (ended_ || !job_ || result.jobId != job_->id) return;
    std::string host = result.page ? bareHost(*result.page) : std::string{};
    if (host.empty()) host = bareHost(page_);
    if (result.posted == BrowserPostState::confirmed || result.posted == BrowserPostState::user) {
      return end(HandoffAttemptOutcome::posted, std::nullopt);
    }
    if (result.posted == BrowserPostState::pressed) {
      return end(HandoffAttemptOutcome::unconfirmed, automaticHandoffNote(result, host));
    }
    if (result.automatic == BrowserAutomaticState::otherPage) return;
    reported_ = true;
    if (cancelAsked_) return end(HandoffAttemptOutcome::cancelled, heldNote_);
    if (heldNote_) return;
    auto note = automaticHandoffNote(result, host);
    if (result.automatic == BrowserAutomaticState::countdown) {
      countdownSeen_ = true;
      return wait(options_.countdownWait, HandoffAttemptOutcome::unconfirmed, note);
    }
    heldNote_ = note;
    bridge_->endAutomaticPosting(job_->id);
    if (ended_) return;
    if (job_->quickPost) {
      wait(options_.afterFillWait, HandoffAttemptOutcome::unconfirmed, note);
    } else {
      end(HandoffAttemptOutcome::unconfirmed, note);
    }
  }

  void onCancelled() {
    if (ended_) return;
    cancelAsked_ = true;
    if (job_) bridge_->endAutomaticPosting(job_->id);
    if (ended_) return;
    if (countdownSeen_ && !heldNote_) {
      wait(options_.stopWait, HandoffAttemptOutcome::cancelled, std::nullopt);
    } else {
      end(HandoffAttemptOutcome::cancelled, heldNote_);
    }
  }

  void end(HandoffAttemptOutcome outcome, std::optional<std::string> note) {
    if (ended_) return;
    ended_ = true;
    if (cancelTimer_) std::exchange(cancelTimer_, {})();
    if (listening_) bridge_->removeListener(listener_);
    registration_ = CancellationSignal::Registration{};
    if (job_) bridge_->clearJob(job_->id);
    auto keepAlive = std::move(self_);
    auto done = std::move(done_);
    if (done) done(outcome, std::move(note));
  }

  std::shared_ptr<BrowserBridge> bridge_;
  AutomaticHandoffOptions options_;
  bool quickPost_;
  bool openInFirst_;
  Done done_{};
  std::shared_ptr<HandoffAttempt> self_{};
  std::string page_{};
  std::optional<BrowserJob> job_{};
  int listener_ = 0;
  bool listening_ = false;
  CancellationSignal::Registration registration_{};
  std::function<void()> cancelTimer_{};
  bool ended_ = false;
  bool reported_ = false;
  bool countdownSeen_ = false;
  bool cancelAsked_ = false;
  std::optional<std::string> heldNote_{};
};

// Finds the targets of the post the extension may complete; runs on a worker.
std::vector<HandoffCandidate> automaticHandoffCandidates(
    const std::shared_ptr<AppServices::Core>& core, const Post& post, const AppSettings& settings,
    bool extensionFills) {
  auto publisher = buildPublisher(core);
  const auto accounts = core->accounts->all();
  const VariantResolver resolver{settings.resolverOptions()};
  std::vector<HandoffCandidate> out;
  for (const auto& target : publisher->targetsInPublishingOrder(post)) {
    if (target.status != TargetStatus::awaitingHandoff || target.handoffNote) continue;
    const auto account = std::find_if(accounts.begin(), accounts.end(),
                                      [&](const auto& a) { return a.id == target.accountId; });
    if (account == accounts.end() ||
        !automaticPostingAppliesTo(extensionFills, settings, *account, accounts)) {
      continue;
    }
    const auto adapter = core->registry->lookup(account->platformId);
    if (!adapter) continue;
    auto plan = publisher->planHandoff(post, account->id);
    if (!plan) continue;
    auto page = automaticHandoffPage(*plan);
    if (!page) continue;
    const PlatformDescriptor descriptor = adapter->descriptorForAccount(*account);
    PostVariant variant = resolver.resolve(post, target, descriptor, *account);
    out.push_back(HandoffCandidate{*account, std::move(*plan), std::move(*page), std::move(variant),
                                   descriptor});
  }
  return out;
}

// The pass over one run's hand-offs; keeps itself alive through its callbacks.
class HandoffPass : public std::enable_shared_from_this<HandoffPass> {
 public:
  HandoffPass(AppServices& services, AutomaticHandoffOptions options,
              std::shared_ptr<CancellationSignal> cancellation, Post post,
              std::function<void(Post)> done)
      : services_(services),
        options_(std::move(options)),
        bridge_(services.bridge()),
        cancellation_(std::move(cancellation)),
        current_(std::move(post)),
        done_(std::move(done)) {}

  void start() {
    auto self = shared_from_this();
    auto core = services_.core();
    const AppSettings settings = services_.settings();
    const bool fills = services_.extensionFillsHandoffs();
    runInBackground(
        &services_,
        [core, post = current_, settings, fills] {
          return automaticHandoffCandidates(core, post, settings, fills);
        },
        [self](std::vector<HandoffCandidate> candidates) {
          self->candidates_ = std::move(candidates);
          self->next();
        },
        [self](std::exception_ptr error) {
          automaticHandoffLog().warn("Could not prepare automatic hand-offs: " +
                                     safeDetails(describeError(error)));
          self->done_(self->current_);
        });
  }

 private:
  void next() {
    while (index_ < candidates_.size()) {
      const HandoffCandidate& target = candidates_[index_++];
      if (cancellation_->isCancelled()) {
        toCancel_.push_back(target.account.id);
        continue;
      }
      if (const auto held = bridge_->currentJob()) {
        // The user is working with another job: the rest waits for the user.
        if (!held->isExpiredAt(services_.clock()())) break;
        bridge_->dropJob();
      }
      auto attempt = std::make_shared<HandoffAttempt>(bridge_, options_, services_.settings());
      auto self = shared_from_this();
      const std::string accountId = target.account.id;
      attempt->run(
          target, cancellation_,
          [self, accountId](HandoffAttemptOutcome outcome, std::optional<std::string> note) {
            self->settle(accountId, outcome, std::move(note));
          });
      return;
    }
    finish();
  }

  // Stores what the attempt found, then goes on (always later, never inside a bridge event).
  void settle(const std::string& accountId, HandoffAttemptOutcome outcome,
              std::optional<std::string> note) {
    if (outcome == HandoffAttemptOutcome::cancelled) toCancel_.push_back(accountId);
    auto self = shared_from_this();
    auto core = services_.core();
    const bool posted = outcome == HandoffAttemptOutcome::posted;
    runInBackground(
        &services_,
        [core, postId = current_.id, accountId, posted, note] {
          auto publisher = buildPublisher(core);
          std::optional<Post> answered;
          if (note) answered = publisher->noteHandoff(postId, accountId, *note);
          if (posted) answered = publisher->confirmHandoff(postId, accountId);
          return answered;
        },
        [self, posted](std::optional<Post> answered) {
          if (answered) self->current_ = std::move(*answered);
          if (posted) ++self->posted_;
          self->next();
        },
        [self, accountId](std::exception_ptr error) {
          automaticHandoffLog().warn("Could not store the automatic hand-off to " + accountId +
                                     ": " + safeDetails(describeError(error)));
          self->next();
        });
  }

  void finish() {
    auto self = shared_from_this();
    auto core = services_.core();
    runInBackground(
        &services_,
        [core, post = current_, toCancel = toCancel_] {
          if (toCancel.empty()) return post;
          return buildPublisher(core)->cancelTargets(post.id, toCancel);
        },
        [self](Post answered) {
          self->current_ = std::move(answered);
          self->answer();
        },
        [self](std::exception_ptr error) {
          automaticHandoffLog().warn("Could not cancel the hand-offs of a stopped run: " +
                                     safeDetails(describeError(error)));
          self->answer();
        });
  }

  void answer() {
    const bool waiting =
        std::any_of(current_.targets.begin(), current_.targets.end(),
                    [](const PostTarget& t) { return t.status == TargetStatus::awaitingHandoff; });
    if (posted_ > 0 && !waiting) services_.notifications().cancel("due:" + current_.id);
    done_(current_);
  }

  AppServices& services_;
  AutomaticHandoffOptions options_;
  std::shared_ptr<BrowserBridge> bridge_;
  std::shared_ptr<CancellationSignal> cancellation_;
  Post current_;
  std::function<void(Post)> done_;
  std::vector<HandoffCandidate> candidates_{};
  std::size_t index_ = 0;
  int posted_ = 0;
  std::vector<std::string> toCancel_{};
};

}  // namespace

AutomaticHandoff::AutomaticHandoff(AppServices& services, AutomaticHandoffOptions options)
    : services_(services), options_(std::move(options)) {
  if (!options_.openPage) {
    options_.openPage = [](const std::string& address) {
      return QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
    };
  }
  if (!options_.startTimer) options_.startTimer = qtHandoffTimer(&services_);
}

void AutomaticHandoff::complete(const Post& post, std::shared_ptr<CancellationSignal> cancellation,
                                bool background, std::function<void(Post)> done) {
  if (!background || !services_.extensionFillsHandoffs() ||
      !services_.settings().automaticHandoffPosting) {
    done(post);
    return;
  }
  if (!cancellation) cancellation = std::make_shared<CancellationSignal>();
  std::make_shared<HandoffPass>(services_, options_, std::move(cancellation), post, std::move(done))
      ->start();
}

}  // namespace tolvara

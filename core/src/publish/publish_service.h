// The publish engine: one stored post through all its targets (renewal, checks, quota,
// adapter, retries), each outcome saved on the post as it happens, creates journaled. Also
// hands schedules to networks that hold posts, and records hand-offs. Blocks the calling
// thread; run it off the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/adapter_registry.h"
#include "media_hosts/media_host.h"
#include "model/post.h"
#include "model/post_variant.h"
#include "publish/handoff_launcher.h"
#include "publish/publish_options.h"
#include "publish/publish_run_plan.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "storage/publish_journal.h"
#include "storage/secret_store.h"

namespace tolvara {

class AuthBroker;

// A quota rule the next posts would exceed.
struct QuotaExceeded {
  std::string note{};  // the rule's note, e.g. "per day"
  std::int64_t used = 0;
  std::int64_t limit = 0;
  std::optional<Timestamp> resetAt{};  // nullopt when unknown
};

// The services the engine is built from. Functions stand for services whose owners live in
// other layers (quota tracker, variant resolver, sign-in tracking, cloud sync).
struct PublishServiceDependencies {
  std::shared_ptr<const AdapterRegistry> registry{};
  std::shared_ptr<AccountRepository> accounts{};
  std::shared_ptr<PostRepository> posts{};
  std::shared_ptr<SecretStore> secrets{};  // the store that also notes sign-in dates
  // The first quota rule `count` more posts would exceed; throws when counts cannot be read.
  std::function<std::optional<QuotaExceeded>(const ConnectedAccount&, const PlatformDescriptor&,
                                             std::int64_t count)>
      quotaFirstExceeded{};
  std::function<void(const ConnectedAccount&, const PlatformDescriptor&, std::int64_t count)>
      quotaRecord{};
  TolvaraHttp http;  // required
  std::function<std::shared_ptr<MediaHost>()> mediaHost{};
  std::function<bool()> browserFills{};
  std::shared_ptr<AuthBroker> authBroker{};
  std::shared_ptr<HandoffLauncher> handoffLauncher{};
  // The resolver, injected; may throw on a post it cannot resolve.
  std::function<PostVariant(const Post&, const PostTarget&, const PlatformDescriptor&,
                            const ConnectedAccount&, bool delegateSchedule)>
      resolve{};
  PublishOptions options{};
  // Renews through cloud sync so that one device at a time renews a rotating refresh token;
  // absent when cloud sync is off.
  std::function<std::optional<AccountSecrets>(
      const ConnectedAccount&, const AccountSecrets& stored,
      const std::function<std::optional<AccountSecrets>(const AccountSecrets&)>& renew,
      const std::function<bool(const AccountSecrets&)>& early)>
      syncLease{};
  std::shared_ptr<PublishJournal> journal{};
  // Feeds the sign-in status tracker after every publish or renewal.
  std::function<void(const ConnectedAccount&, AdapterContext*, bool signInFailed, bool succeeded)>
      signInFinished{};
  std::function<std::vector<std::string>()> publishingOrder{};
  Clock clock = systemClock;
  Logger log;  // required
  MediaReader readMedia{};
  // Where the media files are, for uploads read from disk; default: the attachments' paths.
  MediaLocator locateMedia{};
  // A plain timer for the renewal retries; default a timed wait.
  std::function<void(std::chrono::microseconds)> delay{};
};

// What a run reports while it goes; every callback may be left out.
struct PublishCallbacks {
  std::shared_ptr<CancellationSignal> cancellation{};
  std::shared_ptr<PublishPauseSignal> pause{};
  std::function<void(const std::string& accountId, const ProgressEvent&)> onEvent{};
  std::function<void(const std::string& accountId, TargetOutcome)> onOutcome{};
  std::function<void(const PublishRunPlan&)> onPlan{};
  std::optional<std::set<std::string>> onlyAccountIds{};
  // Targets whose post could not be confirmed and that the user asked to send again after being
  // told to check the network first. No other run sends such a target: the network may show it.
  std::set<std::string> resendUnconfirmed{};
};

// Why a target stays on this device instead of being held by its network.
enum class ScheduleHoldRefusal {
  noAccount,
  notAutomatic,
  notOffered,
  notPending,
  notAhead,
  severalParts,
  timeRefused,
  invalid
};

struct ScheduleHoldPlan {
  std::optional<PostVariant> variant{};  // carries the time, for the network to hold the post
  std::optional<ScheduleHoldRefusal> refusal{};
  std::optional<std::string> message{};  // behind timeRefused and invalid
};

struct ReleaseOutcome {
  std::vector<std::pair<std::string, PublishError>> failures{};  // by account, in target order
  [[nodiscard]] bool ok() const { return failures.empty(); }
};

struct SignInRenewalOutcome {
  bool renewed = false;  // new keys were stored
  std::optional<PublishError> error{};
};

// Whether a target can be held by its network; reads and writes nothing.
[[nodiscard]] ScheduleHoldPlan holdPlanFor(
    const Post& post, const PostTarget& target, const std::optional<ConnectedAccount>& account,
    const std::shared_ptr<PlatformAdapter>& adapter, Timestamp now,
    const std::function<PostVariant(const Post&, const PostTarget&, const PlatformDescriptor&,
                                    const ConnectedAccount&, bool)>& resolve);

class PublishService {
 public:
  explicit PublishService(PublishServiceDependencies dependencies);

  // Publishes the post to its targets; answers the post as saved at the end. Fails with
  // std::invalid_argument "Unknown post", with PublishOutcomeNotSaved, and with
  // PublishRunInProgress while another run holds the post (nothing is read or written then).
  Post publish(const std::string& postId, bool dueTargetsOnly, bool interactive, bool retryFailed,
               const PublishCallbacks& callbacks = {});

  // The post's status derived from its targets.
  [[nodiscard]] Post rollup(const Post& post) const;

  [[nodiscard]] std::vector<PostTarget> targetsInPublishingOrder(const Post& post) const;

  // Network-held schedules.
  Post delegateSchedules(const std::string& postId);
  ReleaseOutcome releaseSchedules(const std::string& postId,
                                  const std::optional<std::set<std::string>>& onlyAccountIds = {});

  // Hand-off operations outside a run.
  [[nodiscard]] std::optional<HandoffPlan> planHandoff(const Post& post,
                                                       const std::string& accountId);
  Post runHandoff(const std::string& postId, const std::string& accountId);
  Post confirmHandoff(const std::string& postId, const std::string& accountId,
                      bool completed = true);
  Post noteHandoff(const std::string& postId, const std::string& accountId,
                   const std::string& note);
  Post cancelTargets(const std::string& postId, const std::vector<std::string>& accountIds);

  // Renews one account's sign-in now.
  SignInRenewalOutcome renewSignIn(const std::string& accountId);

  // The context of one adapter call.
  [[nodiscard]] std::unique_ptr<AdapterContext> context(AdapterContextOptions options) const;

 private:
  struct LaterHandoff;
  struct Renewal {
    std::optional<AccountSecrets> secrets{};
    std::optional<PublishError> error{};
  };
  struct TargetRun;
  // What decides which targets a run takes.
  struct TurnRules {
    const std::optional<std::set<std::string>>& only;
    const std::set<std::string>& resendUnconfirmed;
    bool dueTargetsOnly;
    bool interactive;
    bool retryFailed;
  };

  // One target.
  PostTarget publishTarget(const Post& post, const PostTarget& target, bool interactive,
                           TargetRun& run);
  PostTarget publishTargetOnce(const Post& post, const PostTarget& target, bool interactive,
                               TargetRun& run);
  PostTarget handoff(const Post& post, const PostTarget& target, const PostVariant& variant,
                     const ConnectedAccount& account, PlatformAdapter& adapter,
                     const std::string& networkName, bool interactive, TargetRun& run,
                     const std::optional<std::string>& reason);
  PostTarget launchHandoff(const HandoffPlan& plan, const Post& post, const PostTarget& target,
                           const PostVariant& variant, const ConnectedAccount& account,
                           const std::function<void(const ProgressEvent&)>& onEvent);
  PublishResult publishSeries(PlatformAdapter& adapter, const PostVariant& variant,
                              const ConnectedAccount& account, const AccountSecrets& secrets,
                              AdapterContext& context, const PublishResult& first,
                              const std::optional<PublishResult>& resumePoint,
                              const std::shared_ptr<CancellationSignal>& cancellation);
  Renewal freshSecrets(const ConnectedAccount& account, PlatformAdapter& adapter,
                       AdapterContext& context, bool again = true, bool now = false);
  Renewal freshSecretsOnce(const ConnectedAccount& account, PlatformAdapter& adapter,
                           AdapterContext& context, bool again, bool now);
  PostTarget fail(const PostTarget& target, const PublishError& error,
                  const std::optional<ConnectedAccount>& account);
  PostTarget cancel(const PostTarget& target, const std::optional<PublishError>& cause = {});
  void noteSignIn(const PostTarget& target, const std::string& accountId, Logger log);
  void rememberAccountError(const std::string& accountId, const std::optional<std::string>& error);
  void updateAccountConfig(const std::string& accountId, const Json& changes);
  std::optional<PostVariant> replan(const Post& post, const PostTarget& target,
                                    const ConnectedAccount& account);
  std::vector<ValidationIssue> issuesOf(const PostVariant& variant, PlatformAdapter& adapter,
                                        const ConnectedAccount& account) const;
  ProgressShape shapeOf(const Post& post, const PostTarget& target, PlatformAdapter& adapter,
                        const ConnectedAccount& account);
  PublishRunPlan runPlan(const Post& post, const std::vector<PostTarget>& ordered,
                         const TurnRules& rules);
  std::optional<TargetOutcome> turnOf(const Post& post, const PostTarget& target,
                                      const TurnRules& rules, Timestamp now) const;
  bool inBackoff(const PostTarget& target, Timestamp now) const;
  // Saves the run's own targets onto the post as last saved; answers the saved post.
  Post saveMerged(const std::string& postId, const Post& working,
                  const std::set<std::string>& changed, std::optional<PostStatus> status,
                  bool rollUp);
  void bestEffort(const std::string& step, const std::function<void()>& action);
  void sleep(std::chrono::microseconds duration);
  std::optional<ConnectedAccount> readAccount(const std::string& accountId);
  Post requirePost(const std::string& postId);
  std::string networkNameOf(PlatformAdapter& adapter) const;

  PublishServiceDependencies d_;
};

// Shortens a text to 40 characters followed by "…" for log lines.
[[nodiscard]] std::string shortenedForLog(const std::string& text);
// The status of a target as a run outcome.
[[nodiscard]] TargetOutcome outcomeOfStatus(TargetStatus status);

}  // namespace tolvara

#include "adapters/platform_adapter.h"

#include <stdexcept>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/publish_failure.h"
#include "adapters/reconnect_input.h"
#include "adapters/server_id.h"
#include "handoff/handoff_plan.h"
#include "http/http_failure.h"
#include "model/post_variant.h"
#include "text/rules_validator.h"
#include "util/bounded_text.h"

namespace tolvara {
namespace {

PublishError boundedError(PublishError error) {
  error.message = boundedText(error.message);
  if (error.raw) error.raw = boundedText(*error.raw);
  return error;
}

// What the user reads beside a live post when a step after its create did not finish.
std::string laterStepNotice(const PublishError& error, const AdapterContext& context) {
  const std::string name = context.networkName().value_or("The network");
  if (error.kind == PublishErrorKind::cancelled) {
    return name +
           " has the post; what was left to do after it was skipped because publishing "
           "was cancelled.";
  }
  return name + " has the post, but a step after it did not finish: " + error.clause() + ".";
}

}  // namespace

// Every id and address a server gave is checked here, for every network: an id is put into the
// paths of later requests (edit, delete, comments) and an address is opened on a click. A live
// post the server named with an unusable id may well exist: outcome unknown, never a failure
// that Retry would send again.
PublishResult PlatformAdapter::checkedResult(PublishResult result,
                                             const AdapterContext& context) const {
  if (result.error) result.error = boundedError(*result.error);
  if (result.remoteUrl && !checkedServerAddress(*result.remoteUrl)) result.remoteUrl.reset();
  if (!result.remoteId || result.handedOff || usableRemoteId(*result.remoteId)) return result;
  return PublishResult::failure(refusedPostIdError(context, *result.remoteId));
}

bool PlatformAdapter::usableRemoteId(std::string_view id) const {
  return checkedServerId(id).has_value();
}

PlatformAdapter::~PlatformAdapter() = default;

const PlatformDescriptor& PlatformAdapter::descriptor() const {
  // Checks run on several workers at once: the first caller makes it, the others wait.
  std::call_once(descriptorMade_, [this] { descriptor_ = makeDescriptor(); });
  return *descriptor_;
}

PlatformDescriptor PlatformAdapter::makeDescriptor() const {
  throw std::logic_error("an adapter makes its own descriptor");
}

std::string PlatformAdapter::id() const {
  return descriptor().id;
}

PlatformDescriptor PlatformAdapter::descriptorForAccount(const ConnectedAccount& account) const {
  auto own = ownDescriptorFor(account);
  return own ? std::move(*own) : descriptor();
}

std::optional<PlatformDescriptor> PlatformAdapter::ownDescriptorFor(const ConnectedAccount&) const {
  return std::nullopt;
}

const PlatformDescriptor& PlatformAdapter::accountDescriptor(
    const ConnectedAccount& account, std::optional<PlatformDescriptor>& own) const {
  own = ownDescriptorFor(account);
  return own ? *own : descriptor();
}

std::optional<std::string> PlatformAdapter::connectIntro() const {
  return std::nullopt;
}

ConnectSpec PlatformAdapter::specFor(PlatformTier tier) const {
  const auto specs = connectSpecs();
  for (const auto& spec : specs) {
    if (spec.tier == tier) return spec;
  }
  return specs.front();
}

void PlatformAdapter::disconnect(const ConnectedAccount&, const AccountSecrets&, AdapterContext&) {}

std::optional<AccountSecrets> PlatformAdapter::refreshSecrets(const ConnectedAccount&,
                                                              const AccountSecrets&,
                                                              AdapterContext&) {
  return std::nullopt;
}

std::optional<AccountSecrets> PlatformAdapter::renewSignInNow(const ConnectedAccount& account,
                                                              const AccountSecrets& secrets,
                                                              AdapterContext& context) {
  const std::string backDated = formatTimestamp(context.now() - std::chrono::hours(24));
  AccountSecrets forced = secrets;
  forced["expires_at"] = backDated;
  auto renewed = refreshSecrets(account, forced, context);
  if (!renewed) return std::nullopt;
  // An adapter that renewed nothing echoes the map: the false date must never be stored.
  if (auto it = renewed->find("expires_at"); it != renewed->end() && it->second == backDated) {
    renewed->erase(it);
  }
  return renewed;
}

std::optional<SignInServerRead> PlatformAdapter::readSignIn(
    const ConnectedAccount&, const std::map<std::string, std::string>&, AdapterContext*) {
  return std::nullopt;
}

std::optional<bool> PlatformAdapter::canReadSignIn(const ConnectedAccount&) const {
  return false;
}

SignInPolicy PlatformAdapter::signInPolicyFor(const ConnectedAccount&) const {
  return SignInPolicy::empty();
}

std::optional<bool> PlatformAdapter::rotatesRefreshTokensFor(const ConnectedAccount&) const {
  return false;
}

bool PlatformAdapter::renewsEarly(const ConnectedAccount&, const AccountSecrets&, Timestamp) const {
  return false;
}

std::vector<ValidationIssue> PlatformAdapter::validate(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  std::optional<PlatformDescriptor> own;
  return RulesValidator::validate(variant, accountDescriptor(account, own), account.tier);
}

ProgressShape PlatformAdapter::progressShape(const PostVariant& variant) const {
  return ProgressShape::forVariant(variant, ProgressFamily::direct);
}

std::optional<HandoffPlan> PlatformAdapter::buildHandoff(const PostVariant&,
                                                         const ConnectedAccount&) const {
  return std::nullopt;
}

std::optional<HandoffPlan> PlatformAdapter::prepareHandoff(const PostVariant& variant,
                                                           const ConnectedAccount& account,
                                                           AdapterContext&) {
  return buildHandoff(variant, account);
}

PhotoFit PlatformAdapter::photoFit(const ConnectedAccount& account) const {
  std::optional<PlatformDescriptor> own;
  const PlatformDescriptor& descriptor = accountDescriptor(account, own);
  return PhotoFit::fromRules(descriptor.media).copyWith({.label = descriptor.displayName});
}

PhotoFit PlatformAdapter::photoFitFor(const ConnectedAccount& account, const PostVariant&) const {
  return photoFit(account);
}

std::vector<PostOption> PlatformAdapter::postOptionsFor(const ConnectedAccount& account) const {
  return descriptor().userOptionsFor(account.tier);
}

PublishResult PlatformAdapter::publish(const PostVariant& variant, const ConnectedAccount& account,
                                       const AccountSecrets& secrets, AdapterContext& context) {
  try {
    return checkedResult(publishPost(variant, account, secrets, context), context);
  } catch (const std::exception& failure) {
    const auto live =
        static_cast<std::int64_t>(variant.postedThreadIds.size()) + context.livePostCount();
    const PublishError error = boundedError(errorOf(
        failure, FailureSite{.step = FailureStep::publishing, .account = account, .live = live},
        context));
    // A step after the network confirmed the post (a permalink read, a first comment) never
    // takes it back: the post is live, and what did not happen after it is a warning.
    if (const auto& post = context.createdPost()) {
      const std::string notice = laterStepNotice(error, context);
      return checkedResult(
          post->scheduledFor
              ? PublishResult::scheduled(post->remoteId, *post->scheduledFor,
                                         {.remoteUrl = post->remoteUrl, .notice = notice})
              : PublishResult::ok(post->remoteId, {.remoteUrl = post->remoteUrl, .notice = notice},
                                  context.clock()),
          context);
    }
    // The network accepted a create and the code failed before it read the post: it exists, but
    // nothing here knows it, so only the user can tell whether to post again.
    if (context.postedCount() > 0 && !error.outcomeUnknown) {
      PublishError unknown = error.kind == PublishErrorKind::cancelled
                                 ? context.cancelledUnconfirmedError()
                                 : context.outcomeUnknownError(error.message);
      return PublishResult::failure(std::move(unknown));
    }
    return PublishResult::failure(error);
  }
}

void PlatformAdapter::cancelScheduled(const PublishResult& held, const ConnectedAccount& account,
                                      const AccountSecrets& secrets, AdapterContext& context) {
  try {
    cancelHeldPost(held, account, secrets, context);
  } catch (const AdapterException&) {
    throw;
  } catch (const std::exception& failure) {
    throw AdapterException(
        errorOf(failure, FailureSite{.step = FailureStep::cancellingScheduled, .account = account},
                context));
  }
}

void PlatformAdapter::cancelHeldPost(const PublishResult&, const ConnectedAccount&,
                                     const AccountSecrets&, AdapterContext&) {
  throw AdapterException(
      PublishError{.kind = PublishErrorKind::unsupported,
                   .message = descriptor().displayName + " cannot cancel scheduled posts"});
}

PublishError PlatformAdapter::errorOf(const std::exception& failure, const FailureSite& site,
                                      AdapterContext& context) const {
  if (auto settled = settledPublishError(failure)) return *settled;
  return failureError(failure, site, context);
}

PublishError PlatformAdapter::failureError(const std::exception& failure, const FailureSite& site,
                                           AdapterContext& context) const {
  const std::string name = networkNameIn(context);
  if (const auto* answered = dynamic_cast<const HttpFailure*>(&failure)) {
    return answered->toPublishError(name, context.clock());
  }
  if (auto transport =
          transportPublishError(failure, "Could not reach " + name + ": ", site.live)) {
    return *transport;
  }
  return unexpectedPublishError(failure, name, context.log());
}

std::string PlatformAdapter::networkNameIn(const AdapterContext& context) const {
  return context.networkName().value_or(descriptor().displayName);
}

std::optional<FormValues> PlatformAdapter::reconnectInput(const ConnectedAccount& account,
                                                          const AccountSecrets& secrets,
                                                          const std::string&) const {
  return browserReconnectInput(connectSpecs(), account, secrets, reconnectFieldSources());
}

bool PlatformAdapter::resumesThreads() const {
  return false;
}

std::map<std::string, std::string> PlatformAdapter::reconnectFieldSources() const {
  return {};
}

std::optional<SubscriptionPlans> PlatformAdapter::subscriptionPlansFor(PlatformTier) const {
  return std::nullopt;
}

std::optional<SubscriptionTier> PlatformAdapter::subscriptionTierOf(
    const ConnectedAccount& account) const {
  const auto plans = subscriptionPlansFor(account.tier);
  if (!plans) return std::nullopt;
  if (auto stored = account_subscription::storedTierId(account)) {
    if (auto tier = plans->tierWithId(*stored)) return tier;
  }
  if (auto legacy = legacySubscriptionTierId(account)) {
    if (auto tier = plans->tierWithId(*legacy)) return tier;
  }
  if (auto tier = plans->tierWithId(plans->defaultTierId)) return tier;
  return plans->free();
}

ConnectedAccount PlatformAdapter::withSubscriptionTier(const ConnectedAccount& account,
                                                       const std::string& tierId,
                                                       std::optional<Timestamp> at,
                                                       SubscriptionSource source) const {
  Json config = account.config;
  const Json entries = account_subscription::entries(tierId, at, source);
  for (const auto& [key, value] : entries.items()) {
    config[key] = value;
  }
  // A choice replaces an earlier reading.
  if (source == SubscriptionSource::chosen) config.erase("subscriptionCheckedAt");
  return account.copyWith({.config = config});
}

ConnectResult PlatformAdapter::withChosenSubscription(PlatformTier tier, const FormValues& values,
                                                      const ConnectResult& result) const {
  const auto plans = subscriptionPlansFor(tier);
  if (!plans || plans->readFrom) return result;
  std::optional<std::string> value;
  if (auto it = values.find("subscriptionTier"); it != values.end()) value = it->second;
  const auto chosen = plans->fromInput(value);
  if (!chosen) return result;
  return ConnectResult{.account = withSubscriptionTier(result.account, chosen->id),
                       .secrets = result.secrets};
}

std::optional<std::string> PlatformAdapter::readSubscriptionTier(const ConnectedAccount&,
                                                                 const AccountSecrets&,
                                                                 AdapterContext&) {
  return std::nullopt;
}

std::optional<std::string> PlatformAdapter::legacySubscriptionTierId(
    const ConnectedAccount&) const {
  return std::nullopt;
}

bool PlatformAdapter::supportsStories(const ConnectedAccount&) const {
  return false;
}

}  // namespace tolvara

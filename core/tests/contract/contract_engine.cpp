#include "contract_engine.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "adapters/adapter_registry.h"
#include "storage/in_memory_account_repository.h"
#include "storage/in_memory_secret_store.h"
#include "storage/publish_journal.h"
#include "support/fake_adapter.h"

namespace tolvara::contract {
namespace {

using namespace std::chrono_literals;

// Past every wait the engine sets between attempts (two minutes, doubled per attempt).
constexpr auto kSchedulerInterval = 30min;
constexpr int kSchedulerPasses = 12;  // six hours
constexpr auto kSiblingDelay = 4h;
const char* const kSiblingAccount = "sibling-account";

std::string readMediaFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

Logger CaseLog::logger(const std::string& name) {
  return Logger(name, [this](LogLevel level, std::string_view from, std::string_view message,
                             const std::exception*) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::string(enumName(level)) + " " + std::string(from) + ": " +
                     std::string(message));
  });
}

std::string CaseLog::text() const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (const auto& line : lines_) out += "  " + line.substr(0, 400) + "\n";
  return out;
}

std::string describe(const PostTarget& target) {
  std::string out = "target " + std::string(enumName(target.status)) + " after " +
                    std::to_string(target.attempts) + " attempt(s)";
  if (!target.result) return out;
  const PublishResult& result = *target.result;
  if (result.remoteId) out += ", remote id \"" + *result.remoteId + "\"";
  if (result.error) {
    const PublishError& error = *result.error;
    out += ", error " + std::string(enumName(error.kind)) + " \"" + error.message + "\"";
    if (error.outcomeUnknown) out += " (outcome unknown)";
    if (error.retryable) out += " (retryable)";
  }
  return out;
}

const char* siblingName(Sibling sibling) {
  switch (sibling) {
    case Sibling::dueLater:
      return "siblingDueLater";
    case Sibling::failsRetryably:
      return "siblingFailsRetryably";
    case Sibling::handedOff:
      return "siblingHandedOff";
  }
  return "";
}

SchedulerRun::SchedulerRun(const ContractSubject& subject, testing::ManualClock& clock,
                           CaseLog& log, std::chrono::milliseconds timeout, Sibling sibling)
    : subject_(subject), clock_(clock), sibling_(sibling) {
  auto registry = std::make_shared<AdapterRegistry>();
  registry->add(subject.adapter);
  auto accounts = std::make_shared<InMemoryAccountRepository>();
  auto secrets = std::make_shared<InMemorySecretStore>();
  accounts->upsert(subject.account);
  secrets->write(subject.account.id, subject.secrets);

  auto siblingNetwork = std::make_shared<testing::FakeAdapter>("sibling-net", "Sibling");
  siblingNetwork->onPublish = [this](const PostVariant&, const ConnectedAccount&,
                                     const AccountSecrets&, AdapterContext& context) {
    ++siblingOutcome_.attempts;
    if (sibling_ == Sibling::failsRetryably) {
      return PublishResult::failure(PublishError{
          .kind = PublishErrorKind::network, .message = "Sibling is busy", .retryable = true});
    }
    return context.creating("Posting", [&] {
      return PublishResult::ok("sibling-" + std::to_string(siblingOutcome_.attempts), {},
                               context.clock());
    });
  };
  siblingNetwork->onHandoff = [](const PostVariant&) {
    return HandoffPlan{.platformId = "sibling-net", .steps = "1. Paste it"};
  };
  registry->add(siblingNetwork);
  accounts->upsert(ConnectedAccount{
      .id = kSiblingAccount,
      .platformId = "sibling-net",
      .tier = sibling == Sibling::handedOff ? PlatformTier::handoff : PlatformTier::openApi,
      .displayName = "Sibling"});
  secrets->write(kSiblingAccount, {{"access_token", "sibling-token"}});

  HttpSettings http{.logger = log.logger("http")};
  http.timeout = timeout;
  http.clock = clock.clock();
  // Back-off waits of the client pass at once; the scheduler passes stand for time.
  http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
  PublishServiceDependencies dependencies{.http = TolvaraHttp(http), .log = log.logger("publish")};
  dependencies.registry = registry;
  dependencies.accounts = accounts;
  dependencies.posts = posts_;
  dependencies.secrets = secrets;
  dependencies.journal = PublishJournal::inMemory(log.logger("journal"), clock.clock());
  dependencies.resolve = [&subject](const Post& post, const PostTarget& target,
                                    const PlatformDescriptor&, const ConnectedAccount&, bool) {
    PostVariant variant = subject.variant;
    variant.postId = post.id;
    variant.attemptSeries = target.attemptSeries;
    return variant;
  };
  dependencies.clock = clock.clock();
  if (subject.mediaHost) dependencies.mediaHost = [&subject] { return subject.mediaHost; };
  dependencies.readMedia = [](const MediaAttachment& media) { return readMediaFile(media.path); };
  dependencies.delay = [](std::chrono::microseconds) {};
  service_ = std::make_unique<PublishService>(std::move(dependencies));
}

PostTarget SchedulerRun::publish(const std::shared_ptr<CancellationSignal>& firstRun) {
  Post post;
  post.id = "contract-post";
  post.text = subject_.variant.text;
  post.createdAt = post.updatedAt = clock_.now();
  post.scheduledAt = clock_.now();
  post.status = PostStatus::scheduled;
  post.targets.push_back(PostTarget{.accountId = subject_.account.id});
  PostTarget sibling{.accountId = kSiblingAccount};
  if (sibling_ == Sibling::dueLater) sibling.overrides.scheduledAt = clock_.now() + kSiblingDelay;
  post.targets.push_back(sibling);
  posts_->upsert(post);
  run(post.id, firstRun);
  for (int pass = 0; pass < kSchedulerPasses; ++pass) {
    clock_.advance(kSchedulerInterval);
    const auto due = posts_->due(clock_.now());
    if (std::none_of(due.begin(), due.end(), [&](const Post& p) { return p.id == post.id; })) {
      continue;  // a later pass may find it due again (the sibling's own time)
    }
    ++siblingOutcome_.passes;
    run(post.id, std::make_shared<CancellationSignal>());
  }
  const Post saved = *posts_->get(post.id);
  siblingOutcome_.status = saved.targetFor(kSiblingAccount)->status;
  return *saved.targetFor(subject_.account.id);
}

void SchedulerRun::run(const std::string& postId,
                       std::shared_ptr<CancellationSignal> cancellation) {
  service_->publish(postId, true, false, true,
                    PublishCallbacks{.cancellation = std::move(cancellation),
                                     .onEvent = [](const std::string&, const ProgressEvent&) {}});
}

}  // namespace tolvara::contract

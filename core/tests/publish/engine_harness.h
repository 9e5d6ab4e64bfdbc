// A publish service over in-memory stores, fake adapters, a manual clock and recorded waits.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "publish/publish_service.h"
#include "storage/in_memory_account_repository.h"
#include "storage/in_memory_post_repository.h"
#include "storage/in_memory_secret_store.h"
#include "support/fake_adapter.h"
#include "support/manual_clock.h"

namespace tolvara::testing {

struct RecordingLauncher : HandoffLauncher {
  HandoffResult answer{};
  std::vector<HandoffPlan> plans;
  HandoffResult launch(const HandoffPlan& plan, const ConnectedAccount&, const Post&,
                       const PostVariant&) override {
    plans.push_back(plan);
    return answer;
  }
};

struct LogLine {
  LogLevel level;
  std::string name;
  std::string message;
};

class EngineHarness {
 public:
  ManualClock clock{*parseTimestamp("2026-03-05T10:00:00Z")};
  std::shared_ptr<InMemoryAccountRepository> accounts =
      std::make_shared<InMemoryAccountRepository>();
  std::shared_ptr<InMemoryPostRepository> posts = std::make_shared<InMemoryPostRepository>();
  std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
  std::shared_ptr<AdapterRegistry> registry = std::make_shared<AdapterRegistry>();
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  std::shared_ptr<PublishJournal> journal{
      PublishJournal::inMemory(Logger("publish"), clock.clock())};
  std::vector<std::chrono::microseconds> delays;
  std::vector<LogLine> log;
  std::mutex logMutex;
  std::optional<QuotaExceeded> quotaExceeded;
  std::vector<std::int64_t> quotaNeeded;  // counts asked of the quota
  std::int64_t quotaRecorded = 0;
  int seriesParts = 0;  // series parts the resolver adds to every variant
  std::vector<std::string> order;
  std::vector<std::pair<std::string, bool>> signInNotes;  // account, failed

  PublishServiceDependencies dependencies() {
    PublishServiceDependencies d{
        .http = TolvaraHttp({.logger = Logger("http")}),
        .log = Logger("publish", [this](LogLevel level, std::string_view name,
                                        std::string_view message, const std::exception*) {
          std::lock_guard lock(logMutex);
          log.push_back({level, std::string(name), std::string(message)});
        })};
    d.registry = registry;
    d.accounts = accounts;
    d.posts = posts;
    d.secrets = secrets;
    d.quotaFirstExceeded = [this](const ConnectedAccount&, const PlatformDescriptor&,
                                  std::int64_t count) {
      quotaNeeded.push_back(count);
      return quotaExceeded;
    };
    d.quotaRecord = [this](const ConnectedAccount&, const PlatformDescriptor&, std::int64_t count) {
      quotaRecorded += count;
    };
    d.handoffLauncher = launcher;
    d.resolve = [this](const Post& post, const PostTarget& target,
                       const PlatformDescriptor& descriptor, const ConnectedAccount&,
                       bool delegate) {
      PostVariant variant{.text = post.text,
                          .media = post.media,
                          .postId = post.id,
                          .attemptSeries = target.attemptSeries};
      if (!post.additionalParts.empty()) {
        variant.threadParts.push_back(post.text);
        for (const auto& part : post.additionalParts) variant.threadParts.push_back(part);
      }
      for (int i = 0; i < seriesParts; ++i) {
        variant.series.push_back(PostVariant{.text = "series " + std::to_string(i + 2)});
      }
      if (delegate && descriptor.supportsScheduling && !variant.isSeries()) {
        variant.scheduledAt = post.dueAtFor(target);
      }
      return variant;
    };
    d.journal = journal;
    d.signInFinished = [this](const ConnectedAccount& account, AdapterContext*, bool failed, bool) {
      signInNotes.emplace_back(account.id, failed);
    };
    d.publishingOrder = [this] { return order; };
    d.clock = clock.clock();
    d.readMedia = [](const MediaAttachment&) { return std::string("bytes"); };
    d.delay = [this](std::chrono::microseconds wait) { delays.push_back(wait); };
    return d;
  }

  std::shared_ptr<FakeAdapter> addNetwork(const std::string& id, const std::string& name = "") {
    auto adapter = std::make_shared<FakeAdapter>(id, name);
    registry->add(adapter);
    return adapter;
  }

  ConnectedAccount addAccount(const std::string& id, const std::string& platformId,
                              PlatformTier tier = PlatformTier::openApi) {
    ConnectedAccount account{.id = id,
                             .platformId = platformId,
                             .tier = tier,
                             .displayName = "@" + id,
                             .createdAt = clock.now()};
    accounts->upsert(account);
    secrets->write(id, {{"access_token", "token-" + id}});
    return account;
  }

  Post addPost(const std::string& id, const std::vector<std::string>& accountIds,
               const std::string& text = "Hello networks") {
    Post post{.id = id, .text = text, .createdAt = clock.now(), .updatedAt = clock.now()};
    for (const auto& account : accountIds) post.targets.push_back(PostTarget{.accountId = account});
    post.status = PostStatus::scheduled;
    posts->upsert(post);
    return post;
  }

  bool logged(std::string_view text) {
    std::lock_guard lock(logMutex);
    for (const auto& line : log) {
      if (line.message.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

}  // namespace tolvara::testing

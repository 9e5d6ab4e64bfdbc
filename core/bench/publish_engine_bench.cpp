// The publish engine's own cost per target: one post to 20 targets whose adapters answer at
// once, with the journal written to a file as in the application.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "adapters/adapter_context.h"
#include "handoff/handoff_plan.h"
#include "publish/publish_service.h"
#include "storage/in_memory_account_repository.h"
#include "storage/in_memory_post_repository.h"
#include "storage/in_memory_secret_store.h"
#include "storage/json_file.h"

namespace tolvara {
namespace {

class InstantAdapter : public PlatformAdapter {
 public:
  explicit InstantAdapter(std::string id) {
    descriptor_.id = descriptor_.displayName = std::move(id);
  }
  const PlatformDescriptor& descriptor() const override { return descriptor_; }
  std::vector<ConnectSpec> connectSpecs() const override { return {ConnectSpec{}}; }
  ConnectResult connect(PlatformTier, const FormValues&, AdapterContext&) override { return {}; }
  std::vector<ValidationIssue> validate(const PostVariant&,
                                        const ConnectedAccount&) const override {
    return {};
  }
  PublishResult publishPost(const PostVariant&, const ConnectedAccount& account,
                            const AccountSecrets&, AdapterContext& context) override {
    return context.creating("Posting", [&] { return PublishResult::ok("id-" + account.id); });
  }

 private:
  PlatformDescriptor descriptor_;
};

// state.range(0): 1 writes the journal to a file (each change flushed to disk), 0 keeps it in
// memory, so the engine's own cost can be told from the file system's.
void PublishTwentyTargets(benchmark::State& state) {
  constexpr int kTargets = 20;
  const auto folder = std::filesystem::temp_directory_path() / "tolvara-engine-bench";
  std::filesystem::create_directories(folder);
  auto file = std::make_shared<JsonFile>(folder / "publish-journal.json",
                                         JsonFile::kRecordFileWriteAttempts);
  PublishServiceDependencies d{.http = TolvaraHttp({.logger = Logger("http")}),
                               .log = Logger("publish")};
  auto registry = std::make_shared<AdapterRegistry>();
  auto accounts = std::make_shared<InMemoryAccountRepository>();
  auto posts = std::make_shared<InMemoryPostRepository>();
  auto secrets = std::make_shared<InMemorySecretStore>();
  Post post{.id = "p", .text = "Benchmark post"};
  for (int i = 0; i < kTargets; ++i) {
    const std::string id = "net" + std::to_string(i);
    registry->add(std::make_shared<InstantAdapter>(id));
    accounts->upsert(ConnectedAccount{.id = "a" + std::to_string(i), .platformId = id});
    post.targets.push_back(PostTarget{.accountId = "a" + std::to_string(i)});
  }
  d.registry = registry;
  d.accounts = accounts;
  d.posts = posts;
  d.secrets = secrets;
  d.resolve = [](const Post& p, const PostTarget&, const PlatformDescriptor&,
                 const ConnectedAccount&,
                 bool) { return PostVariant{.text = p.text, .postId = p.id}; };
  d.journal = state.range(0) == 1
                  ? std::make_shared<PublishJournal>(
                        file->readOperation(), file->writeOperation(), Logger("publish"),
                        PublishJournalFileHooks{.lock = [file] { return file->lock(); }})
                  : std::shared_ptr<PublishJournal>(PublishJournal::inMemory(Logger("publish")));
  PublishService service(d);
  for (auto _ : state) {
    posts->upsert(post);
    benchmark::DoNotOptimize(service.publish("p", false, true, false));
  }
  state.counters["per_target"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kTargets),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  std::filesystem::remove_all(folder);
}
BENCHMARK(PublishTwentyTargets)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvara

// The create contract of every network that posts through an API: whatever the network answers to
// one request of the create (a gateway failure after the post was made, a refusal, a reset, no
// answer, an answer without an id or far too large, a hostile id, a cancel right after the
// answer), the real publish engine with its retries and three later scheduler passes never makes
// a second post, and what the user is shown matches what the network holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "adapters/adapter_registry.h"
#include "adapters/builtin/builtin_adapters.h"
#include "contract_network.h"
#include "publish/publish_service.h"
#include "storage/in_memory_account_repository.h"
#include "storage/in_memory_post_repository.h"
#include "storage/in_memory_secret_store.h"
#include "storage/publish_journal.h"

namespace tolvara::contract {
namespace {

using namespace std::chrono_literals;
using testing::HostileScenario;

// Past every wait the engine sets between attempts (two minutes, doubled per attempt).
constexpr auto kSchedulerInterval = 30min;
// Short enough that a create nobody answers gives up quickly, long enough for a loaded machine.
constexpr auto kHangTimeout = 500ms;
constexpr auto kTimeout = 15s;

struct Cell {
  const ContractNetwork* network;
  std::string step;
  HostileScenario scenario;
};

void PrintTo(const Cell& cell, std::ostream* out) {
  *out << cell.network->label << " " << cell.step << " " << testing::scenarioName(cell.scenario);
}

std::vector<Cell> cells() {
  std::vector<Cell> all;
  for (const auto& network : contractNetworks()) {
    for (const auto& step : network.steps) {
      for (const auto scenario : testing::allScenarios()) {
        all.push_back(Cell{&network, step.name, scenario});
      }
    }
  }
  return all;
}

std::string cellName(const ::testing::TestParamInfo<Cell>& info) {
  std::string name = info.param.network->label + "_" + info.param.step + "_" +
                     std::string(testing::scenarioName(info.param.scenario));
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
  }
  return name;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Log lines of one case, printed when it fails.
class CaseLog {
 public:
  Logger logger(const std::string& name) {
    return Logger(name, [this](LogLevel level, std::string_view from, std::string_view message,
                               const std::exception*) {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::string(enumName(level)) + " " + std::string(from) + ": " +
                       std::string(message));
    });
  }
  std::string text() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& line : lines_) out += "  " + line.substr(0, 400) + "\n";
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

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

// The real publish engine over in-memory stores, the journal and the case's clock, with one
// network registered: the post goes out as the scheduler sends it (due targets only, failed
// ones tried again), and the scheduler comes back three times, each time past every wait.
class SchedulerRun {
 public:
  SchedulerRun(const ContractSubject& subject, testing::ManualClock& clock, CaseLog& log,
               std::chrono::milliseconds timeout)
      : subject_(subject), clock_(clock) {
    auto registry = std::make_shared<AdapterRegistry>();
    registry->add(subject.adapter);
    auto accounts = std::make_shared<InMemoryAccountRepository>();
    auto secrets = std::make_shared<InMemorySecretStore>();
    accounts->upsert(subject.account);
    secrets->write(subject.account.id, subject.secrets);

    HttpSettings http{.logger = log.logger("http")};
    http.timeout = timeout;
    http.clock = clock.clock();
    // Back-off waits of the client pass at once; the scheduler passes stand for time.
    http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
    PublishServiceDependencies dependencies{.http = TolvaraHttp(http),
                                            .log = log.logger("publish")};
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
    dependencies.readMedia = [](const MediaAttachment& media) { return readFile(media.path); };
    dependencies.delay = [](std::chrono::microseconds) {};
    service_ = std::make_unique<PublishService>(std::move(dependencies));
  }

  // The target as saved after the last pass; `firstRun` may cancel the first run.
  PostTarget publish(const std::shared_ptr<CancellationSignal>& firstRun) {
    Post post;
    post.id = "contract-post";
    post.text = subject_.variant.text;
    post.createdAt = post.updatedAt = clock_.now();
    post.scheduledAt = clock_.now();
    post.status = PostStatus::scheduled;
    post.targets.push_back(PostTarget{.accountId = subject_.account.id});
    posts_->upsert(post);
    run(post.id, firstRun);
    for (int pass = 0; pass < 3; ++pass) {
      clock_.advance(kSchedulerInterval);
      const auto due = posts_->due(clock_.now());
      if (std::none_of(due.begin(), due.end(), [&](const Post& p) { return p.id == post.id; })) {
        break;
      }
      run(post.id, std::make_shared<CancellationSignal>());
    }
    return *posts_->get(post.id)->targetFor(subject_.account.id);
  }

 private:
  void run(const std::string& postId, std::shared_ptr<CancellationSignal> cancellation) {
    service_->publish(postId, true, false, true,
                      PublishCallbacks{.cancellation = std::move(cancellation),
                                       .onEvent = [](const std::string&, const ProgressEvent&) {}});
  }

  const ContractSubject& subject_;
  testing::ManualClock& clock_;
  std::shared_ptr<InMemoryPostRepository> posts_ = std::make_shared<InMemoryPostRepository>();
  std::unique_ptr<PublishService> service_;
};

class CreateContract : public ::testing::TestWithParam<Cell> {};

TEST_P(CreateContract, NeverPostsTwiceAndShowsWhatTheNetworkHolds) {
  const Cell& cell = GetParam();
  const ContractNetwork& network = *cell.network;
  testing::ManualClock clock(*parseTimestamp("2026-03-05T10:00:00Z"));
  testing::TempFolder folder;
  testing::HostileProxy proxy(network.steps);
  CaseLog log;
  ContractCase setUp{.clock = clock, .folder = folder, .proxy = proxy, .proxyBase = proxy.base()};
  const ContractSubject subject = network.start(setUp);
  auto cancellation = std::make_shared<CancellationSignal>();
  proxy.arm(cell.step, cell.scenario, [cancellation] { cancellation->cancel(); });

  SchedulerRun engine(subject, clock, log,
                      cell.scenario == HostileScenario::hang ? kHangTimeout : kTimeout);
  const PostTarget target = engine.publish(cancellation);
  const int made =
      subject.storedPosts ? subject.storedPosts() : proxy.count(network.steps.back().name).accepted;
  std::string requests;
  for (const auto& line : proxy.requests()) requests += "  " + line + "\n";
  const std::string story = describe(target) + "; posts on the network: " + std::to_string(made) +
                            "\nrequests:\n" + requests + "log:\n" + log.text();

  // The harness reached the step it armed (a create is never sent on a reused connection).
  if (cell.scenario != HostileScenario::resetReused) {
    EXPECT_TRUE(proxy.fired()) << "the armed step was never sent\n" << story;
  }
  EXPECT_LE(made, 1) << "a second post\n" << story;

  // Live: shown as published. A network may take a post without naming it (an answer without a
  // usable id to a create it reports as done); the user then sees it posted, without a link.
  const bool live =
      target.status == TargetStatus::published && target.result && target.result->success;
  const PublishError* error =
      target.result && target.result->error ? &*target.result->error : nullptr;
  const bool unknown = error && error->outcomeUnknown;
  if (cell.scenario == HostileScenario::status429) {
    // A definite refusal made nothing: it is tried again and posted once, handed to the user,
    // or stays a failure that may be tried again; it is never an unconfirmed post.
    const bool postedOnce = live && made == 1;
    // A refusal of a step after the post was made (a finishing edit) keeps what is live.
    const bool keptLive = !live && target.result && !target.result->remoteId.value_or("").empty();
    const bool refused = !live && made == 0 && !unknown &&
                         (target.status == TargetStatus::awaitingHandoff ||
                          (error && (error->retryable || target.status == TargetStatus::pending)));
    EXPECT_TRUE(postedOnce || refused || keptLive) << story;
  } else if (made >= 1) {
    // The network holds the post: the user sees it live, or is told to check before retrying;
    // never a failure that invites a retry, never "cancelled before it was posted".
    EXPECT_TRUE(live || unknown) << "the post is on the network\n" << story;
    EXPECT_NE(target.status, TargetStatus::pending) << story;
  } else {
    EXPECT_FALSE(live) << "shown live, but the network holds nothing\n" << story;
  }

  // An id the network gave never becomes a path of a later request.
  if (cell.scenario == HostileScenario::slashId || cell.scenario == HostileScenario::dotDotId) {
    std::string misled;
    for (const auto& line : proxy.requestsAfterFiring()) {
      const std::string path = line.substr(0, line.find('?'));
      if (path.find("/a/b") != std::string::npos || path.find("/../") != std::string::npos ||
          path.ends_with("/..")) {
        misled += "  " + line + "\n";
      }
    }
    EXPECT_EQ(misled, "") << "requests led by a hostile id\n" << story;
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, CreateContract, ::testing::ValuesIn(cells()), cellName);

}  // namespace

// Every network the application can post to through an API is in the table; a network without
// an API create (its descriptor offers the hand-off tier alone) needs no entry. Nostr publishes
// signed events to relays over WebSockets, not through an HTTP API this proxy can stand in
// front of: its relay tests hold it to the same rules (a relay that stores without answering, a
// silent relay, a cancel while waiting, a thread that breaks off).
TEST(CreateContractTable, CoversEveryAdapterThatCreatesThroughAnApi) {
  const std::set<std::string> overRelays = {"nostr"};
  std::set<std::string> covered(overRelays.begin(), overRelays.end());
  for (const auto& network : contractNetworks()) covered.insert(network.platformId);
  std::set<std::string> registered;
  std::vector<std::string> missing;
  for (const auto& adapter : builtinAdapters()) {
    const PlatformDescriptor descriptor = adapter->descriptor();
    registered.insert(descriptor.id);
    const bool handoffOnly =
        std::all_of(descriptor.tiers.begin(), descriptor.tiers.end(),
                    [](PlatformTier tier) { return tier == PlatformTier::handoff; });
    if (!handoffOnly && !covered.contains(descriptor.id)) missing.push_back(descriptor.id);
  }
  EXPECT_THAT(missing, ::testing::IsEmpty()) << "networks that create through an API but have no "
                                                "entry in the create contract's table";
  for (const auto& id : covered) EXPECT_TRUE(registered.contains(id)) << id << " is not registered";
}

}  // namespace tolvara::contract

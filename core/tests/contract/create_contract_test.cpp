// The create contract of every network that posts through an API: whatever the network answers to
// one request of the create (a gateway failure after the post was made, a refusal, a reset, no
// answer, an answer without an id or far too large, a hostile id, a cancel right after the
// answer), the real publish engine with its retries and three later scheduler passes never makes
// a second post, and what the user is shown matches what the network holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <optional>
#include <set>

#include "adapters/builtin/builtin_adapters.h"
#include "contract_engine.h"
#include "contract_network.h"
#include "http/tolvara_http.h"

namespace tolvara::contract {
namespace {

using namespace std::chrono_literals;
using testing::HostileScenario;

// Short enough that a create nobody answers gives up quickly, long enough for a loaded machine.
constexpr auto kHangTimeout = 500ms;
constexpr auto kTimeout = 15s;

// One cell of the table: a network, and the step it arms with a scenario; or, without a
// scenario, the row's control, where nothing goes wrong.
struct Cell {
  const ContractNetwork* network;
  const testing::CreateStep* step;
  std::optional<HostileScenario> scenario;
  // The post's other target; the cells of a row take each kind in turn.
  Sibling sibling = Sibling::dueLater;
};

std::string cellLabel(const Cell& cell) {
  if (!cell.scenario) return cell.network->label + "_control";
  return cell.network->label + "_" + cell.step->name + "_" +
         std::string(testing::scenarioName(*cell.scenario)) + "_" + siblingName(cell.sibling);
}

void PrintTo(const Cell& cell, std::ostream* out) {
  *out << cellLabel(cell);
}

// Each row's control first: a row that cannot post when nothing goes wrong proves nothing
// with its faults.
std::vector<Cell> cells() {
  std::vector<Cell> all;
  for (const auto& network : contractNetworks()) {
    all.push_back(Cell{&network, nullptr, std::nullopt});
    int turn = 0;
    for (const auto& step : network.steps) {
      for (const auto scenario : testing::allScenarios()) {
        const auto sibling = static_cast<Sibling>(turn++ % 3);
        all.push_back(Cell{&network, &step, scenario, sibling});
      }
    }
  }
  return all;
}

// Why the fault of a cell cannot apply, by rule; every other fault cell must see its fault fire.
std::optional<std::string> notApplicable(const testing::CreateStep& step,
                                         HostileScenario scenario) {
  using S = HostileScenario;
  if (scenario == S::resetReused && step.freshConnection) {
    return "a request that may make something opens a connection of its own, so no reused "
           "connection carries it";
  }
  if ((scenario == S::okWithoutId || scenario == S::slashId || scenario == S::dotDotId) &&
      step.idKeys.empty()) {
    return "the answer names nothing: " + step.noId;
  }
  return std::nullopt;
}

// A request through the client's pool before the run, so that the run's first request to the
// network can go on a connection that is already open, as it would in a running application.
void warmConnection(const std::string& base) {
  HttpSettings http{.logger = Logger("contract-warm")};
  try {
    (void)TolvaraHttp(http).get(base + "/");
  } catch (const std::exception&) {
    // Whatever the fake answers, the connection is open.
  }
}

std::string cellName(const ::testing::TestParamInfo<Cell>& info) {
  std::string name = cellLabel(info.param);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
  }
  return name;
}

// The sibling kept the post in the scheduler's hands as it should: the later passes that could
// send the target again did run.
void expectSiblingKeptThePostScheduled(Sibling kind, const SiblingOutcome& sibling) {
  switch (kind) {
    case Sibling::dueLater:
      EXPECT_EQ(sibling.status, TargetStatus::published);
      EXPECT_EQ(sibling.attempts, 1);
      EXPECT_GE(sibling.passes, 1);
      break;
    case Sibling::failsRetryably:
      EXPECT_EQ(sibling.status, TargetStatus::failed);
      EXPECT_EQ(sibling.attempts, 3);
      EXPECT_GE(sibling.passes, 2);
      break;
    case Sibling::handedOff:
      EXPECT_EQ(sibling.status, TargetStatus::awaitingHandoff);
      break;
  }
}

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
  if (cell.scenario) {
    proxy.arm(cell.step->name, *cell.scenario, [cancellation] { cancellation->cancel(); });
  }
  if (cell.scenario == HostileScenario::resetReused) warmConnection(setUp.proxyBase);

  SchedulerRun engine(subject, clock, log,
                      cell.scenario == HostileScenario::hang ? kHangTimeout : kTimeout,
                      cell.sibling);
  const PostTarget target = engine.publish(cancellation);
  // The user's Cancel stops the whole run, the sibling's turn with it.
  if (cell.scenario != HostileScenario::cancelAfter) {
    expectSiblingKeptThePostScheduled(cell.sibling, engine.sibling());
  }
  const int made =
      subject.storedPosts ? subject.storedPosts() : proxy.count(network.steps.back().name).accepted;
  std::string requests;
  for (const auto& line : proxy.requests()) requests += "  " + line + "\n";
  const std::string story = describe(target) + "; posts on the network: " + std::to_string(made) +
                            "\nrequests:\n" + requests + "log:\n" + log.text();

  const bool live =
      target.status == TargetStatus::published && target.result && target.result->success;

  if (!cell.scenario) {
    // The control: every step of the row went through, and exactly one post is live, named, with
    // its address.
    EXPECT_EQ(made, 1) << story;
    if (subject.storedFollowUps) {
      EXPECT_EQ(subject.storedFollowUps(), subject.followUps) << story;
    }
    ASSERT_TRUE(live) << story;
    EXPECT_FALSE(target.result->remoteId.value_or("").empty()) << "no id shown\n" << story;
    EXPECT_FALSE(target.result->remoteUrl.value_or("").empty()) << "no address shown\n" << story;
    for (const auto& step : network.steps) {
      EXPECT_GE(proxy.count(step.name).accepted, 1)
          << "the step " << step.name << " was never accepted: its cells cannot fire\n"
          << story;
    }
    std::cout << "[ control  ] " << network.label << ": one post, live as \""
              << target.result->remoteId.value_or("") << "\" at "
              << target.result->remoteUrl.value_or("") << "\n";
    return;
  }
  const HostileScenario scenario = *cell.scenario;
  const testing::CreateStep& armed = *cell.step;

  // The fault was injected at the armed step, or the table says by rule why it cannot be.
  if (const auto reason = notApplicable(armed, scenario)) {
    EXPECT_FALSE(proxy.fired()) << "listed as not applicable (" << *reason
                                << "), but the fault fired: the table is out of date\n"
                                << story;
    const testing::StepCount sent = proxy.count(armed.name);
    EXPECT_GE(sent.arrived, 1) << "the armed step was never sent\n" << story;
    if (scenario == HostileScenario::resetReused) {
      // With a warm connection open, the client still opened one for the request.
      EXPECT_EQ(sent.reused, 0)
          << "a request that may make something was sent on a reused connection\n"
          << story;
    }
  } else {
    if (scenario == HostileScenario::hang) {
      // The proxy's socket saw the request held without an answer until the client gave up.
      EXPECT_GT(proxy.held(), std::chrono::milliseconds(0))
          << "the request was never held until its client gave up\n"
          << story;
    }
    EXPECT_TRUE(proxy.fired()) << (proxy.reached()
                                       ? "the armed step was sent, but its fault was not "
                                         "injected (" +
                                             proxy.missed() + ")"
                                       : std::string("the armed step was never sent"))
                               << "\n"
                               << story;
  }
  EXPECT_LE(made, 1) << "a second post\n" << story;
  if (subject.storedFollowUps) {
    EXPECT_LE(subject.storedFollowUps(), subject.followUps)
        << "something besides the post was made twice\n"
        << story;
  }

  // Live: shown as published. A network may take a post without naming it (an answer without a
  // usable id to a create it reports as done); the user then sees it posted, without a link.
  const PublishError* error =
      target.result && target.result->error ? &*target.result->error : nullptr;
  const bool unknown = error && error->outcomeUnknown;
  if (scenario == HostileScenario::status429) {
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
  if (scenario == HostileScenario::slashId || scenario == HostileScenario::dotDotId) {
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

// The cells listed as not applicable, with their reasons; a step says why its answer names
// nothing exactly when it has no id keys, so the rule cannot hide a step that forgot its keys.
TEST(CreateContractTable, ListsTheCellsWhoseFaultCannotApplyWithTheirReasons) {
  for (const auto& cell : cells()) {
    if (!cell.scenario) continue;
    if (const auto reason = notApplicable(*cell.step, *cell.scenario)) {
      std::cout << "[ n/a      ] " << cellLabel(cell) << ": " << *reason << "\n";
    }
  }
  for (const auto& network : contractNetworks()) {
    for (const auto& step : network.steps) {
      EXPECT_EQ(step.idKeys.empty(), !step.noId.empty())
          << network.label << " " << step.name
          << ": a step without id keys says why its answer names nothing, and only such a step";
    }
  }
}

}  // namespace

// Every network the application can post to through an API is in the table; a network without
// an API create (its descriptor offers the hand-off tier alone) needs no entry. Nostr publishes
// signed events to relays over WebSockets, not through an HTTP API this proxy can stand in
// front of: its rows run against a scripted relay (nostr_relay_contract_test.cpp).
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

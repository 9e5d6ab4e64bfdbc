// The unattended pass over a run's hand-offs against a scripted extension: what each report
// leaves on the stored post, the waits it starts, cancellation, and when it does nothing.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <map>
#include <mutex>

#include "platform/bridge_server.h"
#include "scheduler_fixture.h"
#include "state/automatic_handoff.h"
#include "storage/in_memory_secret_store.h"
#include "support/local_server.h"

namespace tolvara {
namespace {

using scheduler_tests::WorkspaceFixture;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing_support::waitUntil;

// The extension's side of the bridge, driven by the test.
class ScriptedBridge : public BrowserBridge {
 public:
  void start() override {}
  void stop() override {}
  void dispose() override {}
  [[nodiscard]] bool running() const override { return true; }
  [[nodiscard]] bool canFill() const override { return fills; }

  [[nodiscard]] std::optional<BrowserJob> currentJob() const override { return job; }
  void dropJob() override {
    ++dropped;
    job.reset();
  }
  std::optional<BrowserJob> createJob(const BrowserJobRequest& request) override {
    requests.push_back(request);
    if (!makesJobs) return std::nullopt;
    job = BrowserJob{.id = "job-" + std::to_string(requests.size())};
    job->quickPost = request.quickPost;
    job->expiresAt = expiresAt;
    return job;
  }
  void clearJob(const std::string& id) override {
    cleared.push_back(id);
    if (job && job->id == id) job.reset();
  }
  void endAutomaticPosting(const std::string& id) override { ended.push_back(id); }
  [[nodiscard]] std::optional<std::string> firstChoice() const override { return browser; }
  void openInBrowser(const std::string& browserId, const std::string& address,
                     std::function<void(bool)> done) override {
    openedIn.push_back(browserId + " " + address);
    done(opensInBrowser);
  }
  int addListener(BrowserJobListener listener) override {
    listeners[++lastListener] = std::move(listener);
    return lastListener;
  }
  void removeListener(int id) override { listeners.erase(id); }

  // Reports on the current job unless the result names one.
  void report(BrowserFillResult result) {
    if (result.jobId.empty() && job) result.jobId = job->id;
    const auto copy = listeners;
    for (const auto& [id, listener] : copy) listener.result(result);
  }
  void serve(const std::string& id) {
    const auto copy = listeners;
    for (const auto& [key, listener] : copy) listener.served(id);
  }

  bool fills = true;
  bool makesJobs = true;
  bool opensInBrowser = false;
  std::optional<std::string> browser{};
  Timestamp expiresAt{};
  std::optional<BrowserJob> job{};
  std::vector<BrowserJobRequest> requests{};
  std::vector<std::string> cleared{};
  std::vector<std::string> ended{};
  std::vector<std::string> openedIn{};
  int dropped = 0;
  std::map<int, BrowserJobListener> listeners{};
  int lastListener = 0;
};

// Waits the test ends by hand.
struct ManualWaits {
  struct Wait {
    milliseconds duration;
    std::function<void()> expired;
    bool live = true;
  };
  HandoffTimerStart starter() {
    return [this](milliseconds duration, std::function<void()> expired) {
      auto wait = std::make_shared<Wait>(Wait{duration, std::move(expired)});
      all.push_back(wait);
      return std::function<void()>([wait] { wait->live = false; });
    };
  }
  [[nodiscard]] std::vector<std::shared_ptr<Wait>> running() const {
    std::vector<std::shared_ptr<Wait>> out;
    for (const auto& w : all) {
      if (w->live) out.push_back(w);
    }
    return out;
  }
  // The one running wait, which must last `duration`, runs out.
  void expire(milliseconds duration) {
    const auto live = running();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]->duration, duration);
    live[0]->live = false;
    live[0]->expired();
  }
  std::vector<std::shared_ptr<Wait>> all;
};

HandoffPlan pagePlan(const std::string& platformId, const std::string& page) {
  HandoffPlan plan;
  plan.platformId = platformId;
  plan.steps = "1. Press **Post**";
  plan.text = "Hello from the plan";
  plan.webAddress = page;
  return plan;
}

class AutomaticHandoffFlowTest : public WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    pins = handoffNetwork("pinterest", "Pinterest", "https://www.pinterest.com/pin-builder/");
    tumblr = handoffNetwork("tumblr", "Tumblr", "https://www.tumblr.com/new/text");
    open();
    services->core()->bridge = bridge;
    account("pin", "pinterest", PlatformTier::handoff);
    setSettings(true, false);
  }

  std::shared_ptr<testing::FakeAdapter> handoffNetwork(const std::string& id,
                                                       const std::string& name,
                                                       const std::string& page) {
    auto adapter = std::make_shared<testing::FakeAdapter>(id, name);
    adapter->descriptor_.tiers = {PlatformTier::handoff};
    adapter->onHandoff = [id, page](const PostVariant&) { return pagePlan(id, page); };
    registry->add(adapter);
    return adapter;
  }

  void setSettings(bool automatic, bool quickPost) {
    bool saved = false;
    services->saveSettings(services->settings().copyWith({.browserQuickPost = quickPost,
                                                          .browserOpenInFirst = true,
                                                          .automaticHandoffPosting = automatic}),
                           [&](const auto&) { saved = true; });
    ASSERT_TRUE(waitUntil([&] { return saved; }));
  }

  Post awaiting(const std::string& id, const std::vector<std::string>& accounts) {
    Post p = post(id, accounts, PostStatus::partial);
    for (auto& target : p.targets) target.status = TargetStatus::awaitingHandoff;
    store(p);
    return p;
  }

  // Starts the pass; the answer lands in `answered`.
  void start(const Post& p, bool background = true) {
    answered.reset();
    AutomaticHandoffOptions options;
    options.openPage = [this](const std::string& address) {
      opened.push_back(address);
      return pageOpens;
    };
    options.startTimer = waits.starter();
    AutomaticHandoff(*services, options).complete(p, signal, background, [this](Post after) {
      answered = std::move(after);
    });
  }
  void waitForJob() {
    ASSERT_TRUE(waitUntil([&] { return bridge->job.has_value(); }));
  }
  Post finished() {
    EXPECT_TRUE(waitUntil([&] { return answered.has_value(); }));
    return answered.value_or(Post{});
  }
  PostTarget storedTarget(const std::string& postId, const std::string& accountId) {
    const auto p = stored(postId);
    const auto target = p ? p->targetFor(accountId) : std::nullopt;
    return target.value_or(PostTarget{});
  }

  static BrowserFillResult result(BrowserPostState posted, BrowserAutomaticState automatic,
                                  std::optional<std::string> message = std::nullopt) {
    BrowserFillResult r;
    r.page = "https://www.pinterest.com/pin-builder/";
    r.posted = posted;
    r.automatic = automatic;
    r.message = std::move(message);
    return r;
  }

  std::shared_ptr<testing::FakeAdapter> pins;
  std::shared_ptr<testing::FakeAdapter> tumblr;
  std::shared_ptr<ScriptedBridge> bridge = std::make_shared<ScriptedBridge>();
  std::shared_ptr<CancellationSignal> signal = std::make_shared<CancellationSignal>();
  ManualWaits waits;
  std::vector<std::string> opened;
  bool pageOpens = true;
  std::optional<Post> answered;
};

TEST_F(AutomaticHandoffFlowTest, AConfirmedPostIsHandedOffAndItsDueNoticeWithdrawn) {
  notifications.show("due:p", "Time to post", "Hello", "open:p");
  const Post p = awaiting("p", {"pin"});
  start(p);
  waitForJob();

  ASSERT_EQ(bridge->requests.size(), 1u);
  const auto& job = bridge->requests[0];
  EXPECT_TRUE(job.automaticPosting);
  EXPECT_FALSE(job.quickPost);
  EXPECT_EQ(job.page, "https://www.pinterest.com/pin-builder/");
  EXPECT_EQ(job.platformId, "pinterest");
  EXPECT_EQ(job.networkName, "Pinterest");
  EXPECT_EQ(job.text, "Hello from the plan");
  EXPECT_EQ(job.steps, "1. Press **Post**");
  EXPECT_NE(std::find(job.hosts.begin(), job.hosts.end(), "pinterest.com"), job.hosts.end());
  EXPECT_EQ(opened, std::vector<std::string>{"https://www.pinterest.com/pin-builder/"});
  ASSERT_EQ(waits.running().size(), 1u);
  EXPECT_EQ(waits.running()[0]->duration, seconds(120));

  // Fetching the job restarts the reply wait; reports about other jobs change nothing.
  bridge->serve("job-1");
  EXPECT_EQ(waits.all.size(), 2u);
  EXPECT_EQ(waits.running().size(), 1u);
  BrowserFillResult stray = result(BrowserPostState::confirmed, BrowserAutomaticState::none);
  stray.jobId = "another";
  bridge->report(stray);
  EXPECT_FALSE(bridge->cleared.size());

  bridge->report(result(BrowserPostState::confirmed, BrowserAutomaticState::none));
  const Post after = finished();
  EXPECT_EQ(after.targets[0].status, TargetStatus::handedOff);
  EXPECT_EQ(storedTarget("p", "pin").status, TargetStatus::handedOff);
  EXPECT_FALSE(storedTarget("p", "pin").handoffNote);
  EXPECT_EQ(bridge->cleared, std::vector<std::string>{"job-1"});
  EXPECT_TRUE(bridge->listeners.empty());
  EXPECT_TRUE(waits.running().empty());
  EXPECT_EQ(server.closed.size(), 1u);
}

TEST_F(AutomaticHandoffFlowTest, EachReportLeavesItsNoteAndKeepsTheHandoffForTheUser) {
  using P = BrowserPostState;
  using A = BrowserAutomaticState;
  const std::string pressed =
      "Post was pressed on pinterest.com, but the post was not seen going up. Check the page "
      "before you post it again.";
  const std::string countdown =
      "The TOLVARA extension started posting on pinterest.com but did not report back. Check "
      "the page before you post it again.";
  struct Case {
    const char* name;
    std::vector<BrowserFillResult> reports;
    std::optional<milliseconds> expire;  // the wait that runs out at the end
    TargetStatus status;
    std::optional<std::string> note;
    bool endsAutomaticPosting;
  } cases[] = {
      {"user", {result(P::user, A::manual)}, {}, TargetStatus::handedOff, {}, false},
      {"pressed", {result(P::pressed, A::none)}, {}, TargetStatus::awaitingHandoff, pressed, false},
      {"none",
       {result(P::none, A::none)},
       {},
       TargetStatus::awaitingHandoff,
       "Filled in on pinterest.com, but that TOLVARA extension is older than 1.1.0 and does not "
       "post by itself. If you posted it there yourself, mark it as posted.",
       true},
      {"stopped",
       {result(P::none, A::stopped)},
       {},
       TargetStatus::awaitingHandoff,
       "Automatic posting was stopped on pinterest.com before Post was pressed. If you posted it "
       "there yourself, mark it as posted.",
       true},
      {"manual",
       {result(P::none, A::manual, "Choose a board")},
       {},
       TargetStatus::awaitingHandoff,
       "Not posted automatically. Choose a board. It was left filled in on pinterest.com: if you "
       "posted it there yourself, mark it as posted.",
       true},
      {"otherPage then silence",
       {result(P::none, A::otherPage)},
       seconds(120),
       TargetStatus::awaitingHandoff,
       {},
       false},
      {"countdown then silence",
       {result(P::none, A::countdown)},
       seconds(240),
       TargetStatus::awaitingHandoff,
       countdown,
       false},
      {"countdown then confirmed",
       {result(P::none, A::countdown), result(P::confirmed, A::none)},
       {},
       TargetStatus::handedOff,
       {},
       false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "p" + std::to_string(++n);
    bridge->ended.clear();
    start(awaiting(id, {"pin"}));
    waitForJob();
    for (const auto& r : c.reports) bridge->report(r);
    if (c.expire) waits.expire(*c.expire);
    const Post after = finished();
    EXPECT_EQ(after.targets[0].status, c.status);
    EXPECT_EQ(storedTarget(id, "pin").status, c.status);
    EXPECT_EQ(storedTarget(id, "pin").handoffNote, c.note);
    EXPECT_EQ(!bridge->ended.empty(), c.endsAutomaticPosting);
    EXPECT_FALSE(bridge->job);
    EXPECT_TRUE(waits.running().empty());
  }
  // Once a note was left on the target, a new start leaves it alone.
  const auto jobs = bridge->requests.size();
  start(*stored("p2"));
  finished();
  EXPECT_EQ(bridge->requests.size(), jobs);
}

TEST_F(AutomaticHandoffFlowTest, AQuickPostJobStaysFilledInUntilTheAfterFillWaitRunsOut) {
  setSettings(true, true);
  start(awaiting("p", {"pin"}));
  waitForJob();
  EXPECT_TRUE(bridge->requests[0].quickPost);
  bridge->report(result(BrowserPostState::none, BrowserAutomaticState::manual));
  EXPECT_EQ(bridge->ended, std::vector<std::string>{"job-1"});
  EXPECT_FALSE(answered);
  // A later report cannot replace the held note.
  bridge->report(result(BrowserPostState::none, BrowserAutomaticState::stopped));
  waits.expire(seconds(120));
  finished();
  EXPECT_EQ(storedTarget("p", "pin").handoffNote,
            "Not posted automatically. It was left filled in on pinterest.com: if you posted it "
            "there yourself, mark it as posted.");
}

TEST_F(AutomaticHandoffFlowTest, CancellingDuringACountdownWaitsForALastReport) {
  // A confirmed post in the stop wait still counts.
  start(awaiting("p", {"pin"}));
  waitForJob();
  bridge->report(result(BrowserPostState::none, BrowserAutomaticState::countdown));
  signal->cancel();
  ASSERT_TRUE(waitUntil([&] { return !bridge->ended.empty(); }));
  ASSERT_EQ(waits.running().size(), 1u);
  EXPECT_EQ(waits.running()[0]->duration, seconds(30));
  bridge->report(result(BrowserPostState::confirmed, BrowserAutomaticState::none));
  EXPECT_EQ(finished().targets[0].status, TargetStatus::handedOff);

  // Without one the target is cancelled when the stop wait runs out.
  signal = std::make_shared<CancellationSignal>();
  start(awaiting("q", {"pin"}));
  waitForJob();
  bridge->report(result(BrowserPostState::none, BrowserAutomaticState::countdown));
  signal->cancel();
  ASSERT_TRUE(waitUntil([&] {
    const auto live = waits.running();
    return live.size() == 1 && live[0]->duration == seconds(30);
  }));
  waits.expire(seconds(30));
  EXPECT_EQ(finished().targets[0].status, TargetStatus::cancelled);
  EXPECT_EQ(storedTarget("q", "pin").status, TargetStatus::cancelled);
}

TEST_F(AutomaticHandoffFlowTest, CancellingBeforeAReportCancelsTheRestAtOnce) {
  account("tum", "tumblr", PlatformTier::handoff);
  start(awaiting("p", {"pin", "tum"}));
  waitForJob();
  signal->cancel();
  const Post after = finished();
  EXPECT_EQ(bridge->requests.size(), 1u);  // the second network was never tried
  EXPECT_EQ(storedTarget("p", "pin").status, TargetStatus::cancelled);
  EXPECT_EQ(storedTarget("p", "tum").status, TargetStatus::cancelled);
  EXPECT_EQ(after.targets[1].status, TargetStatus::cancelled);
  EXPECT_FALSE(bridge->job);
}

TEST_F(AutomaticHandoffFlowTest, ANetworkThatStillWaitsKeepsTheDueNotice) {
  notifications.show("due:p", "Time to post", "Hello", "open:p");
  account("tum", "tumblr", PlatformTier::handoff);
  start(awaiting("p", {"pin", "tum"}));
  waitForJob();
  bridge->report(result(BrowserPostState::confirmed, BrowserAutomaticState::none));
  ASSERT_TRUE(waitUntil([&] { return bridge->requests.size() == 2 && bridge->job; }));
  EXPECT_EQ(bridge->requests[1].page, "https://www.tumblr.com/new/text");
  waits.expire(seconds(120));  // the extension never answers for the second one
  const Post after = finished();
  EXPECT_EQ(storedTarget("p", "pin").status, TargetStatus::handedOff);
  EXPECT_EQ(storedTarget("p", "tum").status, TargetStatus::awaitingHandoff);
  EXPECT_FALSE(storedTarget("p", "tum").handoffNote);
  EXPECT_EQ(after.targets[1].status, TargetStatus::awaitingHandoff);
  EXPECT_TRUE(server.closed.empty());
}

TEST_F(AutomaticHandoffFlowTest, TheChosenBrowserIsTriedFirstThenTheDefaultOne) {
  bridge->browser = "firefox";
  start(awaiting("p", {"pin"}));
  waitForJob();
  EXPECT_EQ(bridge->openedIn,
            std::vector<std::string>{"firefox https://www.pinterest.com/pin-builder/"});
  ASSERT_EQ(bridge->requests.size(), 2u);
  EXPECT_EQ(bridge->requests[0].browserId, "firefox");
  EXPECT_FALSE(bridge->requests[1].browserId);
  EXPECT_EQ(opened.size(), 1u);
  bridge->report(result(BrowserPostState::confirmed, BrowserAutomaticState::none));
  EXPECT_EQ(finished().targets[0].status, TargetStatus::handedOff);
}

TEST_F(AutomaticHandoffFlowTest, NothingIsTriedWhenTheRunOrTheBridgeDoesNotAllowIt) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool background;
    bool jobAsked;
  } cases[] = {
      {"interactive run", [] {}, false, false},
      {"no job made", [this] { bridge->makesJobs = false; }, true, true},
      {"page does not open", [this] { pageOpens = false; }, true, true},
      {"bridge cannot fill", [this] { bridge->fills = false; }, true, false},
      {"a job the user works on",
       [this] {
         bridge->job = BrowserJob{.id = "users"};
         bridge->job->expiresAt = clock.now() + std::chrono::minutes(5);
       },
       true, false},
      // The last two stay in force for what follows.
      {"setting off", [this] { setSettings(false, false); }, true, false},
      {"second account on the network",
       [this] {
         setSettings(true, false);
         account("pin2", "pinterest", PlatformTier::handoff);
       },
       true, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "p" + std::to_string(++n);
    bridge->fills = bridge->makesJobs = pageOpens = true;
    c.arrange();
    const auto before = bridge->requests.size();
    const Post p = awaiting(id, {"pin"});
    start(p, c.background);
    const Post after = finished();
    EXPECT_EQ(after, p);
    EXPECT_EQ(stored(id)->targets, p.targets);
    EXPECT_EQ(bridge->requests.size() > before, c.jobAsked);
    EXPECT_TRUE(waits.running().empty());
    EXPECT_TRUE(bridge->listeners.empty());
  }
  EXPECT_EQ(bridge->job->id, "users");
  EXPECT_EQ(bridge->dropped, 0);

  // An expired job is dropped and the pass goes on.
  bridge->job->expiresAt = clock.now() - seconds(1);
  account("solo", "tumblr", PlatformTier::handoff);
  start(awaiting("expired", {"solo"}));
  ASSERT_TRUE(waitUntil([&] { return bridge->job && bridge->job->id != "users"; }));
  EXPECT_EQ(bridge->dropped, 1);
  bridge->report(result(BrowserPostState::confirmed, BrowserAutomaticState::none));
  EXPECT_EQ(finished().targets[0].status, TargetStatus::handedOff);
}

TEST(AutomaticHandoffPage, TakesTheFirstHttpsPageTheExtensionFills) {
  HandoffPlan plan = pagePlan("pinterest", "https://www.pinterest.com/pin-builder/");
  EXPECT_EQ(automaticHandoffPage(plan), "https://www.pinterest.com/pin-builder/");
  plan.desktopUri = "http://www.pinterest.com/pin-builder/";  // not https
  plan.intentUri = "https://unknown.example/compose";         // not a page it fills
  EXPECT_EQ(automaticHandoffPage(plan), "https://www.pinterest.com/pin-builder/");
  plan.webAddress = "https://evilpinterest.com/";
  EXPECT_FALSE(automaticHandoffPage(plan));
  plan.intentUri = "https://m.facebook.com/composer";
  EXPECT_EQ(automaticHandoffPage(plan), "https://m.facebook.com/composer");
}

TEST(BrowserJobHosts, NameTheWholeNetwork) {
  EXPECT_EQ(browserJobHosts("https://twitter.com/compose", "x"),
            (std::vector<std::string>{"twitter.com", "x.com", "mobile.twitter.com"}));
  EXPECT_EQ(browserJobHosts("https://www.youtube.com/upload", "youtube"),
            (std::vector<std::string>{"www.youtube.com", "youtube.com", "m.youtube.com",
                                      "studio.youtube.com"}));
  EXPECT_TRUE(browserJobHosts(std::nullopt, "x").empty());
  EXPECT_TRUE(browserJobHosts("not an address", "x").empty());
  EXPECT_EQ(bareHost("  https://WWW.Tumblr.com/new "), "tumblr.com");
}

// The same pass over the real bridge, with the test as the extension in a paired browser.
TEST_F(AutomaticHandoffFlowTest, TheExtensionFinishesADuePostOverTheBridge) {
  const int port = testing::freePort();
  // The browser starts on a worker, so the window never waits for it.
  std::mutex launching;
  std::vector<std::string> launched;
  const auto launchedNow = [&] {
    std::lock_guard lock(launching);
    return launched;
  };
  IoBrowserBridgeOptions options;
  options.ports = {port};
  options.launcher = BrowserLauncher{
      .list =
          [] {
            return std::vector<InstalledBrowser>{{"/apps/chromium.desktop", "Chromium"}};
          },
      .open =
          [&](const std::string& program, const std::string& url) {
            std::lock_guard lock(launching);
            launched.push_back(program + " " + url);
            return true;
          },
      .exists = [](const std::string&) { return false; },
  };
  options.log = Logger("bridge");
  QTemporaryDir mediaFolder;
  QFile pixels(mediaFolder.filePath(QStringLiteral("photo1.jpg")));
  ASSERT_TRUE(pixels.open(QIODevice::WriteOnly));
  pixels.write("pixels of photo1");
  pixels.close();
  auto real = std::make_shared<IoBrowserBridge>(std::make_shared<InMemorySecretStore>(),
                                                mediaFolder.path().toStdString(), options);
  services->core()->bridge = real;
  real->start();
  ASSERT_TRUE(waitUntil([&] { return real->browsers().loaded(); }));  // read off the UI thread

  MediaAttachment photo;
  photo.id = "photo1";
  photo.path = pixels.fileName().toStdString();
  photo.mimeType = "image/jpeg";
  photo.sizeBytes = 15;
  pins->onHandoff = [photo](const PostVariant&) {
    HandoffPlan plan = pagePlan("pinterest", "https://www.pinterest.com/pin-builder/");
    plan.media = {photo};
    return plan;
  };

  // The extension, one request at a time on its own thread.
  struct Reply {
    int status = 0;
    std::string body;
    std::string type;
  };
  const auto extension = [port](const std::string& method, const std::string& path,
                                const std::string& token, const std::string& body = {}) {
    auto reply = std::async(std::launch::async, [=] {
      httplib::Client client("127.0.0.1", port);
      httplib::Headers headers{{"Origin", "chrome-extension://tolvara"}};
      if (!token.empty()) headers.emplace("Authorization", "bearer " + token);
      auto result = method == "GET" ? client.Get(path, headers)
                                    : client.Post(path, headers, body, "application/json");
      if (!result) return Reply{};
      return Reply{result->status, result->body, result->get_header_value("content-type")};
    });
    EXPECT_TRUE(waitUntil([&] { return reply.wait_for(seconds(0)) == std::future_status::ready; }));
    return reply.get();
  };

  // Pairing: the user asked for a code, and types it into the extension.
  EXPECT_FALSE(services->extensionFillsHandoffs());
  const auto code = real->startPairing();
  const Reply paired =
      extension("POST", "/v1/pair", {}, Json{{"code", code->code}, {"browser", "Chromium"}}.dump());
  ASSERT_EQ(paired.status, 200);
  const std::string token = Json::parse(paired.body)["token"];
  EXPECT_TRUE(services->extensionFillsHandoffs());

  notifications.show("due:p", "Time to post", "Hello", "open:p");
  const Post p = awaiting("p", {"pin"});
  start(p);
  ASSERT_TRUE(waitUntil([&] { return real->currentJob().has_value(); }));
  ASSERT_TRUE(waitUntil([&] { return !launchedNow().empty(); }));
  EXPECT_EQ(launchedNow(), std::vector<std::string>{
                               "/apps/chromium.desktop https://www.pinterest.com/pin-builder/"});
  EXPECT_TRUE(opened.empty());  // opened in the paired browser, not the default one

  const Reply job = extension("GET", "/v1/job?host=www.pinterest.com&page=tab-0001", token);
  ASSERT_EQ(job.status, 200);
  const Json fetched = Json::parse(job.body);
  EXPECT_EQ(fetched["text"], "Hello from the plan");
  EXPECT_EQ(fetched["autoPost"], true);
  EXPECT_EQ(fetched["preferred"], true);
  const std::string id = fetched["id"];
  const Reply media = extension("GET", "/v1/job/" + id + "/media/0", token);
  EXPECT_EQ(media.status, 200);
  EXPECT_EQ(media.body, "pixels of photo1");
  EXPECT_EQ(media.type, "image/jpeg");

  const Reply countdown = extension(
      "POST", "/v1/job/" + id + "/result", token,
      R"({"status":"filled","text":true,"media":1,"automatic":"countdown","page":"tab-0001"})");
  EXPECT_EQ(countdown.status, 204);
  EXPECT_FALSE(answered);
  const Reply posted = extension(
      "POST", "/v1/job/" + id + "/result", token,
      R"({"status":"filled","text":true,"media":1,"posted":"confirmed","automatic":"countdown","page":"tab-0001"})");
  EXPECT_EQ(posted.status, 204);

  const Post after = finished();
  EXPECT_EQ(after.targets[0].status, TargetStatus::handedOff);
  EXPECT_EQ(storedTarget("p", "pin").status, TargetStatus::handedOff);
  EXPECT_FALSE(storedTarget("p", "pin").handoffNote);
  EXPECT_FALSE(real->currentJob());
  EXPECT_EQ(extension("GET", "/v1/job?host=www.pinterest.com", token).status, 204);
  EXPECT_EQ(server.closed.size(), 1u);  // the due notice was withdrawn
  real->dispose();
}

}  // namespace
}  // namespace tolvara

// The "Browser extension" section against a real bridge on a free loopback port, with the
// extension played by the test: pairing with its countdown, the paired-browser tiles, the rows
// the hand-offs obey, and the extension's files.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <httplib.h>

#include <future>

#include "adapters/adapter_registry.h"
#include "platform/bridge_server.h"
#include "settings_fixture.h"
#include "state/app_services_core.h"
#include "state/automatic_handoff.h"
#include "storage/account_repository.h"
#include "storage/in_memory_secret_store.h"
#include "storage/post_repository.h"
#include "support/fake_adapter.h"
#include "support/local_server.h"
#include "support/screenshots.h"
#include "ui/settings/pair_browser_dialog.h"
#include "widgets/status_pill.h"
#include "widgets/toast.h"

namespace tolvara::settings_tests {
namespace {

using namespace std::chrono_literals;

const InstalledBrowser kFirefox{"/usr/share/applications/firefox-esr.desktop", "Firefox ESR"};
const InstalledBrowser kChrome{"/usr/share/applications/google-chrome.desktop", "Google Chrome"};
const InstalledBrowser kVivaldi{"/usr/share/applications/vivaldi-stable.desktop", "Vivaldi"};

class BrowserExtensionTest : public ::testing::Test {
 protected:
  explicit BrowserExtensionTest(int width = 1180)
      : f(width, 900, [this](AppServicesOptions& options) {
          registry = std::make_shared<AdapterRegistry>();
          auto pins = std::make_shared<testing::FakeAdapter>("pinterest", "Pinterest");
          pins->descriptor_.tiers = {PlatformTier::handoff};
          pins->onHandoff = [](const PostVariant&) {
            HandoffPlan plan;
            plan.platformId = "pinterest";
            plan.steps = "1. Press **Post**";
            plan.text = "Hello";
            plan.webAddress = "https://www.pinterest.com/pin-builder/";
            return std::optional<HandoffPlan>(plan);
          };
          registry->add(pins);
          options.registry = registry;
        }) {}

  void SetUp() override {
    IoBrowserBridgeOptions options;
    options.ports = {port};
    options.clock = [this] { return now; };
    options.launcher = BrowserLauncher{
        .list =
            [] {
              return std::vector<InstalledBrowser>{kChrome, kFirefox, kVivaldi};
            },
        .open =
            [this](const std::string& program, const std::string& url) {
              std::lock_guard lock(openedMutex);
              opened.emplace_back(program, url);
              return true;
            },
        .exists = [](const std::string&) { return false; },
    };
    options.log = Logger("bridge");
    bridge = std::make_shared<IoBrowserBridge>(store, std::filesystem::path(), options);
    f.services->core()->bridge = bridge;
    bridge->start();
    ASSERT_TRUE(waitUntil([&] { return bridge->browsers().loaded(); }));
  }
  void TearDown() override { bridge->dispose(); }

  SettingsScreen* open(SettingsScreenHooks hooks = {}) {
    hooks.clock = [this] { return now; };
    return f.open(std::move(hooks), QString("Browser extension"));
  }

  // The extension sends a code; answers the status.
  int sendCode(const std::string& code, const std::string& browser) {
    auto answer = std::async(std::launch::async, [p = port, code, browser] {
      httplib::Client client("127.0.0.1", p);
      auto result =
          client.Post("/v1/pair", {{"Origin", "chrome-extension://abc"}},
                      Json{{"code", code}, {"browser", browser}}.dump(), "application/json");
      return result ? result->status : 0;
    });
    EXPECT_TRUE(waitUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }));
    return answer.get();
  }
  void pair(const std::string& browser) {
    const auto code = bridge->startPairing();
    ASSERT_TRUE(code);
    ASSERT_EQ(sendCode(code->code, browser), 200);
    f.settle();
  }

  // A hand-off Pinterest account, the network the registry's fake adapter hands off.
  ConnectedAccount addPinterestAccount() {
    ConnectedAccount pin;
    pin.id = "pin";
    pin.platformId = "pinterest";
    pin.tier = PlatformTier::handoff;
    pin.displayName = "Pins";
    f.services->accountRepository()->upsert(pin);
    return pin;
  }

  QString help(const QString& row) {
    auto* r = f.find<SettingRow>(row);
    return r ? r->helpLabel()->text() : QString("(no row " + row + ")");
  }

  Timestamp now =
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  std::shared_ptr<AdapterRegistry> registry;
  SettingsFixture f;
  std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
  int port = testing::freePort();
  std::shared_ptr<IoBrowserBridge> bridge;
  std::mutex openedMutex;
  std::vector<std::pair<std::string, std::string>> opened;
};

// The code counts down to its end, a new one replaces it, and the browser that pairs with it is
// named once it is in the stored list.
TEST_F(BrowserExtensionTest, PairingCountsDownOffersANewCodeAndNamesThePairedBrowser) {
  open();
  EXPECT_EQ(help("browser-extension-paired"), "None yet.");
  f.click("browser-extension-pair");
  auto* dialog = f.window.findChild<PairBrowserDialog*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(bridge->pairing());
  const auto label = [&](const char* name) {
    return dialog->findChild<QLabel*>(QString(name))->text();
  };
  auto* newCode = dialog->findChild<QPushButton*>("pair-browser-new-code");
  EXPECT_FALSE(newCode->isVisible());

  now = bridge->pairing()->expiresAt - 61s;
  dialog->tick();
  EXPECT_EQ(label("pair-browser-heading"), "Your pairing code");
  EXPECT_EQ(label("pair-browser-remaining"), "Works once, for 1:01 more.");
  now = bridge->pairing()->expiresAt - 200ms;
  dialog->tick();
  EXPECT_EQ(label("pair-browser-remaining"), "Works once, for 0:01 more.");

  const std::string old = dialog->code().toStdString();
  now = bridge->pairing()->expiresAt;
  dialog->tick();
  EXPECT_EQ(label("pair-browser-heading"), "This code has expired");
  EXPECT_EQ(label("pair-browser-remaining"), "Make a new one to pair.");
  EXPECT_TRUE(newCode->isVisible());
  EXPECT_FALSE(bridge->pairing());  // the expired code no longer pairs anything
  EXPECT_EQ(sendCode(old, "Vivaldi"), 403);

  QTest::mouseClick(newCode, Qt::LeftButton);
  ASSERT_TRUE(bridge->pairing());
  EXPECT_FALSE(newCode->isVisible());
  EXPECT_EQ(label("pair-browser-remaining"), "Works once, for 5:00 more.");
  EXPECT_EQ(sendCode(dialog->code().toStdString(), "Vivaldi"), 200);
  ASSERT_TRUE(waitUntil([&] { return f.window.findChild<PairBrowserDialog*>() == nullptr; }));
  EXPECT_EQ(f.toasts->message(), "Paired with Vivaldi");
  // What the toast says is what the store holds.
  bridge->browsers().waitForSaves();
  const auto entry = store->read(kPairedBrowsersSecretId);
  ASSERT_TRUE(entry);
  const auto kept = readPairedBrowsers(entry->at("browsers"));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].label, "Vivaldi");
  ASSERT_TRUE(waitUntil([&] { return f.find<QWidget>("browser-tile-0") != nullptr; }));
  EXPECT_TRUE(waitUntil([&] {
    return help("browserOpenInFirst") == "Hand-offs open in Vivaldi, not your default browser.";
  }));
}

TEST_F(BrowserExtensionTest, TooManyWrongTriesEndTheCodeAndSaySo) {
  open();
  f.click("browser-extension-pair");
  auto* dialog = f.window.findChild<PairBrowserDialog*>();
  ASSERT_NE(dialog, nullptr);
  const std::string wrong = dialog->code() == "123456" ? "654321" : "123456";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sendCode(wrong, "Firefox"), 403);
  auto* message = dialog->findChild<QLabel*>("pair-browser-message");
  EXPECT_TRUE(waitUntil([&] {
    return message->text() == "Too many wrong tries, so the code was cancelled. Make a new one.";
  }));
  EXPECT_TRUE(dialog->findChild<QPushButton*>("pair-browser-new-code")->isVisible());
  dialog->reject();
}

// With the bridge off the status says so and nothing can be paired; listening names the port.
TEST_F(BrowserExtensionTest, StatusNamesThePortAndPairingNeedsAListeningBridge) {
  open();
  auto* status = f.find<SettingRow>("browser-extension-status");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(static_cast<StatusPill*>(status->control())->label(),
            "Listening on port " + QString::number(port));
  EXPECT_EQ(status->helpLabel()->text(), "Paired browsers can reach TOLVARA. Web pages cannot.");
  EXPECT_TRUE(f.find<QWidget>("browser-extension-pair")->isEnabled());
  bridge->stop();
  ASSERT_TRUE(waitUntil([&] {
    auto* s = f.find<SettingRow>("browser-extension-status");
    return s && static_cast<StatusPill*>(s->control())->label() == "Off";
  }));
  // The setting still asks for the bridge: it is on its way.
  EXPECT_EQ(help("browser-extension-status"), "Starting\u2026");
  EXPECT_FALSE(f.find<QWidget>("browser-extension-pair")->isEnabled());
}

// Two browsers of different programs: the order can be swapped or set per tile, each tile says
// which program opens its hand-offs (and the bridge opens them there), and Remove unpairs.
TEST_F(BrowserExtensionTest, TilesSetTheOrderTheProgramAndUnpair) {
  pair("Firefox");
  now += 1h;
  pair("Chrome");
  open();
  ASSERT_EQ(bridge->paired().size(), 2u);
  EXPECT_TRUE(help("browser-extension-paired").startsWith("In order of choice."));
  EXPECT_TRUE(help("browserOpenInFirst")
                  .startsWith("Hand-offs open in Firefox (the first one above that is installed)"));
  auto* opens = f.find<QComboBox>("opens-in-0");
  ASSERT_NE(opens, nullptr);
  EXPECT_EQ(opens->currentText(), "Firefox ESR");
  EXPECT_EQ(f.find<QComboBox>("opens-in-1")->currentText(), "Google Chrome");
  EXPECT_EQ(f.find<QWidget>("make-first-0"), nullptr);

  f.click("browser-extension-swap");
  ASSERT_TRUE(waitUntil([&] { return f.find<QComboBox>("opens-in-0") != nullptr; }));
  EXPECT_EQ(bridge->paired()[0].label, "Chrome");
  EXPECT_EQ(f.toasts->message(), "Chrome is now your first choice");
  f.click("make-first-1");
  ASSERT_TRUE(waitUntil([&] { return bridge->paired()[0].label == "Firefox"; }));

  // "Opens in", chosen with the keyboard: Vivaldi follows Firefox ESR in the list.
  opens = f.find<QComboBox>("opens-in-0");
  opens->setFocus();
  QTest::keyClick(opens, Qt::Key_Down);
  f.settle();
  EXPECT_EQ(bridge->paired()[0].app, kVivaldi.path);
  EXPECT_EQ(f.toasts->message(), "Hand-offs for this browser open in Vivaldi");
  EXPECT_EQ(bridge->firstChoice(), kVivaldi.path);

  f.click("remove-browser-1");
  ASSERT_TRUE(waitUntil([&] { return bridge->paired().size() == 1u; }));
  EXPECT_EQ(f.toasts->message(), "Chrome can no longer fill in posts. Pair it again to use it.");
  ASSERT_TRUE(waitUntil([&] { return f.find<QWidget>("browser-tile-1") == nullptr; }));
  EXPECT_EQ(f.find<QWidget>("browser-extension-swap"), nullptr);
}

// Browsers of one program (both Chrome) cannot be told apart by order: no Swap, no order text.
TEST_F(BrowserExtensionTest, BrowsersOfOneProgramOfferNoSwap) {
  pair("Chrome");
  pair("Chrome Beta");
  bridge->setProgram(bridge->paired()[1].token,
                     {"/usr/share/applications/google-chrome-beta.desktop", "Google Chrome Beta"});
  open();
  EXPECT_EQ(f.find<QWidget>("browser-extension-swap"), nullptr);
  EXPECT_TRUE(help("browser-extension-paired").startsWith("\"Opens in\" is the program"));
}

// Each switch is stored, survives a restart, and the hand-offs made afterwards follow it.
TEST_F(BrowserExtensionTest, SwitchesAreStored) {
  struct Case {
    const char* control;
    std::function<bool(const AppSettings&)> changed;
  };
  const std::vector<Case> cases{
      {"browserOpenInFirst", [](const AppSettings& s) { return !s.browserOpenInFirst; }},
      {"browserQuickPost", [](const AppSettings& s) { return !s.browserQuickPost; }},
      {"automaticHandoffPosting", [](const AppSettings& s) { return s.automaticHandoffPosting; }},
  };
  open();
  EXPECT_EQ(f.find<SettingSwitch>("browserQuickPost")->titleLabel()->text(),
            "Post with Ctrl+Enter");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    EXPECT_FALSE(c.changed(f.services->settings()));
    f.click(c.control);
    f.saved();
    EXPECT_TRUE(c.changed(f.services->settings()));
  }
  const AppSettings& after = f.restart();
  for (const auto& c : cases) EXPECT_TRUE(c.changed(after)) << c.control;
}

// The network chips show only while posting automatically is on; leaving a network out and
// putting it back is what the automatic pass reads, and X warns before it goes back in.
TEST_F(BrowserExtensionTest, NetworkChipsDecideWhereTheExtensionPostsByItself) {
  const ConnectedAccount pin = addPinterestAccount();
  ASSERT_TRUE(waitUntil([&] { return f.services->accounts()->items().size() == 1; }));
  ConnectedAccount x = pin;
  x.id = "x1";
  x.platformId = "x";
  const auto applies = [&](const ConnectedAccount& a) {
    return automaticPostingAppliesTo(true, f.services->settings(), a, {pin, x});
  };
  open();
  EXPECT_EQ(f.find<QWidget>("automatic-pinterest"), nullptr);
  f.click("automaticHandoffPosting");
  f.saved();
  ASSERT_TRUE(waitUntil([&] { return f.find<QAbstractButton>("automatic-pinterest"); }));
  EXPECT_TRUE(f.find<QAbstractButton>("automatic-pinterest")->isChecked());
  EXPECT_FALSE(f.find<QAbstractButton>("automatic-x")->isChecked());
  EXPECT_TRUE(f.find<QLabel>("automatic-warning")
                  ->text()
                  .startsWith("The terms of X, LinkedIn and Snapchat forbid scripted posting"));
  EXPECT_TRUE(applies(pin));
  EXPECT_FALSE(applies(x));

  f.click("automatic-pinterest");
  f.saved();
  EXPECT_FALSE(applies(pin));
  f.click("automatic-x");
  f.saved();
  EXPECT_TRUE(applies(x));
  EXPECT_EQ(f.toasts->message(), "X forbids scripted posting: your account may be suspended.");
  const std::vector<std::string> excluded{"linkedin", "snapchat", "pinterest"};
  EXPECT_EQ(f.services->settings().automaticHandoffExcludedPlatforms, excluded);

  // Off hides the chips and keeps the list for the next time.
  f.click("automaticHandoffPosting");
  f.saved();
  EXPECT_EQ(f.find<QWidget>("automatic-pinterest"), nullptr);
  EXPECT_EQ(f.services->settings().automaticHandoffExcludedPlatforms, excluded);
  EXPECT_FALSE(applies(x));
}

// From the rows to a real pass: with "Post automatically" on, Pinterest in and scripted Post
// clicks off, a finished background run hands its Pinterest hand-off to the extension, opened in
// the first-choice browser, without the quick post; left out, the hand-off waits for the user.
TEST_F(BrowserExtensionTest, TheAutomaticPassFollowsTheRows) {
  pair("Firefox");
  const ConnectedAccount pin = addPinterestAccount();
  ASSERT_TRUE(waitUntil([&] { return f.services->accounts()->items().size() == 1; }));
  open();
  f.click("automaticHandoffPosting");
  f.click("browserQuickPost");
  f.saved();
  ASSERT_TRUE(waitUntil([&] { return f.find<QAbstractButton>("automatic-pinterest"); }));

  const auto awaiting = [&](const std::string& id) {
    Post p;
    p.id = id;
    p.text = "Hello";
    p.createdAt = p.updatedAt = now;
    p.status = PostStatus::partial;
    PostTarget target;
    target.accountId = "pin";
    target.status = TargetStatus::awaitingHandoff;
    p.targets.push_back(target);
    f.services->postRepository()->upsert(p);
    return p;
  };
  std::optional<Post> answered;
  auto signal = std::make_shared<CancellationSignal>();
  AutomaticHandoffOptions options;
  options.openPage = [](const std::string&) { return true; };
  options.startTimer = [](std::chrono::milliseconds, std::function<void()>) {
    return std::function<void()>([] {});
  };
  const auto run = [&](const Post& p) {
    answered.reset();
    AutomaticHandoff(*f.services, options).complete(p, signal, true, [&](Post after) {
      answered = std::move(after);
    });
  };

  f.click("automatic-pinterest");  // left out
  f.saved();
  run(awaiting("p1"));
  ASSERT_TRUE(waitUntil([&] { return answered.has_value(); }));
  EXPECT_FALSE(bridge->currentJob());

  f.click("automatic-pinterest");  // back in
  f.saved();
  run(awaiting("p2"));
  ASSERT_TRUE(waitUntil([&] { return bridge->currentJob().has_value(); }));
  const BrowserJob job = *bridge->currentJob();
  EXPECT_TRUE(job.autoPost);
  EXPECT_FALSE(job.quickPost);
  EXPECT_EQ(job.program, std::optional<std::string>(kFirefox.path));
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard lock(openedMutex);
    return !opened.empty();
  }));
  {
    std::lock_guard lock(openedMutex);
    EXPECT_EQ(opened[0].first, kFirefox.path);
  }
  signal->cancel();
  ASSERT_TRUE(waitUntil([&] { return answered.has_value(); }));
}

// A copy that carries the extension shows its folder (the Chrome one inside when there is one);
// one without says so.
TEST_F(BrowserExtensionTest, ShowExtensionFilesRevealsTheFolderThisCopyHas) {
  QTemporaryDir dir;
  const std::filesystem::path folder = dir.path().toStdString();
  std::vector<std::filesystem::path> revealed;
  SettingsScreenHooks hooks;
  hooks.extensionFiles = [folder] { return std::optional<std::filesystem::path>(folder); };
  hooks.revealFolder = [&](const std::filesystem::path& p) {
    revealed.push_back(p);
    return true;
  };
  open(hooks);
  EXPECT_EQ(help("browser-extension-install"),
            "Load the bundled extension in Chrome, Edge or Firefox. The guide shows how.");
  f.click("browser-extension-files");
  std::filesystem::create_directory(folder / "chrome");
  f.click("browser-extension-files");
  ASSERT_EQ(revealed.size(), 2u);
  EXPECT_EQ(revealed[0], folder);
  EXPECT_EQ(revealed[1], folder / "chrome");
  EXPECT_FALSE(f.toasts->showing());
}

// The section with two paired browsers and the automatic networks, as a person sees it.
class BrowserExtensionShots : public BrowserExtensionTest {
 public:
  explicit BrowserExtensionShots(int width) : BrowserExtensionTest(width) {}
  void TestBody() override {}
  void shoot(const testing_support::ScreenshotSetting& at) {
    SetUp();
    pair("Firefox");
    now += 26h;
    pair("Chrome");
    AppSettings::Changes change;
    change.automaticHandoffPosting = true;
    bool saved = false;
    f.services->saveSettings(f.services->settings().copyWith(change),
                             [&](const auto&) { saved = true; });
    ASSERT_TRUE(waitUntil([&] { return saved; }));
    open();
    auto* section = f.screen->section("Browser extension");
    ASSERT_NE(section, nullptr);
    section->setFolded(false);
    f.settle();
    // Everything a row says fits its row: no text is cut at the section's edge.
    for (auto* label : section->findChildren<QLabel*>()) {
      if (!label->isVisible()) continue;
      const QRect box(label->mapTo(section, QPoint(0, 0)), label->size());
      EXPECT_TRUE(section->rect().contains(box)) << label->text().toStdString();
    }
    testing_support::saveScreenshot(section->grab().toImage(), "settings-browser-extension", at);
    TearDown();
  }
};

TEST(BrowserExtensionScreens, TilesAndAutomaticNetworks) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& at) {
    if (at.zoom != 1.0) return;
    BrowserExtensionShots shots(at.width);
    shots.shoot(at);
  });
}

}  // namespace
}  // namespace tolvara::settings_tests

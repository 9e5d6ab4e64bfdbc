// The "Browser extension" section against a real bridge on a free loopback port, with the
// extension played by the test: pairing with its countdown, the paired-browser tiles, the rows
// the hand-offs obey, and the extension's files.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <httplib.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

#include "a11y/a11y_walk.h"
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
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "ui/settings/browser_pairing.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/status_pill.h"
#include "widgets/toast.h"

namespace tolvara::settings_tests {
namespace {

using namespace std::chrono_literals;

const InstalledBrowser kFirefox{"/usr/share/applications/firefox-esr.desktop", "Firefox ESR"};
const InstalledBrowser kChrome{"/usr/share/applications/google-chrome.desktop", "Google Chrome"};
const InstalledBrowser kVivaldi{"/usr/share/applications/vivaldi-stable.desktop", "Vivaldi"};

// The secret store of the paired browsers, whose writes the test holds back or makes fail.
class ControlledSecretStore : public InMemorySecretStore {
 public:
  void write(const std::string& id, const SecretMap& values) override {
    std::unique_lock lock(mutex_);
    ++waiting_;
    released_.wait(lock, [&] { return !holding_; });
    --waiting_;
    if (failure_) throw std::runtime_error(*failure_);
    lock.unlock();
    InMemorySecretStore::write(id, values);
  }
  void holdWrites() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void releaseWrites() {
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    released_.notify_all();
  }
  void failWrites(std::string reason) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(reason);
  }
  int writesWaiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool holding_ = false;
  int waiting_ = 0;
  std::optional<std::string> failure_;
};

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
    options.pairingGuessInterval = 0ms;  // the test's codes are looked at as they come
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
  void TearDown() override {
    store->releaseWrites();
    bridge->dispose();
  }

  SettingsScreen* open(SettingsScreenHooks hooks = {}) {
    hooks.clock = [this] { return now; };
    return f.open(std::move(hooks), QString("Browser extension"));
  }

  // The extension sends a code; answers the status.
  int sendCode(const std::string& code, const std::string& browser,
               const std::string& origin = "chrome-extension://abc") {
    auto answer = std::async(std::launch::async, [p = port, code, browser, origin] {
      httplib::Client client("127.0.0.1", p);
      auto result =
          client.Post("/v1/pair", {{"Origin", origin}},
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
  std::shared_ptr<ControlledSecretStore> store = std::make_shared<ControlledSecretStore>();
  int port = testing::freePort();
  std::shared_ptr<IoBrowserBridge> bridge;
  std::mutex openedMutex;
  std::vector<std::pair<std::string, std::string>> opened;
};

// The code stands under its row and counts down to its end, a new one replaces it, and the browser
// that pairs with it is named once the store holds it.
TEST_F(BrowserExtensionTest, PairingCountsDownOffersANewCodeAndNamesThePairedBrowser) {
  open();
  EXPECT_EQ(help("browser-extension-paired"), "None yet.");
  f.click("browser-extension-pair");
  ASSERT_TRUE(bridge->pairing());
  auto* pairing = f.screen->findChild<BrowserPairing*>();
  ASSERT_NE(pairing, nullptr);
  // The panel takes the button's place, inside the section: no window of its own.
  auto* row = f.find<SettingRow>("browser-extension-pair-row");
  ASSERT_NE(f.find<PairingCodePanel>("pairing-code-panel"), nullptr);
  EXPECT_TRUE(row->isAncestorOf(f.find<PairingCodePanel>("pairing-code-panel")));
  EXPECT_EQ(f.find<QWidget>("browser-extension-pair"), nullptr);
  EXPECT_TRUE(QApplication::topLevelWidgets().contains(&f.window));
  const auto label = [&](const char* name) { return f.find<QLabel>(QString(name))->text(); };
  const QString code = pairing->code();
  EXPECT_EQ(code.toStdString(), bridge->pairing()->code);
  EXPECT_EQ(label("pairing-code"), code.left(3) + " " + code.mid(3));
  EXPECT_FALSE(f.find<QWidget>("pairing-new-code")->isVisible());
  EXPECT_TRUE(f.find<QWidget>("pairing-cancel")->isVisible());

  struct Tick {
    std::chrono::microseconds before;
    const char* heading;
    const char* remaining;
  };
  for (const Tick& t : std::vector<Tick>{
           {61s, "Your pairing code", "Works once, for 1:01 more."},
           {200ms, "Your pairing code", "Works once, for 0:01 more."},
           {0s, "This code has expired", "Make a new one to pair."},
       }) {
    SCOPED_TRACE(t.remaining);
    now = bridge->pairing()->expiresAt - t.before;
    pairing->tick();
    EXPECT_EQ(label("pairing-code-heading"), t.heading);
    EXPECT_EQ(label("pairing-code-remaining"), t.remaining);
  }
  EXPECT_TRUE(f.find<QWidget>("pairing-new-code")->isVisible());
  // The extension is too late: the bridge refuses the code, and the page says why.
  EXPECT_EQ(sendCode(code.toStdString(), "Vivaldi"), 403);
  ASSERT_TRUE(f.waitShown([&] { return f.find<QWidget>("pairing-code-panel") == nullptr; }));
  EXPECT_EQ(f.toasts->message(), "The code expired. Make a new one.");
  EXPECT_FALSE(bridge->pairing());

  f.click("browser-extension-pair");
  now = bridge->pairing()->expiresAt;
  pairing->tick();
  f.click("pairing-new-code");
  ASSERT_TRUE(bridge->pairing());
  EXPECT_NE(pairing->code(), code);
  EXPECT_FALSE(f.find<QWidget>("pairing-new-code")->isVisible());
  EXPECT_EQ(label("pairing-code-remaining"), "Works once, for 5:00 more.");

  // The store answers only when the test lets it: the toast waits for it.
  store->holdWrites();
  EXPECT_EQ(sendCode(pairing->code().toStdString(), "Vivaldi"), 200);
  ASSERT_TRUE(f.waitShown([&] { return f.find<QWidget>("pairing-code-panel") == nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return store->writesWaiting() == 1; }));
  f.settle();
  EXPECT_NE(f.toasts->message(), "Paired with Vivaldi");
  store->releaseWrites();
  ASSERT_TRUE(waitUntil([&] { return f.toasts->message() == "Paired with Vivaldi"; }));
  // What the toast says is what the store holds.
  const auto entry = store->read(kPairedBrowsersSecretId);
  ASSERT_TRUE(entry);
  const auto kept = readPairedBrowsers(entry->at("browsers"));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].label, "Vivaldi");
  ASSERT_TRUE(f.waitShown([&] { return f.find<QWidget>("browser-tile-0") != nullptr; }));
  EXPECT_TRUE(waitUntil([&] {
    return help("browserOpenInFirst") == "Hand-offs open in Vivaldi, not your default browser.";
  }));
}

// A store that refuses the paired list: the toast gives its reason, and the browser is not left
// paired for this run only.
TEST_F(BrowserExtensionTest, APairingTheStoreRefusedIsToldAndUndone) {
  open();
  f.click("browser-extension-pair");
  auto* pairing = f.screen->findChild<BrowserPairing*>();
  ASSERT_NE(pairing, nullptr);
  store->failWrites("The keyring is locked.");
  EXPECT_EQ(sendCode(pairing->code().toStdString(), "Vivaldi"), 200);
  ASSERT_TRUE(waitUntil([&] {
    return f.toasts->message() == "Could not save the pairing with Vivaldi: The keyring is locked.";
  }));
  EXPECT_TRUE(bridge->paired().empty());
  EXPECT_FALSE(store->read(kPairedBrowsersSecretId));
  ASSERT_TRUE(f.waitShown([&] { return help("browser-extension-paired") == "None yet."; }));
  EXPECT_EQ(f.find<QWidget>("browser-tile-0"), nullptr);
  EXPECT_EQ(f.find<QWidget>("pairing-code-panel"), nullptr);
}

// Wrong codes, from every client together, leave the code on screen: a local program sending
// codes cannot take the user's away.
TEST_F(BrowserExtensionTest, WrongTriesLeaveTheCodeOnScreen) {
  open();
  f.click("browser-extension-pair");
  auto* pairing = f.screen->findChild<BrowserPairing*>();
  ASSERT_NE(pairing, nullptr);
  const std::string wrong = pairing->code() == "12345678" ? "87654321" : "12345678";
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(sendCode(wrong, "Firefox", "chrome-extension://guesser" + std::to_string(i)), 403);
  }
  f.settle();
  EXPECT_NE(f.find<QWidget>("pairing-code-panel"), nullptr);
  EXPECT_EQ(sendCode(pairing->code().toStdString(), "Firefox"), 200);
  ASSERT_TRUE(waitUntil([&] { return f.toasts->message() == "Paired with Firefox"; }));
}

// Every control of the code panel is named, reached by Tab and shows its focus. Driven by keys
// alone: opening the panel puts the focus on its first control, and every way it closes (Cancel,
// an expired code replaced, a browser paired) hands the focus back to "Pair a browser", never to a
// control that is gone or hidden.
TEST_F(BrowserExtensionTest, PairingWorksWithTheKeyboard) {
  // The focus is judged as the application draws it: its style and style sheet are in force, as
  // in the window.
  TolvaraApp::applyTheme(AppSettings{});
  open();
  f.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
  const auto focusIs = [&](const char* name) {
    return f.waitShown([&] {
      QWidget* w = QApplication::focusWidget();
      return w && w->objectName() == QLatin1String(name) && w->isVisible() && w->isEnabled();
    });
  };
  const auto focusName = [] {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName().toStdString() : std::string("(nothing)");
  };
  const auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), key, mods);
    f.settle();
  };

  f.find<QWidget>("browser-extension-pair")->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Space);
  ASSERT_TRUE(bridge->pairing());
  // Tab does not stop on the code, so the panel's first control takes the focus.
  EXPECT_FALSE(f.find<QWidget>("pairing-code")->focusPolicy() & Qt::TabFocus);
  ASSERT_TRUE(focusIs("pairing-cancel")) << focusName();
  std::vector<testing_support::WalkFinding> findings;
  testing_support::WalkTotals totals;
  testing_support::walkScope(&f.window, f.find<QWidget>("pairing-code-panel"),
                             "Browser extension pairing", {}, findings, totals);
  for (const auto& finding : findings) ADD_FAILURE() << finding.line().toStdString();
  EXPECT_EQ(testing_support::accessibleName(f.find<QWidget>("pairing-cancel")), "Cancel pairing");
  EXPECT_TRUE(testing_support::accessibleName(f.find<QWidget>("pairing-code"))
                  .startsWith("Your pairing code: "));

  // Cancel: the code is gone, the button is back and has the focus.
  press(Qt::Key_Space);
  EXPECT_FALSE(bridge->pairing());
  EXPECT_TRUE(f.waitShown([&] { return f.find<QWidget>("pairing-code-panel") == nullptr; }));
  ASSERT_TRUE(focusIs("browser-extension-pair")) << focusName();

  // An expired code: Shift+Tab from Cancel reaches "New code", which hides itself once pressed;
  // the focus moves to Cancel of the new code.
  press(Qt::Key_Space);
  ASSERT_TRUE(focusIs("pairing-cancel")) << focusName();
  auto* pairing = f.screen->findChild<BrowserPairing*>();
  ASSERT_NE(pairing, nullptr);
  const QString first = pairing->code();
  now = bridge->pairing()->expiresAt;
  pairing->tick();
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(focusIs("pairing-new-code")) << focusName();
  press(Qt::Key_Space);
  ASSERT_TRUE(bridge->pairing());
  EXPECT_NE(pairing->code(), first);
  ASSERT_TRUE(focusIs("pairing-cancel")) << focusName();

  // A browser pairs while the focus is on the panel: it lands on the button again.
  EXPECT_EQ(sendCode(pairing->code().toStdString(), "Vivaldi"), 200);
  ASSERT_TRUE(waitUntil([&] { return f.toasts->message() == "Paired with Vivaldi"; }));
  ASSERT_TRUE(focusIs("browser-extension-pair")) << focusName();

  // A code that ran out and was refused: the same.
  press(Qt::Key_Space);
  ASSERT_TRUE(focusIs("pairing-cancel")) << focusName();
  now = bridge->pairing()->expiresAt;
  pairing->tick();
  EXPECT_EQ(sendCode(pairing->code().toStdString(), "Firefox"), 403);
  ASSERT_TRUE(
      waitUntil([&] { return f.toasts->message() == "The code expired. Make a new one."; }));
  ASSERT_TRUE(focusIs("browser-extension-pair")) << focusName();
}

// Leaving the page takes the code out of the bridge: it is typed nowhere any more.
TEST_F(BrowserExtensionTest, LeavingThePageEndsTheCode) {
  open();
  f.click("browser-extension-pair");
  ASSERT_TRUE(bridge->pairing());
  const std::string code = bridge->pairing()->code;
  delete f.screen;
  f.screen = nullptr;
  f.page = nullptr;
  EXPECT_FALSE(bridge->pairing());
  EXPECT_EQ(sendCode(code, "Vivaldi"), 403);
  EXPECT_TRUE(bridge->paired().empty());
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

// After joining sync the page stands at Sync while the other device's setting and accounts come in
// one after another and give this section, above Sync, more rows: Sync stays where it was read,
// and stays the current section, though the page above it grew.
TEST_F(BrowserExtensionTest, RowsArrivingAboveKeepTheSectionInViewWhereItWas) {
  SettingsScreenHooks hooks;
  hooks.clock = [this] { return now; };
  SettingsScreen* screen = f.open(std::move(hooks), QString("Sync"));
  ASSERT_TRUE(f.waitShown([&] { return !screen->jumping(); }));
  f.settle();
  QScrollBar* bar = screen->body()->verticalScrollBar();
  const auto syncInView = [&] { return f.scrollOf("Sync") - bar->value(); };
  const int before = syncInView();
  const int aboveBefore = screen->section("Browser extension")->height();
  ASSERT_GT(bar->value(), 0) << "the page opened scrolled to Sync";
  ASSERT_EQ(screen->current(), QString("Sync"));

  AppSettings::Changes change;
  change.automaticHandoffPosting = true;
  bool saved = false;
  f.services->saveSettings(f.services->settings().copyWith(change),
                           [&](const auto&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  ASSERT_TRUE(waitUntil([&] { return f.find<QWidget>("automatic-warning") != nullptr; }));
  f.settle();
  EXPECT_EQ(syncInView(), before) << "after the other device's setting";

  const char* networks[] = {"instagram",   "reddit", "tumblr",         "whatsapp", "threads",
                            "facebook",    "tiktok", "youtube",        "substack", "behance",
                            "artstation",  "cara",   "pixiv",          "itaku",    "newgrounds",
                            "furaffinity", "weasyl", "google_business"};
  for (const char* network : networks) {
    ConnectedAccount a;
    a.id = std::string("joined-") + network;
    a.platformId = network;
    a.tier = PlatformTier::handoff;
    a.displayName = network;
    f.services->accountRepository()->upsert(a);
  }
  ASSERT_TRUE(waitUntil([&] {
    return f.services->accounts()->items().size() == std::size(networks) &&
           f.find<QWidget>("automatic-weasyl") != nullptr;
  }));
  f.settle();
  // The fault's condition: the section above Sync did grow.
  ASSERT_GT(screen->section("Browser extension")->height(), aboveBefore + 60);
  EXPECT_EQ(syncInView(), before) << "after the other device's accounts";
  EXPECT_EQ(screen->current(), QString("Sync"));
  testing_support::saveScreenshot(f.window.grab().toImage(), "settings-rows-arriving-above",
                                  {false, 1180, 1.0});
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
    // A code on screen, a minute and a bit left.
    f.click("browser-extension-pair");
    now = bridge->pairing()->expiresAt - 61s;
    f.screen->findChild<BrowserPairing*>()->tick();
    f.settle();
    testing_support::expectShowsText(section, "Your pairing code");
    testing_support::expectShowsText(section, "Works once, for 1:01 more.");
    testing_support::expectShownWithin(section, "pairing-code");
    testing_support::expectShownWithin(section, "pairing-cancel");
    // The code is drawn whole and large: its line is as wide as the words need.
    auto* code = f.find<QLabel>("pairing-code");
    EXPECT_GE(code->width(), code->sizeHint().width());
    // Everything a row says fits its row: no text is cut at the section's edge.
    for (auto* label : section->findChildren<QLabel*>()) {
      if (!label->isVisible()) continue;
      const QRect box(label->mapTo(section, QPoint(0, 0)), label->size());
      EXPECT_TRUE(section->rect().contains(box)) << label->text().toStdString();
    }
    const QImage shot = section->grab().toImage();
    testing_support::expectThemeBrightness(shot, at.dark);
    testing_support::saveScreenshot(shot, "settings-browser-extension", at);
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

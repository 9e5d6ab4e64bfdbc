// The paired browsers: their stored form, the operations on the list, and which browser program
// each one opens pages in.
#include "platform/paired_browsers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "storage/in_memory_secret_store.h"
#include "support/manual_clock.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

const Timestamp kPairedAt = *parseTimestamp("2026-03-01T09:00:00Z");

PairedBrowser browser(const std::string& label, const std::string& token,
                      std::optional<std::string> app = std::nullopt) {
  return {label, token, kPairedAt, kPairedAt, std::move(app), std::nullopt};
}

// A keychain that is locked for its first reads, and tells on which thread it was read.
class LockedAtFirstStore : public InMemorySecretStore {
 public:
  explicit LockedAtFirstStore(int lockedReads) : lockedReads_(lockedReads) {}
  std::optional<SecretMap> read(const std::string& id) override {
    readOnUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    ++reads;
    if (lockedReads_-- > 0) throw std::runtime_error("the keyring is locked");
    return InMemorySecretStore::read(id);
  }
  std::atomic<bool> readOnUiThread{false};
  std::atomic<int> reads{0};

 private:
  std::atomic<int> lockedReads_;
};

struct LogLines {
  std::vector<std::string> lines;
  Logger logger() {
    return Logger("bridge", [this](LogLevel, std::string_view, std::string_view message,
                                   const std::exception*) { lines.emplace_back(message); });
  }
};

class PairedBrowsersTest : public ::testing::Test {
 protected:
  std::unique_ptr<PairedBrowsers> make() {
    BrowserLauncher launcher;
    launcher.list = [this] {
      ++listed;
      return installed;
    };
    launcher.open = [this](const std::string& program, const std::string& url) {
      opened.push_back(program + " " + url);
      return true;
    };
    launcher.exists = [this](const std::string& program) {
      return std::find(existing.begin(), existing.end(), program) != existing.end();
    };
    return std::make_unique<PairedBrowsers>(store, launcher, clock.clock(), log.logger(),
                                            [this] { ++changes; });
  }
  std::vector<PairedBrowser> stored() {
    const auto entry = store->read(kPairedBrowsersSecretId);
    if (!entry) return {};
    return readPairedBrowsers(entry->at("browsers"));
  }
  static std::vector<std::string> labels(const std::vector<PairedBrowser>& list) {
    std::vector<std::string> out;
    for (const auto& b : list) out.push_back(b.label);
    return out;
  }

  std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
  testing::ManualClock clock{kPairedAt};
  LogLines log;
  std::vector<InstalledBrowser> installed{};
  std::vector<std::string> existing{};
  std::vector<std::string> opened{};
  int listed = 0;
  int changes = 0;
};

TEST(PairedBrowsersFormTest, WritesAndReadsTheStoredEntry) {
  PairedBrowser full = browser("Chrome", "tok-1", "/usr/share/applications/google-chrome.desktop");
  full.appName = "Google Chrome";
  full.lastSeen = kPairedAt + 90s;
  PairedBrowser nameless = browser("Firefox", "tok-2");
  nameless.appName = "never written without an app";
  const SecretMap entry = pairedBrowsersEntry({full, nameless});
  ASSERT_EQ(entry.size(), 1u);
  EXPECT_EQ(entry.at("browsers"),
            R"([{"label":"Chrome","token":"tok-1","createdAt":"2026-03-01T09:00:00.000Z",)"
            R"("lastSeen":"2026-03-01T09:01:30.000Z","app":"/usr/share/applications/google-)"
            R"(chrome.desktop","appName":"Google Chrome"},{"label":"Firefox","token":"tok-2",)"
            R"("createdAt":"2026-03-01T09:00:00.000Z","lastSeen":"2026-03-01T09:00:00.000Z"}])");
  nameless.appName.reset();
  EXPECT_EQ(readPairedBrowsers(entry.at("browsers")), (std::vector<PairedBrowser>{full, nameless}));
}

TEST(PairedBrowsersFormTest, ReadsMissingValuesAndRefusesWrongTypes) {
  const auto read =
      readPairedBrowsers(R"([{"token":"a","createdAt":"garbage","app":""},)"
                         R"({"label":"No token"},{"label":"Empty","token":""},7,)"
                         R"({"label":"Edge","token":"b","createdAt":"2026-03-01T09:00:00Z"}])");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].label, "Browser");
  EXPECT_EQ(read[0].createdAt, Timestamp{});
  EXPECT_EQ(read[0].lastSeen, Timestamp{});
  EXPECT_FALSE(read[0].app);
  EXPECT_EQ(read[1].lastSeen, kPairedAt);
  EXPECT_THROW((void)readPairedBrowsers(R"([{"label":3,"token":"a"}])"), std::exception);
  EXPECT_THROW((void)readPairedBrowsers(R"({"label":"x"})"), std::exception);
}

TEST_F(PairedBrowsersTest, LoadsOnceAndDropsBrowsersWithoutToken) {
  store->write(kPairedBrowsersSecretId,
               {{"browsers", R"([{"label":"A","token":"a"},{"label":"B","token":""}])"}});
  auto list = make();
  list->load();
  EXPECT_EQ(labels(list->list()), (std::vector<std::string>{"A"}));
  store->write(kPairedBrowsersSecretId, {{"browsers", "[]"}});
  list->load();
  EXPECT_EQ(list->list().size(), 1u);
}

// A damaged entry holds no pairing anyone could use: pairing starts afresh instead of being
// refused until the user finds "Forget all".
TEST_F(PairedBrowsersTest, ADamagedStoredListGivesWayToNewPairings) {
  for (const std::string damaged :
       {R"([{"label":"A","token":5}])", R"({"label":"A"})", "[{not json", R"("text")"}) {
    SCOPED_TRACE(damaged);
    store->write(kPairedBrowsersSecretId, {{"browsers", damaged}});
    log.lines.clear();
    auto list = make();
    list->load();
    EXPECT_TRUE(list->loaded());
    EXPECT_TRUE(list->list().empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(
        log.lines.front().starts_with("Browser bridge: the stored paired browsers are damaged, "
                                      "so pairing starts from an empty list: "));
    EXPECT_TRUE(list->add(browser("C", "c")));
    list->waitForSaves();
    EXPECT_EQ(labels(stored()), (std::vector<std::string>{"C"}));
  }
}

// A keyring locked at start must not pass for an empty list: nothing is saved over the stored
// pairings until they have been read, and reading again (off the UI thread) brings them back.
TEST_F(PairedBrowsersTest, AListThatCouldNotBeReadIsNeverSavedOver) {
  auto locked = std::make_shared<LockedAtFirstStore>(1);
  store = locked;
  store->write(kPairedBrowsersSecretId,
               {{"browsers", R"([{"label":"A","token":"a"},{"label":"B","token":"b"}])"}});
  auto list = make();
  list->load();
  EXPECT_FALSE(list->loaded());
  EXPECT_TRUE(list->list().empty());
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Browser bridge: could not read the paired "
                                                 "browsers: the keyring is locked"}));
  EXPECT_FALSE(list->add(browser("C", "c")));
  list->remove("a");
  list->makeFirst("b");
  list->setProgram("a", {"/apps/a.desktop", "A"});
  list->swapFirstTwo();
  EXPECT_FALSE(list->firstChoice());
  list->waitForSaves();
  EXPECT_EQ(locked->reads.load(), 1);  // a failed read is not tried again on this thread
  EXPECT_EQ(labels(stored()), (std::vector<std::string>{"A", "B"}));

  QObject context;
  list->loadInBackground(&context);
  ASSERT_TRUE(testing_support::waitUntil([&] { return list->loaded(); }));
  EXPECT_FALSE(locked->readOnUiThread.load());
  EXPECT_EQ(labels(list->list()), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(list->add(browser("C", "c")));
  list->waitForSaves();
  EXPECT_EQ(labels(stored()), (std::vector<std::string>{"A", "B", "C"}));

  // Forgetting every browser needs nothing of the stored list.
  auto unread = std::make_shared<LockedAtFirstStore>(1);
  store = unread;
  store->write(kPairedBrowsersSecretId, {{"browsers", R"([{"label":"A","token":"a"}])"}});
  auto other = make();
  other->load();
  other->forgetAll();
  other->waitForSaves();
  EXPECT_FALSE(store->read(kPairedBrowsersSecretId));
}

TEST_F(PairedBrowsersTest, ChangesAreSavedInOrderAndForgettingDeletesTheEntry) {
  auto list = make();
  list->add(browser("A", "a"));
  list->add(browser("B", "b"));
  list->add(browser("C", "c"));
  list->makeFirst("c");
  list->waitForSaves();
  EXPECT_EQ(labels(stored()), (std::vector<std::string>{"C", "A", "B"}));
  list->remove("a");
  list->setProgram("b", {"/apps/b.desktop", "Bee"});
  list->setProgram("nobody", {"/apps/x.desktop", "X"});
  list->waitForSaves();
  const auto saved = stored();
  EXPECT_EQ(labels(saved), (std::vector<std::string>{"C", "B"}));
  EXPECT_EQ(saved[1].app, "/apps/b.desktop");
  EXPECT_EQ(saved[1].appName, "Bee");
  list->forgetAll();
  list->waitForSaves();
  EXPECT_FALSE(store->read(kPairedBrowsersSecretId));
  EXPECT_GE(changes, 5);
}

// A store that refuses writes while told to.
class RefusingStore : public InMemorySecretStore {
 public:
  void write(const std::string& id, const SecretMap& values) override {
    if (refuse) throw std::runtime_error("the keyring is locked");
    InMemorySecretStore::write(id, values);
  }
  std::atomic<bool> refuse{false};
};

// An added browser is confirmed only once the list holding it is written; one the store refused
// leaves the list again, and a later save that had written it is undone.
TEST_F(PairedBrowsersTest, AnAddedBrowserStaysOnlyWhenTheStoreHoldsIt) {
  auto refusing = std::make_shared<RefusingStore>();
  store = refusing;
  auto list = make();
  QObject context;
  std::vector<std::optional<std::string>> answers;
  const auto answered = [&](const std::optional<std::string>& error) { answers.push_back(error); };
  ASSERT_TRUE(list->add(browser("A", "a"), &context, answered));
  ASSERT_TRUE(testing_support::waitUntil([&] { return answers.size() == 1; }));
  EXPECT_EQ(answers[0], std::nullopt);
  EXPECT_EQ(labels(stored()), (std::vector<std::string>{"A"}));

  refusing->refuse = true;
  ASSERT_TRUE(list->add(browser("B", "b"), &context, answered));
  EXPECT_EQ(labels(list->list()), (std::vector<std::string>{"A", "B"}));
  ASSERT_TRUE(testing_support::waitUntil([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[1], "the keyring is locked");
  EXPECT_EQ(labels(list->list()), (std::vector<std::string>{"A"}));

  // The store comes back before the answer does, and a later change writes the new browser:
  // taking it out writes the list again.
  refusing->refuse = false;
  list->waitForSaves();
  {
    refusing->refuse = true;
    ASSERT_TRUE(list->add(browser("C", "c"), &context, answered));
    list->waitForSaves();
    refusing->refuse = false;
    list->makeFirst("c");
    list->waitForSaves();
    EXPECT_EQ(labels(stored()), (std::vector<std::string>{"C", "A"}));
  }
  ASSERT_TRUE(testing_support::waitUntil([&] { return answers.size() == 3; }));
  EXPECT_TRUE(answers[2].has_value());
  list->waitForSaves();
  EXPECT_EQ(labels(list->list()), (std::vector<std::string>{"A"}));
  EXPECT_EQ(labels(stored()), (std::vector<std::string>{"A"}));
}

TEST_F(PairedBrowsersTest, SwapFirstTwoLooksForAnotherProgram) {
  auto list = make();
  list->add(browser("Chrome", "a", "/apps/chrome.desktop"));
  list->add(browser("Chrome work", "b", "/apps/CHROME.desktop"));
  list->add(browser("Firefox", "c"));
  list->swapFirstTwo();
  EXPECT_EQ(labels(list->list()), (std::vector<std::string>{"Firefox", "Chrome", "Chrome work"}));

  auto same = make();
  same->forgetAll();
  same->add(browser("Chrome", "a", "/apps/chrome.desktop"));
  same->add(browser("Chrome 2", "b", "/apps/chrome.desktop"));
  same->swapFirstTwo();
  EXPECT_EQ(labels(same->list()), (std::vector<std::string>{"Chrome 2", "Chrome"}));
}

TEST_F(PairedBrowsersTest, GuessesProgramsAndChoosesTheFirstAvailableBrowser) {
  installed = {{"/apps/google-chrome.desktop", "Google Chrome"}};
  store->write(
      kPairedBrowsersSecretId,
      {{"browsers", R"([{"label":"Firefox","token":"f"},{"label":"Chrome","token":"c"}])"}});
  auto list = make();
  list->load();
  list->waitForSaves();
  EXPECT_FALSE(list->list()[0].app);  // no Firefox here
  EXPECT_EQ(list->list()[1].app, "/apps/google-chrome.desktop");
  EXPECT_EQ(stored()[1].appName, "Google Chrome");

  const auto choice = list->firstChoice();
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->first.label, "Chrome");
  EXPECT_EQ(choice->second.path, "/apps/google-chrome.desktop");

  // A program that left the list still counts while its entry exists.
  list->setProgram("f", {"/opt/firefox.desktop", "Firefox"});
  EXPECT_EQ(list->firstChoice()->first.label, "Chrome");
  existing = {"/opt/firefox.desktop"};
  EXPECT_EQ(list->firstChoice()->first.label, "Firefox");
  EXPECT_EQ(listed, 1);  // listed once and kept
  (void)list->installedBrowsers(true);
  EXPECT_EQ(listed, 2);
}

TEST_F(PairedBrowsersTest, AuthenticatesByTokenAndRefreshesLastSeenAtMostOnceAMinute) {
  auto list = make();
  list->add(browser("A", "token-a"));
  list->add(browser("B", "token-b"));
  EXPECT_FALSE(list->authenticate("token-"));
  EXPECT_FALSE(list->authenticate("token-c"));
  EXPECT_FALSE(list->authenticate(""));
  clock.advance(59s);
  EXPECT_EQ(list->authenticate("token-b")->label, "B");
  EXPECT_EQ(list->list()[1].lastSeen, kPairedAt);
  clock.advance(1s);
  EXPECT_EQ(list->authenticate("token-b")->lastSeen, kPairedAt + 60s);
  list->waitForSaves();
  EXPECT_EQ(stored()[1].lastSeen, kPairedAt + 60s);
}

TEST_F(PairedBrowsersTest, OpensOnlyWebAddresses) {
  auto list = make();
  EXPECT_FALSE(list->openInBrowser("/apps/chrome.desktop", "file:///etc/passwd"));
  EXPECT_FALSE(list->openInBrowser("/apps/chrome.desktop", "javascript:alert(1)"));
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(list->openInBrowser("/apps/chrome.desktop", "https://www.tumblr.com/new"));
  EXPECT_EQ(opened, (std::vector<std::string>{"/apps/chrome.desktop https://www.tumblr.com/new"}));
}

TEST(InstalledBrowsersTest, ReadsBrowserDesktopEntries) {
  QTemporaryDir user;
  QTemporaryDir system;
  const auto write = [](const QTemporaryDir& dir, const char* name, const char* text) {
    QFile file(QDir(dir.path()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  };
  write(system, "firefox-esr.desktop",
        "[Desktop Entry]\nType=Application\nName=Firefox ESR\nName[de]=Feuerfuchs\n"
        "Categories=Network;WebBrowser;\n[Desktop Action new]\nName=New Window\n");
  write(system, "chromium.desktop",
        "[Desktop Entry]\nType=Application\nName=Chromium\nCategories=Network;WebBrowser;\n");
  write(system, "editor.desktop",
        "[Desktop Entry]\nType=Application\nName=Editor\nCategories=Utility;\n");
  write(system, "hidden.desktop",
        "[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\n"
        "Categories=WebBrowser;\n");
  // The user's entry of the same id hides the system's one.
  write(user, "chromium.desktop",
        "[Desktop Entry]\nType=Application\nName=Chromium\nHidden=true\n");
  const auto found =
      installedBrowsersIn({user.path().toStdString(), system.path().toStdString(), "/nonexistent"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Firefox ESR");
  EXPECT_EQ(found[0].path, QDir(system.path()).filePath("firefox-esr.desktop").toStdString());
}

TEST(ConstantTimeEqualsTest, ComparesWholeTexts) {
  EXPECT_TRUE(constantTimeEquals("abc", "abc"));
  EXPECT_FALSE(constantTimeEquals("abc", "abd"));
  EXPECT_FALSE(constantTimeEquals("abc", "abcd"));
  EXPECT_TRUE(constantTimeEquals("", ""));
}

}  // namespace
}  // namespace tolvara

// The browsers paired with the extension bridge: their list in the user's order of preference,
// kept in the secret store, and the browser program each one runs in, so that hand-off pages
// open where the extension can fill them.
#pragma once

#include <QThreadPool>

class QObject;

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "handoff/browser_job.h"
#include "storage/secret_store.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

// The secret-store id of the paired browsers.
inline constexpr const char* kPairedBrowsersSecretId = "tolvara.browser";

// Equal texts, compared in a time that depends only on their lengths.
[[nodiscard]] bool constantTimeEquals(std::string_view a, std::string_view b);

// The stored form: {"browsers": the JSON array text}.
[[nodiscard]] SecretMap pairedBrowsersEntry(const std::vector<PairedBrowser>& browsers);
// Reads the JSON array text; throws std::runtime_error when a value has the wrong type. Browsers
// without a token are dropped.
[[nodiscard]] std::vector<PairedBrowser> readPairedBrowsers(const std::string& json);

// What the platform does with browser programs; a program is the path of its desktop entry.
struct BrowserLauncher {
  std::function<std::vector<InstalledBrowser>()> list{};
  std::function<bool(const std::string& program, const std::string& url)> open{};
  // Whether a program outside the list can still be launched.
  std::function<bool(const std::string& program)> exists{};
};

// The web browsers among the desktop entries of these "applications" folders (earlier folders
// win for the same entry), sorted by name.
[[nodiscard]] std::vector<InstalledBrowser> installedBrowsersIn(
    const std::vector<std::string>& folders);
// This desktop's browsers from the XDG data folders, launched with "gio launch".
[[nodiscard]] BrowserLauncher desktopBrowserLauncher();
// Opens a web address (http or https only) in the program; false, logged, when that fails.
// Blocks while the program starts: call it off the UI thread.
bool openPageIn(const BrowserLauncher& launcher, const Logger& log, const std::string& program,
                const std::string& url);

// The paired list. Lives on the UI thread; reads and saves run one after another on a thread of
// their own. Until the stored list has been read, nothing counts as paired and the list refuses
// changes (only forgetting every browser needs nothing of it), so a failed read can never be
// saved over what the store holds.
class PairedBrowsers {
 public:
  PairedBrowsers(std::shared_ptr<SecretStore> store, BrowserLauncher launcher, Clock clock,
                 Logger log, std::function<void()> changed);
  ~PairedBrowsers();
  PairedBrowsers(const PairedBrowsers&) = delete;
  PairedBrowsers& operator=(const PairedBrowsers&) = delete;

  // Reads the stored list on this thread unless it was read already; a failed read leaves the
  // list unread.
  void load();
  // The same on the list's thread of work; the result is taken in on `context`'s thread. Does
  // nothing while a read is under way or once the list is read.
  void loadInBackground(QObject* context);
  [[nodiscard]] bool loaded() const { return loaded_; }
  [[nodiscard]] const std::vector<PairedBrowser>& list() const { return list_; }

  // Whether a save of the list was written; the store's reason when it was not.
  using Stored = std::function<void(const std::optional<std::string>& error)>;

  // False, with nothing saved, when the stored list could not be read. `stored` learns on
  // `context`'s thread whether the list holding the browser was written; when it was not, the
  // browser is taken out of the list again first, since the store does not hold it.
  bool add(PairedBrowser browser, QObject* context = nullptr, Stored stored = {});
  void remove(const std::string& token);
  void forgetAll();
  void setProgram(const std::string& token, const InstalledBrowser& program);
  void makeFirst(const std::string& token);
  // Puts first the next browser that runs in another program than the first one.
  void swapFirstTwo();

  // The paired browser with this bearer token (every token compared, in constant time); its
  // last-seen time is refreshed at most once a minute.
  std::optional<PairedBrowser> authenticate(const std::string& token);

  [[nodiscard]] std::vector<InstalledBrowser> installedBrowsers(bool refresh = false);
  [[nodiscard]] std::optional<InstalledBrowser> programFor(
      const PairedBrowser& browser, const std::vector<InstalledBrowser>& installed) const;
  // The first paired browser whose program can be launched, with that program.
  [[nodiscard]] std::optional<std::pair<PairedBrowser, InstalledBrowser>> firstChoice();
  bool openInBrowser(const std::string& program, const std::string& url);
  [[nodiscard]] const BrowserLauncher& launcher() const { return launcher_; }
  [[nodiscard]] bool browserAvailable(const std::string& program);
  // Gives browsers without a program the installed one of the same family.
  void guessPrograms();

  // Blocks until every save asked for so far is written.
  void waitForSaves();
  // Stops guessing programs (the bridge is going away).
  void dispose() { disposed_ = true; }

 private:
  struct Read;
  [[nodiscard]] static Read readStored(SecretStore& store);
  void takeStored(Read stored);
  // Whether the list may change: read now when no read was tried yet.
  bool ready();
  void replace(std::vector<PairedBrowser> list, bool save);
  // Writes the list as it is now; `done` (on `context`'s thread) learns how that went.
  void save(QObject* context = nullptr, Stored done = {});

  std::shared_ptr<SecretStore> store_;
  BrowserLauncher launcher_;
  Clock clock_;
  Logger log_;
  std::function<void()> changed_;
  std::vector<PairedBrowser> list_{};
  bool loaded_ = false;
  bool loading_ = false;  // a read runs on the thread of work
  bool tried_ = false;    // a read was tried (and failed, unless loaded_)
  bool disposed_ = false;
  std::uint64_t savesAsked_ = 0;
  std::optional<std::vector<InstalledBrowser>> installed_{};
  std::shared_ptr<int> life_ = std::make_shared<int>(0);  // only its weak copies matter
  QThreadPool saves_;
};

}  // namespace tolvara

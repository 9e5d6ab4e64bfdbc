#include "platform/paired_browsers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "util/ascii.h"
#include "util/json.h"
#include "util/url.h"

namespace tolvara {

namespace {

constexpr std::chrono::seconds kLastSeenEvery{60};
constexpr int kLaunchWaitMs = 15'000;

std::string textMember(const Json& object, const char* key, std::string fallback) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return fallback;
  if (!found->is_string()) throw std::runtime_error(std::string(key) + " is not a text");
  return found->get<std::string>();
}

std::optional<std::string> optionalTextMember(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw std::runtime_error(std::string(key) + " is not a text");
  return found->get<std::string>();
}

// The program key: the same program, or for a browser without one the same family.
std::string programKey(const PairedBrowser& browser) {
  return asciiLower(browser.app ? *browser.app : browserFamily(browser.label));
}

struct DesktopEntry {
  std::string name;
  bool browser = false;
};

// The unlocalised keys of the [Desktop Entry] group that tell a visible web browser.
std::optional<DesktopEntry> readDesktopEntry(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  DesktopEntry entry;
  bool inMain = false;
  bool application = false;
  bool hidden = false;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine(64 * 1024).trimmed();
    if (line.startsWith('[')) {
      inMain = line == "[Desktop Entry]";
      continue;
    }
    if (!inMain) continue;
    const auto equals = line.indexOf('=');
    if (equals <= 0) continue;
    const QByteArray key = line.left(equals).trimmed();
    const QByteArray value = line.mid(equals + 1).trimmed();
    if (key == "Type") application = value == "Application";
    if (key == "Name") entry.name = value.toStdString();
    if (key == "Categories") entry.browser = value.split(';').contains("WebBrowser");
    if (key == "NoDisplay" || key == "Hidden") hidden = hidden || value == "true";
  }
  if (!application || hidden || entry.name.empty()) return std::nullopt;
  return entry;
}

}  // namespace

bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

SecretMap pairedBrowsersEntry(const std::vector<PairedBrowser>& browsers) {
  Json array = Json::array();
  for (const auto& browser : browsers) {
    Json item = Json::object();
    item["label"] = browser.label;
    item["token"] = browser.token;
    item["createdAt"] = formatTimestamp(browser.createdAt);
    item["lastSeen"] = formatTimestamp(browser.lastSeen);
    if (browser.app) {
      item["app"] = *browser.app;
      if (browser.appName) item["appName"] = *browser.appName;
    }
    array.push_back(std::move(item));
  }
  return {{"browsers", array.dump()}};
}

std::vector<PairedBrowser> readPairedBrowsers(const std::string& json) {
  const Json array = Json::parse(json);
  if (!array.is_array()) throw std::runtime_error("the paired browsers are not a list");
  std::vector<PairedBrowser> out;
  for (const auto& item : array) {
    if (!item.is_object()) continue;
    PairedBrowser browser;
    const auto created = optionalTextMember(item, "createdAt");
    browser.createdAt = (created ? parseTimestamp(*created) : std::nullopt).value_or(Timestamp{});
    browser.app = optionalTextMember(item, "app");
    if (browser.app && browser.app->empty()) browser.app.reset();
    browser.label = textMember(item, "label", "Browser");
    browser.token = textMember(item, "token", "");
    const auto seen = optionalTextMember(item, "lastSeen");
    browser.lastSeen = (seen ? parseTimestamp(*seen) : std::nullopt).value_or(browser.createdAt);
    browser.appName = optionalTextMember(item, "appName");
    if (!browser.token.empty()) out.push_back(std::move(browser));
  }
  return out;
}

std::vector<InstalledBrowser> installedBrowsersIn(const std::vector<std::string>& folders) {
  std::vector<InstalledBrowser> out;
  std::set<QString> seenIds;
  for (const auto& folder : folders) {
    const QDir dir(QString::fromStdString(folder));
    const auto files = dir.entryInfoList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
      // The same entry in a later folder is shadowed by the earlier one, browser or not.
      if (!seenIds.insert(file.fileName()).second) continue;
      const auto entry = readDesktopEntry(file.absoluteFilePath());
      if (!entry || !entry->browser) continue;
      out.push_back({file.absoluteFilePath().toStdString(), entry->name});
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return asciiLower(a.name) < asciiLower(b.name);
  });
  return out;
}

BrowserLauncher desktopBrowserLauncher() {
  BrowserLauncher launcher;
  launcher.list = [] {
    std::vector<std::string> folders;
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
      folders.push_back(folder.toStdString());
    }
    return installedBrowsersIn(folders);
  };
  launcher.open = [](const std::string& program, const std::string& url) {
    // Arguments go to gio as they are: no shell ever sees the address.
    QProcess process;
    process.start(QStringLiteral("gio"), {QStringLiteral("launch"), QString::fromStdString(program),
                                          QString::fromStdString(url)});
    if (!process.waitForFinished(kLaunchWaitMs)) {
      process.kill();
      process.waitForFinished();
      throw std::runtime_error(process.errorString().toStdString());
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  };
  launcher.exists = [](const std::string& program) {
    return QFileInfo(QString::fromStdString(program)).isFile();
  };
  return launcher;
}

PairedBrowsers::PairedBrowsers(std::shared_ptr<SecretStore> store, BrowserLauncher launcher,
                               Clock clock, Logger log, std::function<void()> changed)
    : store_(std::move(store)),
      launcher_(std::move(launcher)),
      clock_(std::move(clock)),
      log_(std::move(log)),
      changed_(std::move(changed)) {
  saves_.setMaxThreadCount(1);  // one after another, in the order asked
}

PairedBrowsers::~PairedBrowsers() {
  waitForSaves();
}

struct PairedBrowsers::Read {
  std::vector<PairedBrowser> list{};
  std::optional<std::string> error{};       // the store did not answer: try again later
  std::optional<std::string> unreadable{};  // it answered with what no pairing can be read from
};

PairedBrowsers::Read PairedBrowsers::readStored(SecretStore& store) {
  std::optional<SecretMap> entry;
  try {
    entry = store.read(kPairedBrowsersSecretId);
  } catch (const std::exception& error) {
    return {{}, std::string(error.what()), std::nullopt};
  }
  if (!entry) return {};
  const auto browsers = entry->find("browsers");
  if (browsers == entry->end()) return {};
  try {
    return {readPairedBrowsers(browsers->second), std::nullopt, std::nullopt};
  } catch (const std::exception& error) {
    return {{}, std::nullopt, std::string(error.what())};
  }
}

void PairedBrowsers::takeStored(Read stored) {
  tried_ = true;
  if (loaded_) return;  // forgotten meanwhile: what was read is gone
  if (stored.error) {
    log_.warn("Browser bridge: could not read the paired browsers: " + *stored.error);
    return;
  }
  // A damaged entry holds no pairing anyone could use; refusing pairing for good over it would
  // leave the bridge unusable until the user found "Forget all". Start from an empty list.
  if (stored.unreadable) {
    log_.warn(
        "Browser bridge: the stored paired browsers are damaged, so pairing starts from an empty "
        "list: " +
        *stored.unreadable);
  }
  loaded_ = true;
  replace(std::move(stored.list), false);
  guessPrograms();
}

void PairedBrowsers::load() {
  if (loaded_ || loading_) return;
  takeStored(readStored(*store_));
}

void PairedBrowsers::loadInBackground(QObject* context) {
  if (loaded_ || loading_) return;
  loading_ = true;
  // The keychain may take seconds to answer; the UI thread never waits for it.
  auto store = store_;
  QPointer<QObject> target(context);
  std::weak_ptr<int> alive = life_;
  saves_.start([this, store, target, alive] {
    Read stored = readStored(*store);
    QMetaObject::invokeMethod(
        target,
        [this, alive, stored = std::move(stored)]() mutable {
          if (alive.expired()) return;  // the list went while its store answered
          loading_ = false;
          takeStored(std::move(stored));
        },
        Qt::QueuedConnection);
  });
}

bool PairedBrowsers::ready() {
  if (!loaded_ && !tried_ && !loading_) load();
  return loaded_;
}

void PairedBrowsers::replace(std::vector<PairedBrowser> list, bool save) {
  list_ = std::move(list);
  if (save) this->save();
  if (changed_) changed_();
}

void PairedBrowsers::save(QObject* context, Stored done) {
  ++savesAsked_;
  auto store = store_;
  auto log = log_;
  const std::vector<PairedBrowser> snapshot = list_;
  QPointer<QObject> target(context);
  std::weak_ptr<int> alive = life_;
  saves_.start([store, log, snapshot, target, alive, done = std::move(done)] {
    std::optional<std::string> error;
    try {
      if (snapshot.empty()) {
        store->delete_(kPairedBrowsersSecretId);
      } else {
        store->write(kPairedBrowsersSecretId, pairedBrowsersEntry(snapshot));
      }
    } catch (const std::exception& failure) {
      error = failure.what();
      log.warn(std::string("Browser bridge: could not save the paired browsers: ") + *error);
    }
    if (!done || !target) return;
    QMetaObject::invokeMethod(
        target,
        [alive, done, error] {
          if (!alive.expired()) done(error);
        },
        Qt::QueuedConnection);
  });
}

void PairedBrowsers::waitForSaves() {
  saves_.waitForDone();
}

bool PairedBrowsers::add(PairedBrowser browser, QObject* context, Stored stored) {
  if (!ready()) return false;
  const std::string token = browser.token;
  list_.push_back(std::move(browser));
  const std::uint64_t asked = savesAsked_ + 1;
  save(context, [this, token, asked, stored = std::move(stored)](const auto& error) {
    if (error) {
      // Nothing may trust a pairing the next start would not know.
      auto list = list_;
      std::erase_if(list, [&](const PairedBrowser& b) { return b.token == token; });
      // A save asked for after this one may have written the browser: write the list again.
      if (list.size() != list_.size()) replace(std::move(list), savesAsked_ != asked);
    }
    if (stored) stored(error);
  });
  if (changed_) changed_();
  return true;
}

void PairedBrowsers::remove(const std::string& token) {
  if (!ready()) return;
  auto list = list_;
  std::erase_if(list, [&](const PairedBrowser& b) { return b.token == token; });
  replace(std::move(list), true);
}

void PairedBrowsers::forgetAll() {
  // Needs nothing of the stored list, so it works even when that could not be read.
  loaded_ = true;
  replace({}, true);
}

void PairedBrowsers::setProgram(const std::string& token, const InstalledBrowser& program) {
  if (!ready()) return;
  auto list = list_;
  const auto found =
      std::find_if(list.begin(), list.end(), [&](const auto& b) { return b.token == token; });
  if (found == list.end()) return;
  found->app = program.path;
  found->appName = program.name;
  replace(std::move(list), true);
}

void PairedBrowsers::makeFirst(const std::string& token) {
  if (!ready()) return;
  auto list = list_;
  const auto found =
      std::find_if(list.begin(), list.end(), [&](const auto& b) { return b.token == token; });
  if (found == list.end() || found == list.begin()) return;
  std::rotate(list.begin(), found, found + 1);
  replace(std::move(list), true);
}

void PairedBrowsers::swapFirstTwo() {
  if (!ready() || list_.size() < 2) return;
  const std::string firstKey = programKey(list_.front());
  const auto other = std::find_if(list_.begin() + 1, list_.end(), [&](const PairedBrowser& b) {
    return programKey(b) != firstKey;
  });
  makeFirst(other == list_.end() ? list_[1].token : other->token);
}

std::optional<PairedBrowser> PairedBrowsers::authenticate(const std::string& token) {
  std::optional<std::size_t> match;
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (constantTimeEquals(list_[i].token, token)) match = i;
  }
  if (!match) return std::nullopt;
  const Timestamp now = clock_();
  if (now - list_[*match].lastSeen >= kLastSeenEvery) {
    auto list = list_;
    list[*match].lastSeen = now;
    replace(std::move(list), true);
  }
  return list_[*match];
}

std::vector<InstalledBrowser> PairedBrowsers::installedBrowsers(bool refresh) {
  if (!installed_ || refresh) {
    try {
      installed_ = launcher_.list ? launcher_.list() : std::vector<InstalledBrowser>{};
    } catch (const std::exception& error) {
      log_.warn(std::string("Could not list the installed browsers: ") + error.what());
      installed_ = std::vector<InstalledBrowser>{};
    }
  }
  return *installed_;
}

std::optional<InstalledBrowser> PairedBrowsers::programFor(
    const PairedBrowser& browser, const std::vector<InstalledBrowser>& installed) const {
  if (!browser.app) return guessInstalledBrowser(installed, browser.label);
  for (const auto& program : installed) {
    if (equalsIgnoreAsciiCase(program.path, *browser.app)) return program;
  }
  return InstalledBrowser{*browser.app, browser.appName.value_or(browser.label)};
}

std::optional<std::pair<PairedBrowser, InstalledBrowser>> PairedBrowsers::firstChoice() {
  if (!ready()) return std::nullopt;
  const auto installed = installedBrowsers();
  for (const auto& browser : list_) {
    const auto program = programFor(browser, installed);
    if (!program || !browserAvailable(program->path)) continue;
    const PairedBrowser chosen = browser;
    if (!chosen.app) setProgram(chosen.token, *program);
    return std::make_pair(chosen, *program);
  }
  return std::nullopt;
}

bool openPageIn(const BrowserLauncher& launcher, const Logger& log, const std::string& program,
                const std::string& url) {
  const auto parsed = Url::parse(url);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return false;
  if (!launcher.open) return false;
  try {
    return launcher.open(program, url);
  } catch (const std::exception& error) {
    log.warn("Could not open " + program + ": " + error.what());
    return false;
  }
}

bool PairedBrowsers::openInBrowser(const std::string& program, const std::string& url) {
  return openPageIn(launcher_, log_, program, url);
}

bool PairedBrowsers::browserAvailable(const std::string& program) {
  try {
    for (const auto& installed : installedBrowsers()) {
      if (equalsIgnoreAsciiCase(installed.path, program)) return true;
    }
    return launcher_.exists && launcher_.exists(program);
  } catch (const std::exception&) {
    return false;
  }
}

void PairedBrowsers::guessPrograms() {
  if (std::all_of(list_.begin(), list_.end(), [](const auto& b) { return b.app.has_value(); })) {
    return;
  }
  const auto installed = installedBrowsers();
  if (disposed_) return;
  auto list = list_;
  bool changed = false;
  for (auto& browser : list) {
    if (browser.app) continue;
    if (const auto guess = guessInstalledBrowser(installed, browser.label)) {
      browser.app = guess->path;
      browser.appName = guess->name;
      changed = true;
    }
  }
  if (changed) replace(std::move(list), true);
}

}  // namespace tolvara

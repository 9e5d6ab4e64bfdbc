// The local bridge the companion browser extension talks to: the job it serves, the browsers
// paired with it and what it reports. The demo workspace keeps an inert one.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handoff/browser_job.h"
#include "handoff/handoff_plan.h"
#include "model/media_attachment.h"
#include "util/enum_names.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

class SecretStore;

enum class BrowserBridgeState { off, listening, portBusy, portBlocked };
enum class BrowserFillStatus { filled, partial, failed };
enum class BrowserPostState { none, pressed, confirmed, user };
enum class BrowserAutomaticState { none, countdown, stopped, manual, otherPage };

template <>
struct EnumTraits<BrowserBridgeState> {
  static constexpr std::array<std::string_view, 4> names{"off", "listening", "portBusy",
                                                         "portBlocked"};
};
// The names the extension writes these values under.
template <>
struct EnumTraits<BrowserFillStatus> {
  static constexpr std::array<std::string_view, 3> names{"filled", "partial", "failed"};
};
template <>
struct EnumTraits<BrowserPostState> {
  static constexpr std::array<std::string_view, 4> names{"none", "pressed", "confirmed", "user"};
};
template <>
struct EnumTraits<BrowserAutomaticState> {
  static constexpr std::array<std::string_view, 5> names{"none", "countdown", "stopped", "manual",
                                                         "otherPage"};
};

// What the extension reports about a job it worked on. The defaults claim nothing: a report that
// leaves a part out must not read as a page filled in.
struct BrowserFillResult {
  std::string jobId{};
  std::optional<std::string> page{};  // the address (or host) the extension was on
  BrowserFillStatus status = BrowserFillStatus::failed;
  bool text = false;  // the text went into the page
  int media = 0;      // files attached, 0 to 999
  std::optional<std::string> message{};
  BrowserPostState posted = BrowserPostState::none;
  BrowserAutomaticState automatic = BrowserAutomaticState::none;
};

// What the bridge knows about the job when the extension reports on it.
struct BrowserFillReportContext {
  std::string jobId{};
  std::string host{};  // the host the job was last fetched from, else that of the job's page
  bool quickPost = false;
  bool autoPost = false;
  std::optional<std::string> claimedPage{};  // which extension page claimed the auto-post job
};

// A report read from the extension's JSON body, or the sentence to refuse it with.
struct BrowserFillReport {
  std::optional<BrowserFillResult> result{};
  std::string error{};
};

// Reads the body the extension posts after working on a job. Anything missing or unknown counts
// as not done; a body without a known fill status is refused.
[[nodiscard]] BrowserFillReport readBrowserFillReport(const Json& body,
                                                      const BrowserFillReportContext& context);

struct BrowserBridgeStatus {
  BrowserBridgeState state = BrowserBridgeState::off;
  std::optional<int> port{};  // only while listening
  bool operator==(const BrowserBridgeStatus&) const = default;
};

// The code the user types into the extension to pair it; six digits.
struct PairingCode {
  std::string code{};
  Timestamp expiresAt{};
  bool operator==(const PairingCode&) const = default;
};

// What a new job carries to the extension.
struct BrowserJobRequest {
  bool automaticPosting = false;
  bool quickPost = false;
  std::string page{};
  std::vector<std::string> hosts{};
  std::optional<std::string> browserId{};
  std::string platformId{};
  std::string networkName{};
  std::string text{};
  std::optional<std::string> title{};
  std::vector<HandoffSnippet> snippets{};
  std::string steps{};  // the plan's numbered steps
  std::vector<MediaAttachment> media{};
  BrowserJobDetails details{};
};

// Listens to the extension while alive: its fill results and the ids of the jobs it fetched.
struct BrowserJobListener {
  std::function<void(const BrowserFillResult&)> result{};
  std::function<void(const std::string& jobId)> served{};
  // The status, the paired browsers or the pending pairing code changed.
  std::function<void()> changed{};
  // A browser paired with the code: the list holding it was written, or, with the store's
  // reason, it was not (and the browser is unpaired again).
  std::function<void(const PairedBrowser& browser, const std::optional<std::string>& error)>
      pairStored{};
};

class BrowserBridge {
 public:
  virtual ~BrowserBridge() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void dispose() = 0;
  [[nodiscard]] virtual bool running() const = 0;
  // Whether the extension can fill hand-off pages now.
  [[nodiscard]] virtual bool canFill() const = 0;

  // ---- The job channel (called on the UI thread; listeners are called there too)
  [[nodiscard]] virtual std::optional<BrowserJob> currentJob() const = 0;
  virtual void dropJob() = 0;
  // The new current job, or none when the bridge cannot make one.
  virtual std::optional<BrowserJob> createJob(const BrowserJobRequest& request) = 0;
  // No-op if another job has replaced it meanwhile.
  virtual void clearJob(const std::string& jobId) = 0;
  // The user takes over: the extension only fills the page from now on.
  virtual void endAutomaticPosting(const std::string& jobId) = 0;
  // The browser to open pages in first, or none.
  [[nodiscard]] virtual std::optional<std::string> firstChoice() const = 0;
  // Starting a browser may take seconds, so it happens off the UI thread: `done` learns whether
  // the page opened, later, on the UI thread (at once when nothing can be started).
  virtual void openInBrowser(const std::string& browserId, const std::string& address,
                             std::function<void(bool opened)> done) = 0;
  // Returns an id for removeListener.
  virtual int addListener(BrowserJobListener listener) = 0;
  virtual void removeListener(int id) = 0;

  // ---- Pairing and the paired browsers (an inert bridge has none)
  [[nodiscard]] virtual BrowserBridgeStatus status() const { return {}; }
  // In preference order: the first is the first choice.
  [[nodiscard]] virtual std::vector<PairedBrowser> paired() const { return {}; }
  [[nodiscard]] virtual std::optional<PairingCode> pairing() const { return std::nullopt; }
  // The user asked to pair a browser: a new code, valid for 5 minutes.
  virtual std::optional<PairingCode> startPairing() { return std::nullopt; }
  virtual void cancelPairing() {}
  // Unpairs the browser with this token.
  virtual void remove(const std::string& /*token*/) {}
  virtual void forgetAll() {}
  // The browser programs on this computer, sorted by name (read once, then kept).
  [[nodiscard]] virtual std::vector<InstalledBrowser> installedBrowsers() { return {}; }
  // The program that opens this browser's pages.
  virtual void setProgram(const std::string& /*token*/, const InstalledBrowser& /*program*/) {}
  // Moves the browser to the front of the order of choice.
  virtual void makeFirst(const std::string& /*token*/) {}
  // Puts first the next browser that runs in another program than the first one.
  virtual void swapFirstTwo() {}
};

// Keeps only its state; serves nothing and cannot fill.
class InertBrowserBridge : public BrowserBridge {
 public:
  void start() override {
    if (!disposed_) running_ = true;
  }
  void stop() override { running_ = false; }
  void dispose() override {
    disposed_ = true;
    running_ = false;
  }
  [[nodiscard]] bool running() const override { return running_; }
  [[nodiscard]] bool canFill() const override { return false; }

  [[nodiscard]] std::optional<BrowserJob> currentJob() const override { return std::nullopt; }
  void dropJob() override {}
  std::optional<BrowserJob> createJob(const BrowserJobRequest&) override { return std::nullopt; }
  void clearJob(const std::string&) override {}
  void endAutomaticPosting(const std::string&) override {}
  [[nodiscard]] std::optional<std::string> firstChoice() const override { return std::nullopt; }
  void openInBrowser(const std::string&, const std::string&,
                     std::function<void(bool)> done) override {
    if (done) done(false);
  }
  int addListener(BrowserJobListener) override { return 0; }
  void removeListener(int) override {}

 private:
  std::atomic<bool> running_{false};
  std::atomic<bool> disposed_{false};
};

// The bridge over its own secret store (the paired browsers); it serves job media only from
// `mediaFolder`. The demo workspace gets an inert one.
[[nodiscard]] std::shared_ptr<BrowserBridge> createBrowserBridge(
    std::shared_ptr<SecretStore> secrets, const std::filesystem::path& mediaFolder, bool demo);

}  // namespace tolvara

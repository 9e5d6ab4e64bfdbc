// The browser bridge of the desktop: a small HTTP/1.1 server on the IPv4 loopback address
// through which the companion extension pairs, fetches the current hand-off job and its files,
// and reports what it filled in. It is a security boundary: every request must name the bridge
// as its Host (no DNS rebinding), come from an extension or no web origin at all, and, past
// hello and pairing, carry the bearer token of a browser the user paired. Requests are bounded
// in size, time and number; a connection holds at most one answer waiting to go out, and job
// files stream from the media folder a chunk at a time, read off the UI thread. Lives on the UI
// thread and serves from its event loop; only `canFill` may be asked from other threads.
#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/browser_bridge.h"
#include "platform/paired_browsers.h"
#include "util/clock.h"
#include "util/logger.h"

class QThreadPool;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace tolvara {

inline constexpr const char* kBrowserBridgeVersion = "1.4.4";

struct IoBrowserBridgeOptions {
  std::vector<int> ports{kBrowserBridgePorts.begin(), kBrowserBridgePorts.end()};
  Clock clock = systemClock;
  std::optional<BrowserLauncher> launcher{};  // default desktopBrowserLauncher()
  std::optional<Logger> log{};                // default the application's "browser-bridge" log
  // What a local program could otherwise use to tie the bridge up. A connection whose pairing
  // code waits in line holds no slot; the line has room for `maxWaitingCodes`, all looked at
  // within a code's life.
  std::size_t maxConnections = 16;
  std::size_t maxWaitingCodes = 64;
  std::chrono::milliseconds idleTimeout{30'000};  // between requests on one connection
  // How long a slow sender may hold its slot: a request has this long to come in complete, a
  // client to read its answer, and a media file to open.
  std::chrono::milliseconds requestTimeout{10'000};
  // Pairing codes are looked at one at a time, in the order they came, at most one per interval,
  // whoever sends them: what keeps a flood from finding a code in its lifetime.
  std::chrono::milliseconds pairingGuessInterval{3'500};
};

// What threads other than the UI thread may learn of the bridge, copied whole under a lock
// whenever the UI thread changes it.
struct BrowserBridgeSnapshot {
  bool listening = false;
  std::size_t paired = 0;
  [[nodiscard]] bool canFill() const { return listening && paired > 0; }
  bool operator==(const BrowserBridgeSnapshot&) const = default;
};

// Bytes of a job file sent to the socket at a time; the next chunk is read only once the socket
// has taken the previous one, so a file of any size costs about two chunks per connection.
inline constexpr std::size_t kBridgeFileChunk = 256 * 1024;

class IoBrowserBridge : public QObject, public BrowserBridge {
 public:
  // Job files are served only when they are regular files inside `mediaFolder`.
  IoBrowserBridge(std::shared_ptr<SecretStore> secrets, std::filesystem::path mediaFolder,
                  IoBrowserBridgeOptions options = {});
  ~IoBrowserBridge() override;

  void start() override;
  void stop() override;
  void dispose() override;
  [[nodiscard]] bool running() const override;
  // Safe from any thread: read from the snapshot.
  [[nodiscard]] bool canFill() const override;
  [[nodiscard]] BrowserBridgeSnapshot snapshot() const;

  [[nodiscard]] std::optional<BrowserJob> currentJob() const override;
  void dropJob() override;
  std::optional<BrowserJob> createJob(const BrowserJobRequest& request) override;
  void clearJob(const std::string& jobId) override;
  void endAutomaticPosting(const std::string& jobId) override;
  [[nodiscard]] std::optional<std::string> firstChoice() const override;
  void openInBrowser(const std::string& browserId, const std::string& address,
                     std::function<void(bool opened)> done) override;
  int addListener(BrowserJobListener listener) override;
  void removeListener(int id) override;

  [[nodiscard]] BrowserBridgeStatus status() const override { return status_; }
  [[nodiscard]] std::vector<PairedBrowser> paired() const override { return paired_->list(); }
  [[nodiscard]] std::optional<PairingCode> pairing() const override { return pairing_; }
  std::optional<PairingCode> startPairing() override;
  void cancelPairing() override;
  void remove(const std::string& token) override;
  void forgetAll() override;
  [[nodiscard]] std::vector<InstalledBrowser> installedBrowsers() override;
  void setProgram(const std::string& token, const InstalledBrowser& program) override;
  void makeFirst(const std::string& token) override;
  void swapFirstTwo() override;

  // The browser programs of the paired browsers.
  [[nodiscard]] PairedBrowsers& browsers() { return *paired_; }
  // What the open connections hold in memory now: requests not yet answered, answers and file
  // chunks waiting to go out or being read.
  [[nodiscard]] std::size_t heldBytes() const;
  // How many pairing codes wait in line to be looked at now.
  [[nodiscard]] std::size_t codesWaiting() const { return codesInLine(); }

 private:
  struct Connection;
  struct Request;
  struct Response;
  struct Transfer;

  void setStatus(BrowserBridgeStatus status);
  void notifyChanged();
  void setJob(std::optional<BrowserJob> job);

  void accept();
  void readFrom(QTcpSocket* socket);
  void process(Connection& connection);
  void dropConnection(QTcpSocket* socket);
  // The socket took bytes: the next chunk of a file, or the next request once the answer is out.
  void written(QTcpSocket* socket);
  void send(Connection& connection, const Response& response, bool close);
  // After an answer (or a file's head) was written: close, or wait for it to be taken.
  void answered(Connection& connection, bool close);
  // Answers what the head alone decides; nothing when the request needs its body.
  std::optional<Response> check(const Request& request, std::optional<PairedBrowser>& browser);
  void route(Connection& connection, const Request& request,
             const std::optional<PairedBrowser>& browser);
  // Puts a pairing request in line; answered by `lookAtCodes` in its turn.
  void queueCode(Connection& connection, const Request& request);
  void lookAtCodes();
  Response pair(const Request& request);
  // Frees a connection slot for a newcomer: false when every connection is at work.
  enum class SlotYield { yielded, later, none };
  SlotYield yieldSlot();
  [[nodiscard]] std::size_t slotsTaken() const;
  [[nodiscard]] std::size_t codesInLine() const;
  Response serveJob(const Request& request, const std::optional<PairedBrowser>& browser);
  void serveFile(Connection& connection, const std::string& jobId, const std::string& index);
  void pump(Connection& connection);
  void finishTransfer(Connection& connection);
  Response receiveResult(const Request& request, const std::string& jobId);
  std::optional<PairedBrowser> authenticate(const Request& request);

  std::shared_ptr<SecretStore> secrets_;
  std::filesystem::path mediaFolder_;
  IoBrowserBridgeOptions options_;
  Logger log_;
  std::unique_ptr<PairedBrowsers> paired_;

  BrowserBridgeStatus status_{};
  std::optional<PairingCode> pairing_{};
  struct WaitingCode {
    QPointer<QTcpSocket> socket;
    std::unique_ptr<Request> request;
  };
  std::deque<WaitingCode> waitingCodes_;  // pairing requests in the order they came
  std::chrono::steady_clock::time_point nextCodeAt_{};
  QTimer* codeTimer_ = nullptr;
  bool lookingAtCodes_ = false;
  bool acceptLater_ = false;                // new connections wait for a slot to free
  std::optional<Timestamp> lastLoadTry_{};  // when a paired list that could not be read was retried
  bool disposed_ = false;
  QTcpServer* server_ = nullptr;
  std::map<QTcpSocket*, std::unique_ptr<Connection>> connections_;

  // Job files are opened and read here, so that files on a hung disk tie up only these threads.
  QThreadPool* files_ = nullptr;

  mutable std::mutex snapshotMutex_;
  BrowserBridgeSnapshot snapshot_{};

  std::optional<BrowserJob> job_{};
  std::vector<std::string> jobFiles_{};  // the path of each file of the current job
  std::optional<std::string> lastHost_{};
  std::optional<std::string> claimedPage_{};
  bool automaticEnded_ = false;

  std::map<int, BrowserJobListener> listeners_;
  int lastListener_ = 0;
};

}  // namespace tolvara

#include "platform/bridge_server.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/app_log.h"
#include "platform/app_storage.h"
#include "util/ascii.h"
#include "util/base64.h"
#include "util/bounded_text.h"
#include "util/joined.h"
#include "util/percent_encoding.h"
#include "util/secure_random.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr std::size_t kBodyLimit = 65'536;
constexpr qsizetype kHeadLimit = 16 * 1024;
constexpr std::chrono::minutes kJobLife{10};
constexpr std::chrono::minutes kPairingLife{5};
// Pairing codes. Any local program can send codes under any Origin it likes, so no sender can be
// told from another: every code sent waits in one line and is looked at in its turn, at most one
// per `pairingGuessInterval` (3.5 s), and a wrong code never ends the code shown. The extension's
// code is thus looked at however many others are sent, after those sent before it, and a flood
// at that rate has at most 300 / 3.5 + 1 = 86 codes looked at in a code's five minutes: with eight
// digits, a chance of 86 in 100,000,000 (below one in a million) of finding it. Six digits
// cannot meet that bound at any rate that lets the user's own code be looked at.
// A connection whose code waits in line gives up its slot, so a program holding every slot with
// codes in line cannot keep the extension out, and a code in line is never pushed out by a
// newcomer: the extension's code, once in line, is looked at within 64 x 3.5 = 224 s. A code
// sent while the line is full is answered at once that TOLVARA is busy.
// A connection that sent 3 wrong codes is closed.
constexpr int kPairingDigits = 8;
constexpr std::uint64_t kPairingCodes = 100'000'000;
constexpr int kPairingTriesPerConnection = 3;
constexpr std::size_t kLabelUnits = 40;

constexpr const char* kStopping = "TOLVARA is stopping.";
constexpr const char* kWrongHost = "Wrong Host header.";
constexpr const char* kWrongOrigin = "Only the TOLVARA browser extension can use this.";
constexpr const char* kNotPaired = "Pair this browser in TOLVARA first.";
constexpr const char* kWrongCode = "That code is wrong or has expired. Make a new one in TOLVARA.";
constexpr const char* kUseGet = "Use GET.";
constexpr const char* kUsePost = "Use POST.";
constexpr const char* kNotFound = "Not found.";
constexpr const char* kBodyTooLarge = "Too large.";
constexpr const char* kFailed = "Something went wrong in TOLVARA.";
constexpr const char* kNoSuchFile = "There is no such file (the hand-off may have expired).";
constexpr const char* kJobExpired = "That hand-off has expired.";
constexpr const char* kLineFull =
    "TOLVARA has too many pairing codes to look at just now, so try again in a moment.";
constexpr const char* kListUnread =
    "TOLVARA could not read its paired browsers yet, so try pairing again in a moment.";
constexpr const char* kNotServed = "TOLVARA only hands off ordinary files from its media folder.";

// A listening socket of our own, so that a bind error keeps the system's error code.
struct BoundSocket {
  int fd = -1;
  int error = 0;
};

BoundSocket bindLoopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {-1, errno};
  const int one = 1;
  // Lets the bridge bind again while closed connections linger; a second listener is still
  // refused (no SO_REUSEPORT: the port is never shared).
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    return {-1, error};
  }
  return {fd, 0};
}

bool refusedCode(int code) {
  return code == 10013 || code == 13 || code == 1;
}

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Internal Server Error";
  }
}

bool isTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isAsciiDigit(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The media type of a file as a header value; anything that is not type/subtype is sent as
// plain bytes (a stored value must never reach the headers unchecked).
std::string contentTypeOf(const std::string& mimeType) {
  const std::string type = asciiLower(trimSpace(mimeType));
  const auto slash = type.find('/');
  const bool valid =
      slash != std::string::npos && slash > 0 && slash + 1 < type.size() &&
      std::all_of(type.begin(), type.begin() + static_cast<long>(slash), isTokenChar) &&
      std::all_of(type.begin() + static_cast<long>(slash) + 1, type.end(), isTokenChar);
  return valid ? type : "application/octet-stream";
}

bool isHttpSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The token of "bearer <token>" (the scheme in lower case, as the extension writes it).
std::optional<std::string> bearerToken(const std::string& value) {
  if (!value.starts_with("bearer")) return std::nullopt;
  std::size_t i = 6;
  if (i >= value.size() || !isHttpSpace(value[i])) return std::nullopt;
  while (i < value.size() && isHttpSpace(value[i])) ++i;
  const std::size_t start = i;
  while (i < value.size() && !isHttpSpace(value[i])) ++i;
  if (i == start) return std::nullopt;
  const std::string token = value.substr(start, i - start);
  while (i < value.size() && isHttpSpace(value[i])) ++i;
  if (i != value.size()) return std::nullopt;
  return token;
}

// The browser's own name for itself, made safe to show: one line, at most 40 units.
std::string pairingLabel(const Json& browser) {
  if (!browser.is_string()) return "Browser";
  std::string spaced;
  bool blank = false;
  for (const char32_t c : toUtf32(sanitizeUtf8(browser.get<std::string>()))) {
    const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
    if (control || isTrimmedSpace(c)) {
      blank = true;
      continue;
    }
    if (blank && !spaced.empty()) spaced += ' ';
    blank = false;
    appendUtf8(spaced, c);
  }
  std::string label = trimSpace(firstUtf16Units(spaced, kLabelUnits));
  return label.empty() ? "Browser" : label;
}

namespace fs = std::filesystem;

}  // namespace

// Named rather than file-local: the bridge's transfers hold one, and a class of the header may not
// hold a member of a file-local type. Nothing outside this file uses it.
namespace bridge_transfers {

// A job file opened for serving; closed when the last reader lets go of it.
struct ServedFile {
  int fd = -1;
  std::int64_t size = 0;
  ServedFile() = default;
  ServedFile(const ServedFile&) = delete;
  ServedFile& operator=(const ServedFile&) = delete;
  ~ServedFile() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace bridge_transfers

namespace {

struct OpenedFile {
  std::shared_ptr<bridge_transfers::ServedFile> file{};
  std::string refused{};  // why the file may not be served
  std::string error{};    // why it could not be read
};

// Opens a job file only when it is a regular file inside the media folder once every link and
// "." is resolved. Opened without blocking, so a FIFO or device answers at once instead of
// holding the connection until something writes to it.
OpenedFile openServedFile(const std::string& stored, const fs::path& folder) {
  if (folder.empty()) return {.refused = "there is no media folder"};
  fs::path path(stored);
  if (path.empty()) return {.refused = "it has no path"};
  for (const auto& part : path) {
    if (part == "..") return {.refused = "its path climbs out of its folder"};
  }
  if (path.is_relative()) path = folder / path;
  std::error_code error;
  const fs::path home = fs::canonical(folder, error);
  if (error) return {.error = error.message()};
  const fs::path real = fs::canonical(path, error);
  if (error) return {.error = error.message()};
  if (!isInsideFolder(real, home)) return {.refused = "it is outside the media folder"};
  auto file = std::make_shared<bridge_transfers::ServedFile>();
  file->fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
  if (file->fd < 0) return {.error = std::strerror(errno)};
  struct stat info {};
  if (::fstat(file->fd, &info) != 0) return {.error = std::strerror(errno)};
  if (!S_ISREG(info.st_mode)) return {.refused = "it is not a regular file"};
  file->size = static_cast<std::int64_t>(info.st_size);
  return {.file = std::move(file)};
}

struct FileChunk {
  QByteArray bytes{};
  std::string error{};
};

// `length` bytes at `offset`; fewer only when the file ended early.
FileChunk readChunk(const bridge_transfers::ServedFile& file, std::int64_t offset,
                    std::size_t length) {
  FileChunk chunk;
  chunk.bytes.resize(static_cast<qsizetype>(length));
  std::size_t done = 0;
  while (done < length) {
    const auto n = ::pread(file.fd, chunk.bytes.data() + done, length - done,
                           static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {.error = std::strerror(errno)};
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  chunk.bytes.resize(static_cast<qsizetype>(done));
  return chunk;
}

// The whole file, for callers that take a job's files as bytes; the bridge itself streams them.
std::string readServedFile(const std::string& stored, const fs::path& folder) {
  const OpenedFile opened = openServedFile(stored, folder);
  if (!opened.file) {
    throw std::runtime_error(opened.refused.empty() ? opened.error : kNotServed);
  }
  std::string bytes;
  for (std::int64_t offset = 0; offset < opened.file->size;) {
    const FileChunk chunk = readChunk(*opened.file, offset, kBridgeFileChunk);
    if (!chunk.error.empty()) throw std::runtime_error(chunk.error);
    if (chunk.bytes.isEmpty()) break;
    bytes.append(chunk.bytes.constData(), static_cast<std::size_t>(chunk.bytes.size()));
    offset += chunk.bytes.size();
  }
  return bytes;
}

std::string codeDigits(std::uint64_t number) {
  std::string text = std::to_string(number);
  const auto digits = static_cast<std::size_t>(kPairingDigits);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

}  // namespace

struct IoBrowserBridge::Request {
  std::string method;
  std::string path;  // decoded
  QueryParameters query;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  [[nodiscard]] std::vector<std::string> values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [key, value] : headers) {
      if (key == name) out.push_back(value);
    }
    return out;
  }
  [[nodiscard]] std::string parameter(std::string_view name) const {
    for (const auto& [key, value] : query) {
      if (key == name) return value;
    }
    return {};
  }
};

struct IoBrowserBridge::Response {
  int status = 200;
  std::string body{};
  std::string contentType{};

  static Response json(int status, const Json& value) {
    return {status, value.dump(), "application/json; charset=utf-8"};
  }
  static Response error(int status, const std::string& message) {
    return json(status, Json{{"error", message}});
  }
  static Response empty() { return {204, {}, {}}; }
};

// A job file on its way to the client.
struct IoBrowserBridge::Transfer {
  std::shared_ptr<bridge_transfers::ServedFile> file;
  std::string jobId;
  std::string name;
  std::int64_t sent = 0;
  bool reading = false;  // the next chunk is being read
};

struct IoBrowserBridge::Connection {
  QPointer<QTcpSocket> socket;
  QByteArray buffer;
  QTimer* timer = nullptr;
  bool busy = false;    // a file is being opened or sent for it, or its pairing code waits
  bool inLine = false;  // its pairing code waits in line: it holds no slot meanwhile
  // Since when it has been waiting for (the rest of) a request: the longest waiting yields its
  // slot first when the bridge is full.
  std::chrono::steady_clock::time_point waitingSince = std::chrono::steady_clock::now();
  bool closing = false;  // answered for the last time
  bool timing = false;   // the request timer runs (not the idle one)
  int wrongCodes = 0;    // pairing codes it sent that were wrong
  std::optional<Transfer> transfer{};
};

IoBrowserBridge::IoBrowserBridge(std::shared_ptr<SecretStore> secrets,
                                 std::filesystem::path mediaFolder, IoBrowserBridgeOptions options)
    : secrets_(std::move(secrets)),
      mediaFolder_(std::move(mediaFolder)),
      options_(std::move(options)),
      log_(options_.log ? *options_.log : appLogger("browser-bridge")) {
  files_ = new QThreadPool();
  codeTimer_ = new QTimer(this);
  codeTimer_->setSingleShot(true);
  connect(codeTimer_, &QTimer::timeout, this, [this] { lookAtCodes(); });
  files_->setMaxThreadCount(static_cast<int>(std::max<std::size_t>(options_.maxConnections, 1)));
  paired_ = std::make_unique<PairedBrowsers>(
      secrets_, options_.launcher ? *options_.launcher : desktopBrowserLauncher(), options_.clock,
      log_, [this] { notifyChanged(); });
  // The workspace is opened on a worker; the bridge serves, times out and notifies on the UI
  // thread, whose event loop is the only one that runs for it.
  if (auto* app = QCoreApplication::instance(); app && thread() != app->thread())
    moveToThread(app->thread());
}

IoBrowserBridge::~IoBrowserBridge() {
  dispose();
  // A read stuck on a hung disk must not keep the application from quitting: its pool is left
  // behind with it.
  if (files_->waitForDone(2000)) delete files_;
}

// ---- Lifecycle ---------------------------------------------------------------------------

void IoBrowserBridge::start() {
  if (disposed_ || server_) return;
  paired_->loadInBackground(this);
  std::vector<std::string> failures;
  bool refused = false;
  for (const int port : options_.ports) {
    const BoundSocket bound = bindLoopback(port);
    if (bound.fd < 0) {
      failures.push_back(std::to_string(port) + " (" +
                         (bound.error ? std::to_string(bound.error) : std::string("?")) + ")");
      refused = refused || refusedCode(bound.error);
      continue;
    }
    auto* server = new QTcpServer(this);
    if (!server->setSocketDescriptor(bound.fd)) {
      ::close(bound.fd);
      delete server;
      failures.push_back(std::to_string(port) + " (?)");
      continue;
    }
    if (!failures.empty()) {
      log_.warn("Browser bridge: could not open " + joined(failures, ", ") + "; using " +
                std::to_string(port));
    }
    server_ = server;
    connect(server_, &QTcpServer::newConnection, this, [this] { accept(); });
    connect(server_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
      log_.warn("Browser bridge: " + server_->errorString().toStdString());
    });
    setStatus({BrowserBridgeState::listening, port});
    return;
  }
  log_.warn("Browser bridge: could not open any port: " + joined(failures, ", "));
  setStatus({refused ? BrowserBridgeState::portBlocked : BrowserBridgeState::portBusy, {}});
}

void IoBrowserBridge::stop() {
  QTcpServer* server = std::exchange(server_, nullptr);
  waitingCodes_.clear();
  codeTimer_->stop();
  auto connections = std::move(connections_);
  connections_.clear();
  for (auto& [socket, connection] : connections) {
    if (connection->socket) {
      // A request of this socket may be the one stopping the bridge: it goes later, on its own.
      connection->socket->setParent(nullptr);
      connection->socket->abort();
      connection->socket->deleteLater();
    }
  }
  // Closed now, so the port is free for the next bridge at once.
  delete server;
  setJob(std::nullopt);
  cancelPairing();
  if (!disposed_) setStatus({});
}

void IoBrowserBridge::dispose() {
  if (disposed_) return;
  stop();
  disposed_ = true;
  paired_->dispose();
  paired_->waitForSaves();
  listeners_.clear();
}

bool IoBrowserBridge::running() const {
  return status_.state == BrowserBridgeState::listening;
}

bool IoBrowserBridge::canFill() const {
  return snapshot().canFill();
}

BrowserBridgeSnapshot IoBrowserBridge::snapshot() const {
  std::lock_guard lock(snapshotMutex_);
  return snapshot_;
}

void IoBrowserBridge::setStatus(BrowserBridgeStatus status) {
  if (status_ == status) return;
  status_ = status;
  notifyChanged();
}

void IoBrowserBridge::notifyChanged() {
  {
    // Publish threads ask whether the extension can fill pages while this thread changes what
    // decides it.
    const BrowserBridgeSnapshot now{running(), paired_ ? paired_->list().size() : 0};
    std::lock_guard lock(snapshotMutex_);
    snapshot_ = now;
  }
  const auto copy = listeners_;
  for (const auto& [id, listener] : copy) {
    if (listener.changed) listener.changed();
  }
}

int IoBrowserBridge::addListener(BrowserJobListener listener) {
  if (disposed_) return 0;
  listeners_[++lastListener_] = std::move(listener);
  return lastListener_;
}

void IoBrowserBridge::removeListener(int id) {
  listeners_.erase(id);
}

// ---- The job -----------------------------------------------------------------------------

void IoBrowserBridge::setJob(std::optional<BrowserJob> job) {
  job_ = std::move(job);
  jobFiles_.clear();
  lastHost_.reset();
  claimedPage_.reset();
  automaticEnded_ = false;
}

std::optional<BrowserJob> IoBrowserBridge::currentJob() const {
  if (!job_ || job_->isExpiredAt(options_.clock())) return std::nullopt;
  return job_;
}

void IoBrowserBridge::dropJob() {
  setJob(std::nullopt);
}

std::optional<BrowserJob> IoBrowserBridge::createJob(const BrowserJobRequest& request) {
  if (disposed_) return std::nullopt;
  BrowserJob job;
  job.id = newBrowserJobId();
  job.platformId = request.platformId;
  job.platformName = request.networkName;
  if (!request.page.empty()) job.url = request.page;
  job.hosts = request.hosts;
  job.text = request.text;
  if (request.title && !isBlank(*request.title)) job.title = request.title;
  job.snippets = request.snippets;
  job.media =
      browserJobMedia(request.media, [folder = mediaFolder_](const MediaAttachment& attachment) {
        return readServedFile(attachment.path, folder);
      });
  job.steps = browserJobSteps(request.steps);
  job.quickPost = request.quickPost;
  job.autoPost = request.automaticPosting;
  job.details = request.details;
  job.program = request.browserId;
  job.createdAt = options_.clock();
  job.expiresAt = job.createdAt + kJobLife;
  setJob(job);
  for (const auto& attachment : request.media) jobFiles_.push_back(attachment.path);
  return job;
}

void IoBrowserBridge::clearJob(const std::string& jobId) {
  if (job_ && job_->id == jobId) setJob(std::nullopt);
}

void IoBrowserBridge::endAutomaticPosting(const std::string& jobId) {
  if (job_ && job_->id == jobId) automaticEnded_ = true;
}

std::optional<std::string> IoBrowserBridge::firstChoice() const {
  const auto choice = paired_->firstChoice();
  if (!choice) return std::nullopt;
  return choice->second.path;
}

void IoBrowserBridge::openInBrowser(const std::string& browserId, const std::string& address,
                                    std::function<void(bool opened)> done) {
  // The launcher waits for the program to start (up to 15 seconds): it runs on a worker, with
  // copies of what it needs, and its answer comes back here.
  auto* watcher = new QFutureWatcher<bool>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done = std::move(done)] {
    watcher->deleteLater();
    if (done) done(watcher->result());
  });
  watcher->setFuture(
      QtConcurrent::run(files_, [launcher = paired_->launcher(), log = log_, browserId, address] {
        return openPageIn(launcher, log, browserId, address);
      }));
}

// ---- Pairing -----------------------------------------------------------------------------

std::optional<PairingCode> IoBrowserBridge::startPairing() {
  if (disposed_) return std::nullopt;
  paired_->loadInBackground(this);  // tried again when the first read failed
  pairing_ = PairingCode{
      codeDigits(secureRandomBelow(kPairingCodes)),
      options_.clock() + std::chrono::duration_cast<std::chrono::microseconds>(kPairingLife)};
  notifyChanged();
  return pairing_;
}

void IoBrowserBridge::cancelPairing() {
  if (disposed_ || !pairing_) return;
  pairing_.reset();
  notifyChanged();
}

void IoBrowserBridge::remove(const std::string& token) {
  paired_->remove(token);
}

void IoBrowserBridge::forgetAll() {
  paired_->forgetAll();
}

std::vector<InstalledBrowser> IoBrowserBridge::installedBrowsers() {
  return paired_->installedBrowsers();
}

void IoBrowserBridge::setProgram(const std::string& token, const InstalledBrowser& program) {
  paired_->setProgram(token, program);
}

void IoBrowserBridge::makeFirst(const std::string& token) {
  paired_->makeFirst(token);
}

void IoBrowserBridge::swapFirstTwo() {
  paired_->swapFirstTwo();
}

// ---- Connections -------------------------------------------------------------------------

void IoBrowserBridge::accept() {
  if (!server_) return;
  while (server_->hasPendingConnections()) {
    if (slotsTaken() >= options_.maxConnections) {
      const SlotYield yielded = yieldSlot();
      if (yielded == SlotYield::later) {
        // Every slot's request has come in and is read in a moment, or its client has only just
        // connected: the newcomers wait for those, in the order they came.
        if (!acceptLater_) {
          acceptLater_ = true;
          QTimer::singleShot(5, this, [this] {
            acceptLater_ = false;
            accept();
          });
        }
        return;
      }
      if (yielded == SlotYield::none) {
        QTcpSocket* refused = server_->nextPendingConnection();
        refused->abort();
        refused->deleteLater();
        continue;
      }
    }
    QTcpSocket* socket = server_->nextPendingConnection();
    // Qt reads no more from the system than one request may be; the client waits meanwhile.
    socket->setReadBufferSize(kHeadLimit + static_cast<qsizetype>(kBodyLimit) + 1);
    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    connection->timer = new QTimer(socket);
    connection->timer->setSingleShot(true);
    connect(connection->timer, &QTimer::timeout, this, [this, socket] { dropConnection(socket); });
    // The first request must arrive whole in time from the moment it could be sent.
    connection->timer->start(options_.requestTimeout);
    connection->timing = true;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { written(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropConnection(socket); });
    connections_[socket] = std::move(connection);
  }
}

IoBrowserBridge::SlotYield IoBrowserBridge::yieldSlot() {
  // One that is only waiting for a request goes first, however many it holds: a local program
  // holding every slot with requests it never finishes must not keep the extension out. One
  // whose request has come in but is not read yet is no slow client and is not pushed out.
  // Nor is one whose client connected a moment ago: its request may still be on its way.
  constexpr auto kJustConnected = std::chrono::milliseconds(250);
  QTcpSocket* longest = nullptr;
  bool arrived = false;
  std::chrono::steady_clock::time_point since{};
  const auto now = std::chrono::steady_clock::now();
  for (const auto& [socket, connection] : connections_) {
    if (connection->busy || connection->closing || !connection->socket ||
        connection->socket->bytesToWrite() > 0) {
      continue;
    }
    char byte = 0;
    if (now - connection->waitingSince < kJustConnected ||
        connection->socket->bytesAvailable() > 0 ||
        ::recv(static_cast<int>(connection->socket->socketDescriptor()), &byte, 1,
               MSG_PEEK | MSG_DONTWAIT) > 0) {
      arrived = true;
      continue;
    }
    if (!longest || connection->waitingSince < since) {
      longest = socket;
      since = connection->waitingSince;
    }
  }
  if (!longest) return arrived ? SlotYield::later : SlotYield::none;
  dropConnection(longest);
  return SlotYield::yielded;
}

std::size_t IoBrowserBridge::slotsTaken() const {
  return static_cast<std::size_t>(std::count_if(connections_.begin(), connections_.end(),
                                                [](const auto& c) { return !c.second->inLine; }));
}

std::size_t IoBrowserBridge::codesInLine() const {
  return connections_.size() - slotsTaken();
}

void IoBrowserBridge::dropConnection(QTcpSocket* socket) {
  const auto found = connections_.find(socket);
  if (found == connections_.end()) return;
  auto connection = std::move(found->second);
  connections_.erase(found);
  if (connection->socket) {
    connection->socket->abort();
    connection->socket->deleteLater();
  }
}

void IoBrowserBridge::readFrom(QTcpSocket* socket) {
  const auto found = connections_.find(socket);
  if (found == connections_.end()) return;
  Connection& connection = *found->second;
  if (connection.closing) {
    socket->readAll();
    return;
  }
  const QByteArray data = socket->readAll();
  if (connection.buffer.isEmpty() && !data.isEmpty() && !connection.busy && !connection.timing) {
    // A request has begun: it must arrive whole in time, however slowly it trickles.
    connection.timer->start(options_.requestTimeout);
    connection.timing = true;
  }
  connection.buffer += data;
  if (connection.buffer.size() > kHeadLimit + static_cast<qsizetype>(kBodyLimit) + 1) {
    // No request of ours is that large: the client sends requests without taking the answers.
    dropConnection(socket);
    return;
  }
  process(connection);
}

void IoBrowserBridge::written(QTcpSocket* socket) {
  const auto found = connections_.find(socket);
  if (found == connections_.end()) return;
  Connection& connection = *found->second;
  if (connection.transfer) {
    connection.timer->start(options_.requestTimeout);
    pump(connection);
    return;
  }
  if (connection.closing || connection.busy) return;
  if (socket->bytesToWrite() > 0) {
    connection.timer->start(options_.requestTimeout);  // still being taken, in time
    return;
  }
  connection.waitingSince = std::chrono::steady_clock::now();
  if (connection.buffer.isEmpty()) {
    connection.timing = false;
    connection.timer->start(options_.idleTimeout);
    return;
  }
  connection.timing = true;
  connection.timer->start(options_.requestTimeout);
  process(connection);
}

void IoBrowserBridge::process(Connection& connection) {
  while (!connection.busy && !connection.closing && connection.socket) {
    // One answer at a time: the next request waits until the client has taken the last answer,
    // so a client that only sends cannot make answers pile up here.
    if (connection.socket->bytesToWrite() > 0) return;
    QByteArray& buffer = connection.buffer;
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
      if (buffer.size() > kHeadLimit) {
        send(connection, Response::error(400, "Bad request."), true);
      }
      return;
    }
    if (headEnd > kHeadLimit) {
      send(connection, Response::error(400, "Bad request."), true);
      return;
    }
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    Request request;
    bool malformed = false;
    const QList<QByteArray> first = lines.front().trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) malformed = true;
    bool http10 = false;
    if (!malformed) {
      request.method = first[0].toStdString();
      http10 = first[2] == "HTTP/1.0";
      std::string target = first[1].toStdString();
      const auto mark = target.find('?');
      request.path = percentDecode(target.substr(0, mark), false);
      if (mark != std::string::npos) request.query = parseQueryString(target.substr(mark + 1));
      if (!target.starts_with('/')) malformed = true;
    }
    for (qsizetype i = 1; i < lines.size() && !malformed; ++i) {
      QByteArray line = lines[i];
      if (line.endsWith('\r')) line.chop(1);
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t')) {
        malformed = true;
        break;
      }
      request.headers.emplace_back(asciiLower(line.left(colon).trimmed().toStdString()),
                                   line.mid(colon + 1).trimmed().toStdString());
    }
    if (malformed) {
      send(connection, Response::error(400, "Bad request."), true);
      return;
    }
    // Only bodies of a stated length: a chunked one has no length to check before reading it.
    std::optional<std::size_t> length;
    const auto lengths = request.values("content-length");
    bool badLength = !request.values("transfer-encoding").empty();
    for (const auto& value : lengths) {
      if (value.empty() || value.size() > 12 ||
          !std::all_of(value.begin(), value.end(), isAsciiDigit)) {
        badLength = true;
        break;
      }
      const std::size_t n = std::stoull(value);
      if (length && *length != n) badLength = true;
      length = n;
    }
    if (badLength) {
      send(connection, Response::error(400, "Bad request."), true);
      return;
    }

    std::optional<PairedBrowser> browser;
    if (auto early = check(request, browser)) {
      // The body was never read, so the connection cannot carry another request.
      send(connection, *early, true);
      return;
    }
    const std::size_t bodyLength = length.value_or(0);
    if (bodyLength > kBodyLimit) {
      send(connection, Response::error(413, kBodyTooLarge), true);
      return;
    }
    const auto total = headEnd + 4 + static_cast<qsizetype>(bodyLength);
    if (buffer.size() < total) return;  // the rest of the body is still on its way
    request.body = buffer.mid(headEnd + 4, static_cast<qsizetype>(bodyLength)).toStdString();
    buffer.remove(0, total);

    const auto connectionValues = request.values("connection");
    const bool closeAfter =
        std::any_of(connectionValues.begin(), connectionValues.end(),
                    [](const std::string& v) { return asciiLower(v) == "close"; }) ||
        (http10 &&
         std::none_of(connectionValues.begin(), connectionValues.end(),
                      [](const std::string& v) { return asciiLower(v) == "keep-alive"; }));
    connection.closing = closeAfter;
    QPointer<QTcpSocket> alive = connection.socket;
    route(connection, request, browser);
    // A listener may have stopped the bridge meanwhile.
    if (!alive || connections_.find(alive.data()) == connections_.end()) return;
  }
}

namespace {

QByteArray answerHead(int status, const std::string& contentType, std::int64_t length, bool close) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " " + reasonPhrase(status) + "\r\n";
  out += "cache-control: no-store\r\nx-content-type-options: nosniff\r\n";
  if (!contentType.empty()) {
    out += "content-type: " + QByteArray::fromStdString(contentType) + "\r\n";
  }
  out += "content-length: " + QByteArray::number(static_cast<qlonglong>(length)) + "\r\n";
  if (close) out += "connection: close\r\n";
  out += "\r\n";
  return out;
}

}  // namespace

void IoBrowserBridge::send(Connection& connection, const Response& response, bool close) {
  if (!connection.socket) return;
  const bool last = close || connection.closing;
  QByteArray out = answerHead(response.status, response.contentType,
                              static_cast<std::int64_t>(response.body.size()), last);
  out.append(response.body.data(), static_cast<qsizetype>(response.body.size()));
  connection.socket->write(out);
  answered(connection, last);
}

void IoBrowserBridge::answered(Connection& connection, bool close) {
  // The answer must be taken in time, like a request must arrive in time.
  connection.timing = true;
  connection.timer->start(options_.requestTimeout);
  if (close) {
    connection.closing = true;
    connection.buffer.clear();
    // May drop the connection at once.
    connection.socket->disconnectFromHost();
  }
}

std::size_t IoBrowserBridge::heldBytes() const {
  std::size_t total = 0;
  for (const auto& [socket, connection] : connections_) {
    total += static_cast<std::size_t>(connection->buffer.size());
    if (connection->socket) {
      total += static_cast<std::size_t>(connection->socket->bytesToWrite()) +
               static_cast<std::size_t>(connection->socket->bytesAvailable());
    }
    if (connection->transfer && connection->transfer->reading) total += kBridgeFileChunk;
  }
  return total;
}

// ---- Requests ----------------------------------------------------------------------------

std::optional<IoBrowserBridge::Response> IoBrowserBridge::check(
    const Request& request, std::optional<PairedBrowser>& browser) {
  if (!server_ || !status_.port) return Response::error(503, kStopping);
  const auto hosts = request.values("host");
  const std::string port = std::to_string(*status_.port);
  const std::string host = hosts.size() == 1 ? asciiLower(trimSpace(hosts[0])) : std::string();
  if (hosts.size() != 1 || (host != "127.0.0.1:" + port && host != "localhost:" + port)) {
    return Response::error(403, kWrongHost);
  }
  const auto origins = request.values("origin");
  if (!origins.empty()) {
    const std::string origin = origins.size() == 1 ? asciiLower(trimSpace(origins[0])) : "";
    const bool extension = origin.starts_with("chrome-extension://") ||
                           origin.starts_with("moz-extension://") ||
                           origin.starts_with("safari-web-extension://");
    if (origins.size() != 1 || !extension) return Response::error(403, kWrongOrigin);
  }
  if (request.path == "/v1/hello") {
    if (request.method != "GET") return Response::error(405, kUseGet);
    return std::nullopt;
  }
  if (request.path == "/v1/pair") {
    if (request.method != "POST") return Response::error(405, kUsePost);
    return std::nullopt;
  }
  browser = authenticate(request);
  if (!browser) return Response::error(401, kNotPaired);
  return std::nullopt;
}

std::optional<PairedBrowser> IoBrowserBridge::authenticate(const Request& request) {
  const auto values = request.values("authorization");
  if (values.size() != 1) return std::nullopt;
  const auto token = bearerToken(values[0]);
  if (!token) return std::nullopt;
  if (!paired_->loaded()) {
    // A keyring locked at start may be open now: read again, at most once a minute.
    const Timestamp now = options_.clock();
    if (!lastLoadTry_ || now - *lastLoadTry_ >= std::chrono::minutes(1)) {
      lastLoadTry_ = now;
      paired_->loadInBackground(this);
    }
  }
  return paired_->authenticate(*token);
}

void IoBrowserBridge::route(Connection& connection, const Request& request,
                            const std::optional<PairedBrowser>& browser) {
  try {
    if (request.path == "/v1/hello") {
      send(connection,
           Response::json(200, Json{{"app", "TOLVARA"},
                                    {"version", kBrowserBridgeVersion},
                                    {"protocol", 1},
                                    {"paired", authenticate(request).has_value()}}),
           false);
      return;
    }
    if (request.path == "/v1/pair") return queueCode(connection, request);
    if (request.path == "/v1/unpair") {
      if (request.method != "POST") return send(connection, Response::error(405, kUsePost), false);
      paired_->remove(browser->token);
      return send(connection, Response::empty(), false);
    }
    if (request.path == "/v1/job") {
      if (request.method != "GET") return send(connection, Response::error(405, kUseGet), false);
      return send(connection, serveJob(request, browser), false);
    }
    std::vector<std::string> segments;
    std::size_t start = 1;
    while (start <= request.path.size()) {
      auto end = request.path.find('/', start);
      if (end == std::string::npos) end = request.path.size();
      segments.push_back(request.path.substr(start, end - start));
      start = end + 1;
    }
    if (segments.size() == 5 && segments[0] == "v1" && segments[1] == "job" &&
        segments[3] == "media") {
      if (request.method != "GET") return send(connection, Response::error(405, kUseGet), false);
      return serveFile(connection, segments[2], segments[4]);
    }
    if (segments.size() == 4 && segments[0] == "v1" && segments[1] == "job" &&
        segments[3] == "result") {
      if (request.method != "POST") return send(connection, Response::error(405, kUsePost), false);
      return send(connection, receiveResult(request, segments[2]), false);
    }
    send(connection, Response::error(404, kNotFound), false);
  } catch (const std::exception& error) {
    log_.warn("Browser bridge: " + request.method + " " + request.path +
              " failed: " + error.what());
    send(connection, Response::error(500, kFailed), false);
  }
}

namespace {

// The body as a JSON object; an empty body is an empty object, anything else none.
std::optional<Json> bodyObject(const std::string& body) {
  if (body.empty()) return Json::object();
  if (!isValidUtf8(body)) return std::nullopt;
  Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

}  // namespace

void IoBrowserBridge::queueCode(Connection& connection, const Request& request) {
  // Pushing a code out of the line would let a flood push out the extension's.
  if (codesInLine() >= options_.maxWaitingCodes)
    return send(connection, Response::error(503, kLineFull), false);
  // Its request arrived whole: the wait is the bridge's, not the client's, and no timer runs.
  connection.busy = true;
  connection.inLine = true;
  connection.timer->stop();
  waitingCodes_.push_back({connection.socket, std::make_unique<Request>(request)});
  lookAtCodes();
}

void IoBrowserBridge::lookAtCodes() {
  if (lookingAtCodes_) return;  // an answer below led here again
  lookingAtCodes_ = true;
  while (!waitingCodes_.empty()) {
    WaitingCode& front = waitingCodes_.front();
    const auto found = front.socket ? connections_.find(front.socket.data()) : connections_.end();
    if (found == connections_.end()) {
      waitingCodes_.pop_front();  // gone meanwhile: it takes no turn
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < nextCodeAt_) {
      codeTimer_->start(std::chrono::ceil<std::chrono::milliseconds>(nextCodeAt_ - now));
      break;
    }
    nextCodeAt_ = now + options_.pairingGuessInterval;
    const std::unique_ptr<Request> request = std::move(front.request);
    QPointer<QTcpSocket> socket = front.socket;
    waitingCodes_.pop_front();
    Response answer = Response::error(500, kFailed);
    try {
      answer = pair(*request);
    } catch (const std::exception& error) {
      log_.warn("Browser bridge: " + request->method + " " + request->path +
                " failed: " + error.what());
    }
    // A listener told of the pairing may have stopped the bridge meanwhile.
    const auto still = connections_.find(socket.data());
    if (!socket || still == connections_.end()) continue;
    Connection& connection = *still->second;
    connection.busy = false;
    connection.inLine = false;
    if (answer.status == 403) ++connection.wrongCodes;
    // Back from the line it takes a slot again, and is closed after its answer if none is free.
    const bool noSlot = slotsTaken() > options_.maxConnections;
    send(connection, answer, connection.wrongCodes >= kPairingTriesPerConnection || noSlot);
    // Requests it sent behind this one.
    if (socket && connections_.contains(socket.data())) process(*connections_[socket.data()]);
  }
  lookingAtCodes_ = false;
}

IoBrowserBridge::Response IoBrowserBridge::pair(const Request& request) {
  if (pairing_ && !(options_.clock() < pairing_->expiresAt)) cancelPairing();
  if (!pairing_) return Response::error(403, kWrongCode);
  if (!paired_->loaded()) {
    // Pairing now would save a list of one over every stored pairing. The code stays valid.
    paired_->loadInBackground(this);
    return Response::error(503, kListUnread);
  }
  const Json body = bodyObject(request.body).value_or(Json::object());
  std::string given;
  if (const auto code = body.find("code"); code != body.end()) {
    if (code->is_string()) {
      given = trimSpace(code->get<std::string>());
    } else if (code->is_number_unsigned()) {
      given = codeDigits(code->get<std::uint64_t>());
    } else if (code->is_number_integer()) {
      given = std::to_string(code->get<std::int64_t>());
    }
  }
  if (!constantTimeEquals(given, pairing_->code)) return Response::error(403, kWrongCode);
  const auto browserName = body.find("browser");
  PairedBrowser browser;
  browser.label = pairingLabel(browserName == body.end() ? Json() : *browserName);
  browser.token = base64UrlEncodeUnpadded([] {
    const auto bytes = secureRandomBytes(32);
    return std::string(bytes.begin(), bytes.end());
  }());
  browser.createdAt = options_.clock();
  browser.lastSeen = browser.createdAt;
  const auto stored = [this, browser](const std::optional<std::string>& error) {
    const auto copy = listeners_;
    for (const auto& [id, listener] : copy) {
      if (listener.pairStored) listener.pairStored(browser, error);
    }
  };
  if (!paired_->add(browser, this, stored)) return Response::error(503, kListUnread);
  cancelPairing();
  paired_->guessPrograms();
  return Response::json(200, Json{{"token", browser.token}});
}

IoBrowserBridge::Response IoBrowserBridge::serveJob(const Request& request,
                                                    const std::optional<PairedBrowser>& browser) {
  const std::string host = trimSpace(request.parameter("host"));
  if (host.empty()) return Response::error(400, "Add ?host=<location.host>.");
  if (job_ && job_->isExpiredAt(options_.clock())) setJob(std::nullopt);
  if (!job_ || !job_->matchesHost(host)) return Response::empty();
  lastHost_ = asciiLower(host);
  const bool preferred = job_->prefers(browser ? browser->app : std::nullopt);
  const std::string page = trimSpace(request.parameter("page"));
  const bool automatic = job_->autoPost && !automaticEnded_;
  if (automatic && preferred && !claimedPage_ && isBrowserPageId(page)) claimedPage_ = page;
  Json json = job_->toJson();
  json["autoPost"] = automatic && claimedPage_ && *claimedPage_ == page;
  json["preferred"] = preferred;
  const std::string jobId = job_->id;
  Response response = Response::json(200, json);
  const auto copy = listeners_;
  for (const auto& [id, listener] : copy) {
    if (listener.served) listener.served(jobId);
  }
  return response;
}

void IoBrowserBridge::serveFile(Connection& connection, const std::string& jobId,
                                const std::string& indexText) {
  int index = -1;
  if (!indexText.empty() && indexText.size() <= 4 &&
      std::all_of(indexText.begin(), indexText.end(), isAsciiDigit)) {
    index = std::stoi(indexText);
  }
  if (job_ && job_->isExpiredAt(options_.clock())) setJob(std::nullopt);
  if (!job_ || job_->id != jobId || index < 0 || index >= static_cast<int>(job_->media.size())) {
    return send(connection, Response::error(404, kNoSuchFile), false);
  }
  const BrowserJobMedia media = job_->media[static_cast<std::size_t>(index)];
  const std::string path = static_cast<std::size_t>(index) < jobFiles_.size()
                               ? jobFiles_[static_cast<std::size_t>(index)]
                               : std::string();
  // Opened off the UI thread; a disk that does not answer in time costs the connection.
  connection.busy = true;
  connection.timing = true;
  connection.timer->start(options_.requestTimeout);
  QPointer<QTcpSocket> socket = connection.socket;
  auto* watcher = new QFutureWatcher<OpenedFile>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, socket, media, jobId] {
    watcher->deleteLater();
    const OpenedFile opened = watcher->result();
    if (!socket) return;
    const auto found = connections_.find(socket.data());
    if (found == connections_.end()) return;
    Connection& connection = *found->second;
    if (!opened.file) {
      connection.busy = false;
      if (!opened.refused.empty()) {
        log_.warn("Browser bridge: refused " + media.name + ": " + opened.refused);
        send(connection, Response::error(403, kNotServed), false);
      } else {
        log_.warn("Browser bridge: could not read " + media.name + ": " + opened.error);
        send(connection, Response::error(500, "TOLVARA could not read " + media.name + "."), false);
      }
      if (socket && connections_.count(socket.data())) process(*connections_[socket.data()]);
      return;
    }
    connection.socket->write(
        answerHead(200, contentTypeOf(media.mimeType), opened.file->size, connection.closing));
    connection.timer->start(options_.requestTimeout);
    connection.transfer = Transfer{opened.file, jobId, media.name};
    pump(connection);
  });
  watcher->setFuture(QtConcurrent::run(
      files_, [path, folder = mediaFolder_] { return openServedFile(path, folder); }));
}

void IoBrowserBridge::pump(Connection& connection) {
  Transfer& transfer = *connection.transfer;
  if (transfer.reading || !connection.socket) return;
  if (transfer.sent >= transfer.file->size) return finishTransfer(connection);
  // The next chunk only once the socket has nearly taken the last one.
  if (connection.socket->bytesToWrite() >= static_cast<qint64>(kBridgeFileChunk)) return;
  transfer.reading = true;
  const auto length = static_cast<std::size_t>(
      std::min<std::int64_t>(transfer.file->size - transfer.sent, kBridgeFileChunk));
  QPointer<QTcpSocket> socket = connection.socket;
  auto* watcher = new QFutureWatcher<FileChunk>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, socket, length] {
    watcher->deleteLater();
    const FileChunk chunk = watcher->result();
    if (!socket) return;
    const auto found = connections_.find(socket.data());
    if (found == connections_.end() || !found->second->transfer) return;
    Connection& connection = *found->second;
    Transfer& transfer = *connection.transfer;
    transfer.reading = false;
    if (!chunk.error.empty() || static_cast<std::size_t>(chunk.bytes.size()) != length) {
      // The head promised more bytes than there are now: the client must see the answer cut.
      log_.warn("Browser bridge: could not read " + transfer.name + ": " +
                (chunk.error.empty() ? std::string("the file became shorter") : chunk.error));
      return dropConnection(socket.data());
    }
    connection.socket->write(chunk.bytes);
    transfer.sent += chunk.bytes.size();
    connection.timer->start(options_.requestTimeout);
    pump(connection);
  });
  watcher->setFuture(
      QtConcurrent::run(files_, [file = transfer.file, offset = transfer.sent, length] {
        return readChunk(*file, offset, length);
      }));
}

void IoBrowserBridge::finishTransfer(Connection& connection) {
  const std::string jobId = connection.transfer->jobId;
  connection.transfer.reset();
  connection.busy = false;
  QPointer<QTcpSocket> socket = connection.socket;
  answered(connection, connection.closing);
  const auto copy = listeners_;
  for (const auto& [id, listener] : copy) {
    if (listener.served) listener.served(jobId);
  }
  if (socket && connections_.count(socket.data())) process(*connections_[socket.data()]);
}

IoBrowserBridge::Response IoBrowserBridge::receiveResult(const Request& request,
                                                         const std::string& jobId) {
  if (job_ && job_->isExpiredAt(options_.clock())) setJob(std::nullopt);
  if (!job_ || job_->id != jobId) return Response::error(404, kJobExpired);
  const auto body = bodyObject(request.body);
  std::string host = lastHost_.value_or("");
  if (host.empty() && job_->url) host = urlHost(*job_->url);
  const auto report = readBrowserFillReport(body.value_or(Json()), {
                                                                       .jobId = job_->id,
                                                                       .host = host,
                                                                       .quickPost = job_->quickPost,
                                                                       .autoPost = job_->autoPost,
                                                                       .claimedPage = claimedPage_,
                                                                   });
  if (!report.result) return Response::error(400, report.error);
  if (disposed_) return Response::error(503, kStopping);
  const auto copy = listeners_;
  for (const auto& [id, listener] : copy) {
    if (listener.result) listener.result(*report.result);
  }
  return Response::empty();
}

}  // namespace tolvara

#include "platform/loopback_relay.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "util/replace_all.h"

namespace tolvara {

namespace {

constexpr int kAutomaticRestarts = 3;
constexpr qsizetype kMaxRequestHead = 16 * 1024;  // a redirect's head is far smaller

// Everything of the relay's pages up to the message.
constexpr const char* kRelayPageHead =
    "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width,initial-scale=1\"><title>TOLVARA</title><style>body{font-"
    "family:system-ui,sans-serif;display:grid;place-items:center;height:100vh;margin:0;"
    "background:#111;color:#eee}main{text-align:center;padding:2rem}a{color:#8ab4ff}</"
    "style></head><body><main>";
constexpr const char* kRelayPageTail = "</main></body></html>";

// The page for the browser once the relay has kept the sign-in's answer.
std::string relayDonePage(bool refused) {
  return std::string(kRelayPageHead) +
         (refused ? "<h1>Sign-in not completed</h1><p>You can close this tab. TOLVARA shows what "
                    "happened.</p>"
                  : "<h1>Sign-in complete</h1><p>You can close this tab and return to "
                    "TOLVARA.</p>") +
         kRelayPageTail;
}

// The page for a request that is not the answer the sign-in waits for.
std::string relayStrayPage() {
  return std::string(kRelayPageHead) +
         "<h1>Nothing to finish here</h1><p>TOLVARA is not waiting for this sign-in. Start it "
         "again in TOLVARA.</p>" +
         kRelayPageTail;
}

// A request line with a control character is no browser's: its target would end up in the
// answer's headers.
bool relayHasControlCharacter(const QByteArray& line) {
  return std::any_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// A listening socket of our own, so that the bind error keeps the system's error code.
struct RelayBoundSocket {
  int fd = -1;
  int error = 0;
};

RelayBoundSocket relayBindLoopback(const std::string& host, int port, bool v6Only) {
  const bool v6 = host.find(':') != std::string::npos;
  sockaddr_storage address{};
  socklen_t length = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET6, host.c_str(), &a->sin6_addr) != 1) return {-1, EINVAL};
    length = sizeof(sockaddr_in6);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &a->sin_addr) != 1) return {-1, EINVAL};
    length = sizeof(sockaddr_in);
  }
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {-1, errno};
  const int one = 1;
  // Lets a restart bind again while answered connections linger in TIME_WAIT; a second
  // listener on the port is still refused.
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (v6 && v6Only) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(fd);
    return {-1, error};
  }
  return {fd, 0};
}

QByteArray relayReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    default:
      return "Bad Request";
  }
}

}  // namespace

LoopbackRelayUnavailable::LoopbackRelayUnavailable(int port, std::optional<int> code)
    : std::runtime_error([&] {
        const std::string p = std::to_string(port);
        if (code == 10013) {
          return "Windows has reserved port " + p +
                 " (Hyper-V, used by WSL, Docker and Windows Sandbox, reserves random port "
                 "blocks), so TOLVARA cannot receive the sign-in. Restart the computer, or "
                 "reserve the port for TOLVARA, and try again.";
        }
        if (code == 13 || code == 1) {
          return "This device refused to open port " + p + " (error " + std::to_string(*code) +
                 "), so TOLVARA cannot receive the sign-in.";
        }
        return "Port " + p +
               " is in use by another app, so TOLVARA cannot receive the sign-in. Close the "
               "other app (or another TOLVARA) and try again.";
      }()),
      port_(port),
      code_(code) {}

bool LoopbackRelayUnavailable::refused() const {
  return code_ == 10013 || code_ == 13 || code_ == 1;
}

std::string relayTarget(const std::string& target, const std::string& rawQuery) {
  if (rawQuery.empty()) return target;
  auto url = Url::parse(target);
  if (!url) return target + "?" + rawQuery;
  url->query = rawQuery;
  return url->toString();
}

std::string relayPage(const std::string& target) {
  std::string escaped = replaceAll(target, "&", "&amp;");
  escaped = replaceAll(escaped, "\"", "&quot;");
  escaped = replaceAll(escaped, "<", "&lt;");
  escaped = replaceAll(escaped, ">", "&gt;");
  return std::string(kRelayPageHead) + "<h1>Almost done</h1><p><a href=\"" + escaped +
         "\">Return to TOLVARA</a> to finish signing in.</p>" + kRelayPageTail;
}

struct LoopbackRelay::State {
  std::string host;
  int port = 80;
  std::string path;
  std::string target;  // empty: the answer stays here
  RelayAcceptance accept;
  LoopbackRelayLimits limits;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::optional<std::string> received;
  bool closed = false;
  int automaticRestarts = 0;

  QThread thread;
  Server* server = nullptr;

  // Runs `work` on the relay's thread and waits for it.
  void onRelayThread(const std::function<void()>& work);
  // Whether the request is the sign-in's answer (now or from before).
  bool requestArrived(const std::string& uri, const std::string& rawQuery);
  bool isClosed() const {
    std::lock_guard lock(mutex);
    return closed;
  }
};

// The listening sockets and the connections they accepted; lives on the relay's thread.
class LoopbackRelay::Server : public QObject {
 public:
  explicit Server(State* state) : state_(state) {}

  // Opens the sockets; false when the port cannot be opened, with the system's error code in
  // `error` when there is one.
  bool bind(std::optional<int>& error) {
    std::vector<int> fds;
    if (state_->host == "localhost") {
      const RelayBoundSocket v4 = relayBindLoopback("127.0.0.1", state_->port, false);
      if (v4.fd < 0) {
        error = v4.error;
        return false;
      }
      fds.push_back(v4.fd);
      // IPv6 may be switched off on this machine; IPv4 alone still serves the browser.
      const RelayBoundSocket v6 = relayBindLoopback("::1", state_->port, true);
      if (v6.fd >= 0) fds.push_back(v6.fd);
    } else {
      const RelayBoundSocket one = relayBindLoopback(state_->host, state_->port, true);
      if (one.fd < 0) {
        error = one.error;
        return false;
      }
      fds.push_back(one.fd);
    }
    for (int fd : fds) {
      auto* server = new QTcpServer(this);
      if (!server->setSocketDescriptor(fd)) {
        ::close(fd);
        delete server;
        stop();
        return false;
      }
      QObject::connect(server, &QTcpServer::newConnection, this, [this, server] { take(server); });
      QObject::connect(server, &QTcpServer::acceptError, this, [this] { lost(); });
      servers_.push_back(server);
    }
    return true;
  }

  void stop() {
    for (QTcpServer* server : servers_) {
      server->close();
      delete server;
    }
    servers_.clear();
    for (const QPointer<QTcpSocket>& socket : connections_) {
      if (socket) {
        socket->abort();
        delete socket;
      }
    }
    connections_.clear();
  }

  void reopen() {
    stop();
    if (state_->isClosed()) return;
    // A failure leaves the relay down; the broker's time limit ends the sign-in.
    std::optional<int> error;
    (void)bind(error);
  }

  void lost() {
    bool again = false;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->closed) return;
      again = state_->automaticRestarts < kAutomaticRestarts;
      if (again) ++state_->automaticRestarts;
    }
    if (again) {
      reopen();
    } else {
      stop();  // the listener is broken: down until an explicit restart or close
    }
  }

  [[nodiscard]] bool listening() const {
    for (QTcpServer* server : servers_) {
      if (server->isListening()) return true;
    }
    return false;
  }

 private:
  void take(QTcpServer* server) {
    while (QTcpSocket* socket = server->nextPendingConnection()) {
      std::erase_if(connections_, [](const QPointer<QTcpSocket>& open) { return open.isNull(); });
      if (connections_.size() >= state_->limits.maxConnections) {
        socket->abort();
        delete socket;
        continue;
      }
      socket->setParent(this);
      QPointer<QTcpSocket> guard(socket);
      connections_.push_back(guard);
      QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      QTimer::singleShot(state_->limits.requestTimeout, this, [guard] {
        if (!guard) return;
        guard->abort();
        guard->deleteLater();
      });
    }
  }

  void read(QTcpSocket* socket) {
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    const QByteArray seen = socket->peek(socket->bytesAvailable());
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0) {
      if (seen.size() > kMaxRequestHead) socket->abort();
      return;
    }
    const QByteArray head = socket->read(end + 4);
    const QByteArray line = head.left(head.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || relayHasControlCharacter(line)) {
      answer(socket, 400, {}, false);
      return;
    }
    const QByteArray method = parts[0];
    std::string requestTarget = parts[1].toStdString();
    if (requestTarget.starts_with("http://")) {  // absolute form: keep path and query
      const auto slash = requestTarget.find('/', 7);
      requestTarget = slash == std::string::npos ? "/" : requestTarget.substr(slash);
    }
    const auto mark = requestTarget.find('?');
    const std::string path = requestTarget.substr(0, mark);
    const std::string rawQuery = mark == std::string::npos ? "" : requestTarget.substr(mark + 1);
    if (path != state_->path) {
      answer(socket, 404, {}, false);
      return;
    }
    if (method != "GET" && method != "HEAD") {
      answer(socket, 405, {{"allow", "GET, HEAD"}}, false);
      return;
    }
    const std::string host =
        state_->host.find(':') != std::string::npos ? "[" + state_->host + "]" : state_->host;
    const bool answered = state_->requestArrived(
        "http://" + host + ":" + std::to_string(state_->port) + requestTarget, rawQuery);
    if (state_->target.empty()) {
      const QueryParameters query = parseQueryString(rawQuery);
      const bool refused = std::any_of(query.begin(), query.end(), [](const auto& parameter) {
        return parameter.first == "error";
      });
      answer(socket, answered ? 200 : 400,
             {{"cache-control", "no-store"}, {"content-type", "text/html; charset=utf-8"}},
             method == "GET", answered ? relayDonePage(refused) : relayStrayPage());
      return;
    }
    const std::string target = relayTarget(state_->target, rawQuery);
    answer(socket, 302,
           {{"location", target},
            {"cache-control", "no-store"},
            {"content-type", "text/html; charset=utf-8"}},
           method == "GET", relayPage(target));
  }

  void answer(QTcpSocket* socket, int status,
              const std::vector<std::pair<std::string, std::string>>& headers, bool withBody,
              const std::string& page = {}) {
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(status) + " " + relayReasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) {
      out += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
    }
    out += "content-length: " + QByteArray::number(static_cast<qsizetype>(page.size())) +
           "\r\nconnection: close\r\n\r\n";
    if (withBody) out += QByteArray::fromStdString(page);
    socket->write(out);
    // Into the system's buffer now: the sign-in may close the relay as soon as it has its answer,
    // and the browser must still get its page.
    socket->flush();
    socket->disconnectFromHost();
  }

  State* state_;
  std::vector<QTcpServer*> servers_;
  std::vector<QPointer<QTcpSocket>> connections_;
};

void LoopbackRelay::State::onRelayThread(const std::function<void()>& work) {
  if (QThread::currentThread() == &thread) {
    work();
    return;
  }
  if (!thread.isRunning()) return;
  QMetaObject::invokeMethod(server, work, Qt::BlockingQueuedConnection);
}

bool LoopbackRelay::State::requestArrived(const std::string& uri, const std::string& rawQuery) {
  if (rawQuery.empty()) return false;
  // Only the first request that carries the sign-in's own answer is kept: any local program or
  // web page can call this port, and a later caller must not replace the genuine code.
  const QueryParameters query = parseQueryString(rawQuery);
  std::lock_guard lock(mutex);
  if (received) return *received == uri;  // the browser showing the same answer again
  if (accept && !accept(query)) return false;
  received = uri;
  changed.notify_all();
  return true;
}

LoopbackRelay::LoopbackRelay(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<LoopbackRelay> LoopbackRelay::start(const Url& redirect, const std::string& target,
                                                    RelayAcceptance accept,
                                                    LoopbackRelayLimits limits) {
  auto state = std::make_shared<State>();
  state->host = redirect.host;
  state->port = redirect.port.value_or(80);
  state->path = redirect.path.empty() ? "/" : redirect.path;
  state->target = target;
  state->accept = std::move(accept);
  state->limits = limits;
  state->thread.setObjectName(QStringLiteral("loopback-relay"));
  state->server = new Server(state.get());
  state->server->moveToThread(&state->thread);
  state->thread.start();
  bool bound = false;
  std::optional<int> error;
  state->onRelayThread([&] { bound = state->server->bind(error); });
  std::unique_ptr<LoopbackRelay> relay(new LoopbackRelay(state));
  if (!bound) {
    relay->close();
    throw LoopbackRelayUnavailable(state->port, error);
  }
  return relay;
}

LoopbackRelay::~LoopbackRelay() {
  close();
}

void LoopbackRelay::close() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed && !state_->server) return;
    state_->closed = true;
  }
  state_->onRelayThread([this] { state_->server->stop(); });
  state_->thread.quit();
  state_->thread.wait();
  delete state_->server;  // its thread has ended, so nothing of it runs any more
  state_->server = nullptr;
  state_->changed.notify_all();
}

void LoopbackRelay::restart() {
  if (state_->isClosed()) return;
  state_->onRelayThread([this] { state_->server->reopen(); });
}

void LoopbackRelay::listenerLost() {
  if (state_->isClosed()) return;
  state_->onRelayThread([this] { state_->server->lost(); });
}

bool LoopbackRelay::listening() const {
  if (state_->isClosed()) return false;
  bool result = false;
  state_->onRelayThread([&] { result = state_->server->listening(); });
  return result;
}

std::optional<std::string> LoopbackRelay::receivedUri() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

std::optional<std::string> LoopbackRelay::waitForAnswer(const std::function<bool()>& stop,
                                                        std::chrono::milliseconds tick) const {
  while (true) {
    {
      std::unique_lock lock(state_->mutex);
      state_->changed.wait_for(lock, tick, [this] { return state_->received.has_value(); });
      if (state_->received) return state_->received;
    }
    if (stop && stop()) return std::nullopt;
  }
}

}  // namespace tolvara

#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/app_log.h"
#include "platform/app_storage.h"

namespace tolvara {

namespace {

constexpr int kAnswerWaitMs = 2000;
constexpr qsizetype kLongestRequest = 64;
const QByteArray kRaise = "raise\n";

// Asks the running instance to show its window. Best effort: the lock has already decided
// that this start ends.
void askRunningInstance(const QString& name) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(kAnswerWaitMs)) {
    appLogger("start").warn("TOLVARA is already running, but did not answer: " +
                            socket.errorString().toStdString());
    return;
  }
  socket.write(kRaise);
  socket.waitForBytesWritten(kAnswerWaitMs);
  socket.disconnectFromServer();
}

// Whether nothing listens on the socket file: only a refused connection says so. A socket
// that is busy (its queue full) or slow to answer belongs to a live process.
bool refusesConnections(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  sockaddr_un address{};
  if (native.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int result = -1;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  const bool refused = result != 0 && errno == ECONNREFUSED;
  ::close(fd);
  return refused;
}

// Sets the process's file-creation mask for one scope: the socket file gets its mode as it is
// made, before anyone could connect.
class PrivateCreation {
 public:
  PrivateCreation() : previous_(::umask(077)) {}
  PrivateCreation(const PrivateCreation&) = delete;
  PrivateCreation& operator=(const PrivateCreation&) = delete;
  ~PrivateCreation() { ::umask(previous_); }

 private:
  mode_t previous_;
};

bool listenPrivately(QLocalServer& server, const QString& name) {
  PrivateCreation mask;
  return server.listen(name);
}

// The lock on the data folder's instance file: its descriptor once held, -1 when another
// process holds it, -2 when the file cannot be used (then this start runs unguarded).
int lockDataFolder(const std::filesystem::path& dataFolder) {
  try {
    makePrivateFolder(dataFolder);
  } catch (const std::exception& error) {
    appLogger("start").warn(std::string("Could not make the data folder: ") + error.what());
    return -2;
  }
  const std::filesystem::path path = dataFolder / SingleInstance::kLockFileName;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    appLogger("start").warn("Could not open " + path.string() + ": " + std::strerror(errno));
    return -2;
  }
  int locked = -1;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return fd;
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return -1;
  appLogger("start").warn("Could not lock " + path.string() + ": " + std::strerror(error));
  return -2;
}

}  // namespace

QString SingleInstance::serverName(const std::filesystem::path& dataFolder) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::weakly_canonical(dataFolder, error);
  if (error) absolute = std::filesystem::absolute(dataFolder, error);
  const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(absolute.string()),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(24);
  const QString name =
      QStringLiteral("tolvara-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
  // The user's private runtime folder, where no other user can reach or replace the socket.
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) runtime = QDir::tempPath();
  return runtime + QLatin1Char('/') + name;
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::filesystem::path& dataFolder,
                                                      std::function<void()> onRaise) {
  const QString name = serverName(dataFolder);
  const int lockFd = lockDataFolder(dataFolder);
  if (lockFd == -1) {
    askRunningInstance(name);
    return nullptr;
  }
  auto* server = new QLocalServer();
  // No socket options: with them Qt renames its socket over an existing one, which would cut
  // off an instance that still serves it.
  if (!listenPrivately(*server, name)) {
    if (refusesConnections(name)) {
      // What a crashed instance left behind.
      QLocalServer::removeServer(name);
      (void)listenPrivately(*server, name);
    }
    if (!server->isListening()) {
      appLogger("start").warn("Could not watch for a second start: " +
                              server->errorString().toStdString());
    }
  }
  return std::unique_ptr<SingleInstance>(
      new SingleInstance(lockFd >= 0 ? lockFd : -1, server, std::move(onRaise)));
}

SingleInstance::SingleInstance(int lockFd, QLocalServer* server, std::function<void()> onRaise)
    : lockFd_(lockFd), server_(server), onRaise_(std::move(onRaise)) {
  server_->setParent(this);
  raiseTimer_.setSingleShot(true);
  // A coarse timer may fire early, inside the interval.
  raiseTimer_.setTimerType(Qt::PreciseTimer);
  connect(&raiseTimer_, &QTimer::timeout, this, [this] {
    sinceRaise_.start();
    if (onRaise_) onRaise_();
  });
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) serve(socket);
  });
}

SingleInstance::~SingleInstance() {
  // The connections go first, while this object can still count them.
  delete server_;
  if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
}

bool SingleInstance::listening() const {
  return server_->isListening();
}

void SingleInstance::serve(QLocalSocket* socket) {
  if (connections_ >= kMaxConnections) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  ++connections_;
  // A place is given back once, when the connection ends or its socket goes.
  auto held = std::make_shared<bool>(true);
  auto giveBack = [this, held] {
    if (std::exchange(*held, false)) --connections_;
  };
  connect(socket, &QLocalSocket::disconnected, this, giveBack);
  connect(socket, &QObject::destroyed, this, giveBack);
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  // A caller that sends nothing does not keep its place.
  QTimer::singleShot(kAnswerWaitMs, socket, [socket] { socket->abort(); });
  // The request so far, kept with the socket.
  auto buffer = std::make_shared<QByteArray>();
  connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
    buffer->append(socket->read(kLongestRequest - buffer->size() + 1));
    if (buffer->contains(kRaise.trimmed())) {
      requestRaise();
      socket->disconnectFromServer();
    } else if (buffer->size() > kLongestRequest) {
      socket->abort();
    }
  });
}

void SingleInstance::requestRaise() {
  // One raise for a burst of requests: the first waits for the next turn of the event loop, or
  // until the interval since the last raise is over; the rest join it.
  if (raiseTimer_.isActive()) return;
  const qint64 since = sinceRaise_.isValid() ? sinceRaise_.elapsed() : kRaiseIntervalMs;
  raiseTimer_.start(static_cast<int>(std::max<qint64>(0, kRaiseIntervalMs - since)));
}

}  // namespace tolvara

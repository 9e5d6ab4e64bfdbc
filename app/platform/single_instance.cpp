#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

#include "platform/app_log.h"

namespace tolvara {

namespace {

constexpr int kAnswerWaitMs = 2000;
const QByteArray kRaise = "raise\n";

// Whether an instance answers on the name (and has been asked to show itself).
bool askRunningInstance(const QString& name) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(kAnswerWaitMs)) return false;
  socket.write(kRaise);
  socket.waitForBytesWritten(kAnswerWaitMs);
  socket.disconnectFromServer();
  return true;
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
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? name : runtime + QLatin1Char('/') + name;
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::filesystem::path& dataFolder,
                                                      std::function<void()> onRaise) {
  const QString name = serverName(dataFolder);
  auto* server = new QLocalServer();
  // No socket options: with them Qt renames its socket over an existing one, so a second start
  // would take the name instead of finding the first.
  if (!server->listen(name)) {
    if (askRunningInstance(name)) {
      delete server;
      return nullptr;
    }
    // Nobody answers: the socket file is what a crashed instance left behind.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
      appLogger("start").warn("Could not watch for a second start: " +
                              server->errorString().toStdString());
    }
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(server, std::move(onRaise)));
}

SingleInstance::SingleInstance(QLocalServer* server, std::function<void()> onRaise)
    : server_(server), onRaise_(std::move(onRaise)) {
  server_->setParent(this);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->readAll().contains("raise")) return;
        if (onRaise_) onRaise_();
      });
    }
  });
}

SingleInstance::~SingleInstance() = default;

}  // namespace tolvara

// One running TOLVARA per data folder. The process that holds the lock on "instance.lock" in the
// folder runs, for as long as it lives; a later start finds the lock taken, asks the running one
// through its local socket to bring its window to the front, and ends. The socket only carries
// that request: it never decides who runs.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace tolvara {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kLockFileName = "instance.lock";
  // Requests within this interval of the last raise are merged into one.
  static constexpr int kRaiseIntervalMs = 250;
  // Connections served at once; more are dropped, so a flood cannot use up our files.
  static constexpr int kMaxConnections = 32;

  // This process's claim, or nothing when another instance runs on the folder (it has been
  // asked to show its window). Creates the data folder (private) when it is missing.
  // `onRaise` runs, on the event loop, when a later start asks for the window.
  static std::unique_ptr<SingleInstance> claim(const std::filesystem::path& dataFolder,
                                               std::function<void()> onRaise);
  ~SingleInstance() override;

  // The socket of a data folder: an absolute path in the user's private runtime folder, named
  // after the user and a digest of the folder's absolute path.
  [[nodiscard]] static QString serverName(const std::filesystem::path& dataFolder);
  void setOnRaise(std::function<void()> onRaise) { onRaise_ = std::move(onRaise); }
  // Whether later starts can reach this instance through its socket.
  [[nodiscard]] bool listening() const;

 private:
  SingleInstance(int lockFd, QLocalServer* server, std::function<void()> onRaise);
  void serve(QLocalSocket* socket);
  void requestRaise();

  int lockFd_;
  QLocalServer* server_;
  std::function<void()> onRaise_;
  QTimer raiseTimer_;
  QElapsedTimer sinceRaise_;
  int connections_ = 0;
};

}  // namespace tolvara

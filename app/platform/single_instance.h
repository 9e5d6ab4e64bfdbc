// One running TOLVARA per data folder: the first start listens on a local socket named after
// the folder; a later start asks it to bring its window to the front and ends. A socket file
// left behind by a crashed instance does not count as a running one.
#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>

class QLocalServer;

namespace tolvara {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // This process's claim, or nothing when another instance runs on the folder (it has been
  // asked to show its window). `onRaise` runs whenever a later start asks for the window.
  static std::unique_ptr<SingleInstance> claim(const std::filesystem::path& dataFolder,
                                               std::function<void()> onRaise);
  ~SingleInstance() override;

  // The socket name of a data folder: the user and a digest of the folder's absolute path.
  [[nodiscard]] static QString serverName(const std::filesystem::path& dataFolder);
  void setOnRaise(std::function<void()> onRaise) { onRaise_ = std::move(onRaise); }

 private:
  SingleInstance(QLocalServer* server, std::function<void()> onRaise);
  QLocalServer* server_;
  std::function<void()> onRaise_;
};

}  // namespace tolvara

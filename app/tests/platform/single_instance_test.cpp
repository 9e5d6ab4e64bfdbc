#include "platform/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "support/wait_until.h"

namespace tolvara {
namespace {

namespace fs = std::filesystem;
using testing_support::waitUntil;

mode_t modeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

// A raw connection to the socket that is never served by this process's event loop while the
// test holds it: a stranger's or a flood's.
class RawConnections {
 public:
  explicit RawConnections(const QString& path) : path_(QFile::encodeName(path)) {}
  RawConnections(const RawConnections&) = delete;
  RawConnections& operator=(const RawConnections&) = delete;
  ~RawConnections() {
    for (int fd : fds_) ::close(fd);
  }

  // Opens connections until `count` are open or the socket accepts no more (its queue is full).
  void open(int count) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.constData(), static_cast<std::size_t>(path_.size()));
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) return;
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
      }
      fds_.push_back(fd);
    }
  }
  [[nodiscard]] std::size_t size() const { return fds_.size(); }

 private:
  QByteArray path_;
  std::vector<int> fds_;
};

// Whether a process other than the caller's open file holds the folder's instance lock.
bool instanceLockHeld(const fs::path& folder) {
  const int fd = ::open((folder / SingleInstance::kLockFileName).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// The lock on the data folder decides who runs; whatever happened to the socket (a flood that
// fills its queue, a stranger's socket file in its place, the file gone), a second start on a
// running folder does not run, and the first keeps the folder.
TEST(SingleInstanceTest, TheFolderLockDecidesWhateverTheSocketDoes) {
  struct Case {
    const char* name;
    std::function<void(const QString& socket, RawConnections& flood)> disturb;
  };
  const Case cases[] = {
      {"untouched", [](const QString&, RawConnections&) {}},
      {"a flood fills its queue",
       [](const QString&, RawConnections& flood) {
         flood.open(4000);
         ASSERT_GT(flood.size(), 0u);
       }},
      {"the socket file removed",
       [](const QString& socket, RawConnections&) { ASSERT_TRUE(QFile::remove(socket)); }},
      {"a dead socket file in its place",
       [](const QString& socket, RawConnections&) {
         ASSERT_TRUE(QFile::remove(socket));
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, QFile::encodeName(socket).constData(),
                      sizeof address.sun_path - 1);
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir data;
    const fs::path folder = fs::path(data.path().toStdString()) / "tolvara";
    auto first = SingleInstance::claim(folder, [] {});
    ASSERT_TRUE(first);
    const QString socket = SingleInstance::serverName(folder);
    ASSERT_TRUE(QFile::exists(socket));
    RawConnections flood(socket);
    c.disturb(socket, flood);
    EXPECT_FALSE(SingleInstance::claim(folder, [] {}));
    EXPECT_TRUE(instanceLockHeld(folder));
    // Only the first's going frees the folder for the next start.
    first.reset();
    EXPECT_FALSE(instanceLockHeld(folder));
    EXPECT_TRUE(SingleInstance::claim(folder, [] {}));
  }
}

// Nobody else reads the socket or the lock, whatever the process's umask lets through: the
// data folder the claim makes is the user's alone, and so are the files in it.
TEST(SingleInstanceTest, TheSocketTheLockAndTheFolderArePrivate) {
  QTemporaryDir data;
  const fs::path folder = fs::path(data.path().toStdString()) / "tolvara";
  const mode_t previous = ::umask(022);
  auto first = SingleInstance::claim(folder, [] {});
  ::umask(previous);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->listening());
  // Owner only (a socket file keeps its x bits, which mean nothing for a socket).
  EXPECT_EQ(modeOf(SingleInstance::serverName(folder)) & 0677, 0600u);
  EXPECT_EQ(modeOf(QString::fromStdString((folder / SingleInstance::kLockFileName).string())),
            0600u);
  EXPECT_EQ(modeOf(QString::fromStdString(folder.string())), 0700u);
  // The socket's own folder is closed to others too.
  EXPECT_EQ(modeOf(QFileInfo(SingleInstance::serverName(folder)).absolutePath()) & 077, 0u);
}

// A burst of requests raises the window once per interval, not once per request; a request
// after a quiet spell raises it again.
TEST(SingleInstanceTest, RaisesAreMergedIntoOnePerInterval) {
  QTemporaryDir data;
  const fs::path folder = data.path().toStdString();
  int raised = 0;
  auto first = SingleInstance::claim(folder, [&] { ++raised; });
  ASSERT_TRUE(first);
  const QString socket = SingleInstance::serverName(folder);
  QElapsedTimer burst;
  burst.start();
  std::vector<std::unique_ptr<QLocalSocket>> clients;
  for (int i = 0; i < 200; ++i) {
    auto client = std::make_unique<QLocalSocket>();
    client->connectToServer(socket);
    ASSERT_TRUE(client->waitForConnected(2000));
    client->write("raise\n");
    client->flush();
    clients.push_back(std::move(client));
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(waitUntil([&] { return raised >= 1; }));
  // Let any raise still due come, then compare with what the burst's length allows.
  const int settled = raised;
  waitUntil([&] { return raised > settled; }, 2 * SingleInstance::kRaiseIntervalMs);
  const qint64 elapsed = burst.elapsed();
  EXPECT_LE(raised, 1 + elapsed / SingleInstance::kRaiseIntervalMs) << elapsed << " ms";
  EXPECT_LT(raised, 20);

  const int before = raised;
  QLocalSocket later;
  later.connectToServer(socket);
  ASSERT_TRUE(later.waitForConnected(2000));
  later.write("raise\n");
  later.flush();
  EXPECT_TRUE(waitUntil([&] { return raised == before + 1; }));
}

// A flood of connections that send nothing holds only a bounded number of this process's files
// (the rest are dropped), so its own saves keep working; a later request still gets through.
TEST(SingleInstanceTest, AFloodOfIdleConnectionsHoldsFewFiles) {
  QTemporaryDir data;
  const fs::path folder = data.path().toStdString();
  int raised = 0;
  auto first = SingleInstance::claim(folder, [&] { ++raised; });
  ASSERT_TRUE(first);
  auto openFiles = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  const auto before = openFiles();
  constexpr std::size_t kFlood = 300;
  RawConnections flood(SingleInstance::serverName(folder));
  // The server takes connections in between, as its queue fills.
  ASSERT_TRUE(waitUntil([&] {
    flood.open(static_cast<int>(std::min<std::size_t>(10, kFlood - flood.size())));
    return flood.size() >= kFlood;
  }));
  waitUntil([] { return false; }, 200);  // let the server take them all in
  // The flood's own ends are this process's files too.
  EXPECT_LE(openFiles() - before, static_cast<long>(kFlood) + SingleInstance::kMaxConnections + 4);
  EXPECT_TRUE(first->listening());
}

}  // namespace
}  // namespace tolvara

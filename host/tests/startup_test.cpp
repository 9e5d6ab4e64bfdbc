// The real TOLVARA executable, started over a temporary data folder on the offscreen platform.
// With TOLVARA_PROBE=tree it prints what its window shows once the shell has painted and quits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

struct Report {
  int exitCode = -1;
  QStringList lines;
  QString errors;
  bool has(const QString& line) const { return lines.contains(line); }
  bool hasWidget(const QString& name) const {
    for (const QString& line : lines)
      if (line.startsWith(QStringLiteral("widget ") + name + QLatin1Char(' '))) return true;
    return false;
  }
  QString widgetText(const QString& name) const {
    for (const QString& line : lines)
      if (line.startsWith(QStringLiteral("widget ") + name + QLatin1Char(' ')))
        return line.mid(line.indexOf(QStringLiteral(" text=")) + 6);
    return {};
  }
  QString window() const {
    for (const QString& line : lines)
      if (line.startsWith(QLatin1String("window "))) return line;
    return {};
  }
};

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    // A large offscreen display, so the window is wide enough for the sidebar.
    screenConfig_ = home_.filePath("screen.json");
    QFile config(screenConfig_);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"screens":[{"name":"test","x":0,"y":0,"width":1440,"height":900,)"
                 R"("logicalDpi":96,"dpr":1}]})");
  }

  QString dataFolder() const { return home_.filePath("tolvara"); }

  void writeFile(const QString& name, const QByteArray& content) {
    QFile file(QDir(dataFolder()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  QProcessEnvironment environment(const QString& probe) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home_.path());
    env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
    env.insert("XDG_CACHE_HOME", home_.filePath("cache"));
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + screenConfig_);
    if (!probe.isEmpty()) env.insert("TOLVARA_PROBE", probe);
    // No session bus: the test never reaches the developer's keyring or portal.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
  }

  Report start(const QStringList& arguments = {}) {
    QProcess process;
    process.setProcessEnvironment(environment(QStringLiteral("tree")));
    process.start(QStringLiteral(TOLVARA_EXECUTABLE), arguments);
    Report run;
    if (!process.waitForFinished(120000)) {
      process.kill();
      process.waitForFinished();
      ADD_FAILURE() << "TOLVARA did not report within 120 s";
    }
    run.exitCode = process.exitCode();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    run.lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
  }

  QTemporaryDir home_;
  QString screenConfig_;
};

TEST_F(Startup, RealWorkspaceWithoutOrWithABadModeFile) {
  struct Case {
    const char* name;
    std::optional<QByteArray> modeJson;
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"not JSON", QByteArray("{demo: true")},
      {"a string", QByteArray(R"({"demo": "true"})")},
      {"a number", QByteArray(R"({"demo": 1})")},
      {"an array", QByteArray(R"([true])")},
      {"false", QByteArray(R"({"demo": false})")},
  };
  for (const Case& c : cases) {
    QFile::remove(QDir(dataFolder()).filePath("mode.json"));
    if (c.modeJson) writeFile("mode.json", *c.modeJson);
    const Report run = start();
    EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.errors.toStdString();
    EXPECT_TRUE(run.has("workspace demo=0")) << c.name;
    EXPECT_TRUE(run.hasWidget("app-shell")) << c.name;
    EXPECT_FALSE(run.hasWidget("shell-demo-banner")) << c.name;
  }
}

TEST_F(Startup, DemoWorkspaceShowsItsSampleData) {
  writeFile("mode.json", R"({"demo": true})");
  const Report run = start();
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_TRUE(run.has("workspace demo=1"));
  EXPECT_EQ(run.widgetText("shell-demo-banner-text"),
            "Demo workspace: sample accounts, nothing is posted for real.");
  EXPECT_TRUE(run.hasWidget("shell-sidebar")) << run.window().toStdString();
  // The seeded accounts are counted in the sidebar's summary.
  const QString summary = run.widgetText("shell-accounts-summary");
  EXPECT_TRUE(summary.contains(QRegularExpression("^[1-9][0-9]* connected")))
      << summary.toStdString();
  // The demo never writes the real settings.
  EXPECT_FALSE(QFile::exists(QDir(dataFolder()).filePath("settings.json")));
}

TEST_F(Startup, MinimizedOnlyForTheExactOption) {
  struct Case {
    QStringList arguments;
    bool visible;
  };
  const Case cases[] = {
      {{"--minimized"}, false},
      {{"--other", "--minimized"}, false},
      {{}, true},
      {{"--minimized=true"}, true},
      {{"--Minimized"}, true},
      {{"-minimized"}, true},
  };
  for (const Case& c : cases) {
    const Report run = start(c.arguments);
    EXPECT_EQ(run.exitCode, 0) << c.arguments.join(' ').toStdString();
    EXPECT_TRUE(
        run.window().startsWith(QStringLiteral("window visible=%1 ").arg(c.visible ? 1 : 0)))
        << c.arguments.join(' ').toStdString() << ": " << run.window().toStdString();
    EXPECT_TRUE(run.window().endsWith("title=TOLVARA"));
    EXPECT_TRUE(run.hasWidget("app-shell"));
  }
}

TEST_F(Startup, WindowSizeFollowsTheDisplay) {
  const Report run = start();
  // 1440 x 900: 92 % of the width is limited to 1320, 86 % of the height is 774.
  EXPECT_TRUE(run.window().contains(" width=1320 height=774 ")) << run.window().toStdString();
}

TEST_F(Startup, DamagedSettingsAreKeptAsideAndTheAppStarts) {
  writeFile("settings.json", "{\"themeMode\": \"dark\", oops");
  const Report run = start();
  EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_TRUE(run.hasWidget("app-shell"));
  QFile bad(QDir(dataFolder()).filePath("settings.json.bad"));
  ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
  EXPECT_EQ(bad.readAll(), "{\"themeMode\": \"dark\", oops");
}

TEST_F(Startup, ASecondStartOnTheSameDataFolderEndsAtOnce) {
  QProcess first;
  first.setProcessEnvironment(environment(QStringLiteral("frame")));
  first.start(QStringLiteral(TOLVARA_EXECUTABLE), {});
  ASSERT_TRUE(first.waitForReadyRead(120000)) << "the first start never drew its window";
  ASSERT_TRUE(first.readAllStandardOutput().startsWith("first-frame "));

  QProcess second;
  second.setProcessEnvironment(environment(QStringLiteral("tree")));
  second.start(QStringLiteral(TOLVARA_EXECUTABLE), {});
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitCode(), 0);
  // It handed over to the first and never opened a window of its own.
  EXPECT_FALSE(second.readAllStandardOutput().contains("first-frame"));
  EXPECT_EQ(first.state(), QProcess::Running);

  first.terminate();
  if (!first.waitForFinished(20000)) {
    first.kill();
    first.waitForFinished();
  }
  // With the first gone (its socket closed), a new start opens normally.
  const Report after = start();
  EXPECT_EQ(after.exitCode, 0) << after.errors.toStdString();
  EXPECT_TRUE(after.hasWidget("app-shell"));
}

// A flood of connections that fills the first instance's socket (or uses up its files) once
// made the next start take the socket for a crashed one's, delete it and run a second instance
// on the same data folder. The folder's lock decides instead: the second start ends, and the
// first keeps running with its socket.
TEST_F(Startup, AFloodedSocketDoesNotLetASecondInstanceRun) {
  const QString runtime = home_.filePath("runtime");
  ASSERT_TRUE(QDir().mkpath(runtime));
  ASSERT_TRUE(QFile::setPermissions(
      runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  QProcessEnvironment env = environment(QStringLiteral("frame"));
  env.insert("XDG_RUNTIME_DIR", runtime);
  QProcess first;
  first.setProcessEnvironment(env);
  // The usual limit of open files of a desktop session, whatever this machine allows.
  first.setChildProcessModifier([] {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1024);
    setrlimit(RLIMIT_NOFILE, &limit);
  });
  first.start(QStringLiteral(TOLVARA_EXECUTABLE), {});
  ASSERT_TRUE(first.waitForReadyRead(120000)) << "the first start never drew its window";
  const QStringList sockets = QDir(runtime).entryList({"tolvara-*"}, QDir::System);
  ASSERT_EQ(sockets.size(), 1) << sockets.join(' ').toStdString();
  const QByteArray socketPath = QFile::encodeName(QDir(runtime).filePath(sockets.front()));

  std::vector<int> flood;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.constData(),
              static_cast<std::size_t>(socketPath.size()));
  for (int attempt = 0; attempt < 20000 && flood.size() < 1100; ++attempt) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      flood.push_back(fd);
      continue;
    }
    ::close(fd);
    // A full queue, or no socket any more: give the first a moment, then go on.
    first.waitForReadyRead(10);
  }
  EXPECT_GT(flood.size(), 1000u);

  QProcess second;
  QProcessEnvironment secondEnv = environment(QStringLiteral("tree"));
  secondEnv.insert("XDG_RUNTIME_DIR", runtime);
  second.setProcessEnvironment(secondEnv);
  second.start(QStringLiteral(TOLVARA_EXECUTABLE), {});
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitCode(), 0);
  const QByteArray secondOut = second.readAllStandardOutput();
  EXPECT_FALSE(secondOut.contains("workspace ")) << "a second instance ran";
  for (int fd : flood) ::close(fd);

  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_TRUE(QFile::exists(QFile::decodeName(socketPath)));
  first.terminate();
  if (!first.waitForFinished(20000)) {
    first.kill();
    first.waitForFinished();
  }
}

}  // namespace

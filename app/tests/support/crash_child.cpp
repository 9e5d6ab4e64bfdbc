#include "support/crash_child.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <cstdlib>

#include "platform/app_storage.h"
#include "platform/notification_service.h"
#include "platform/secure_secret_store.h"
#include "support/child_test_run.h"
#include "support/wait_until.h"

namespace tolvara::testing_support {

namespace {
constexpr const char* kChildFolder = "TOLVARA_CRASH_CHILD_FOLDER";
}  // namespace

PoolDrain::~PoolDrain() {
  QThreadPool::globalInstance()->waitForDone();
}

AppServicesOptions crashTestOptions(NotificationService& notifications) {
  AppServicesOptions options;
  options.keychain = std::make_shared<InMemoryKeychainBackend>();
  options.notifications = &notifications;
  return options;
}

std::unique_ptr<AppServices> openWorkspaceAt(const std::filesystem::path& root,
                                             AppServicesOptions options, QObject& guard) {
  std::unique_ptr<AppServices> services;
  QString failure;
  AppServices::create(
      WorkspaceMode::real, openAppStorage(root), &guard,
      [&](std::unique_ptr<AppServices> s) { services = std::move(s); },
      [&](const QString& reason) { failure = reason; }, std::move(options));
  EXPECT_TRUE(waitUntil([&] { return services || !failure.isEmpty(); }));
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  return services;
}

std::optional<std::filesystem::path> crashChildFolder() {
  const char* folder = std::getenv(kChildFolder);
  if (!folder) return std::nullopt;
  return std::filesystem::path(folder);
}

void awaitCrashKill() {
  waitUntil([] { return false; }, 60000);
  ADD_FAILURE() << "was not killed";
}

CrashChild::CrashChild(const std::string& test, const std::filesystem::path& folder) {
  QProcessEnvironment env = childTestEnvironment();
  env.insert(kChildFolder, QString::fromStdString(folder.string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  process_.setProcessEnvironment(env);
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QCoreApplication::applicationFilePath(),
                 {QString::fromStdString("--gtest_filter=" + test)});
}

CrashChild::~CrashChild() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished();
  }
}

bool CrashChild::started() {
  return process_.waitForStarted();
}

bool CrashChild::kill() {
  if (process_.state() == QProcess::NotRunning) return false;
  process_.kill();
  return process_.waitForFinished() && process_.exitStatus() == QProcess::CrashExit;
}

}  // namespace tolvara::testing_support

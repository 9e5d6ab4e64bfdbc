// A process that dies while it prepares a post's media: a child process runs the real
// application services, makes a copy of a due post's photo and is killed (SIGKILL) before the
// post is stored. The next start deletes the copy nobody stored, and the stored post still
// names only files that exist.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "platform/app_storage.h"
#include "platform/notification_service.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/renditions/post_renditions.h"
#include "state/scheduler.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

namespace fs = std::filesystem;
using testing_support::waitUntil;

constexpr const char* kRenditionChildFolder = "TOLVARA_RENDITION_CRASH_FOLDER";

struct PoolDrain {
  ~PoolDrain() { QThreadPool::globalInstance()->waitForDone(); }
};

std::unique_ptr<AppServices> openWorkspace(const fs::path& root, AppServicesOptions options,
                                           QObject& guard) {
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

// The child's part: a fitted copy is written, then the captions never finish.
TEST(RenditionCrashChild, MakesACopyUntilKilled) {
  const char* folder = std::getenv(kRenditionChildFolder);
  if (!folder) GTEST_SKIP() << "runs only as the child of RenditionCrash";
  QObject guard;
  AppServicesOptions options;
  options.keychain = std::make_shared<InMemoryKeychainBackend>();
  NotificationService quiet;
  options.notifications = &quiet;
  options.renditionSteps = [](const RenditionServices& rs) {
    RenditionSteps steps;
    steps.attachFittedPhotos = [rs](const Post& post, const AppSettings&) {
      Post out = post;
      MediaAttachment copy = post.media.front();
      copy.id = "fitted";
      copy.path = (rs.storage->mediaFolder() / "fitted-copy.jpg").string();
      std::ofstream(copy.path) << "fitted";
      copy.generated = true;
      copy.derivedFrom = post.media.front().id;
      copy.fitKey = "rule";
      out.media.push_back(copy);
      for (auto& t : out.targets) t.overrides.mediaIds = std::vector<std::string>{"fitted"};
      return RenditionResult{out, {}};
    };
    steps.attachCaptionedPhotos = [](const Post&, const AppSettings&,
                                     const CaptionRun&) -> RenditionResult {
      std::promise<void>().get_future().wait();  // the parent ends this process here
      throw std::logic_error("unreachable");
    };
    return steps;
  };
  auto services = openWorkspace(folder, options, guard);
  ASSERT_TRUE(services);
  services->scheduler()->runDue();
  waitUntil([] { return false; }, 60000);
  FAIL() << "was not killed";
}

TEST(RenditionCrash, ACopyMadeBeforeTheProcessDiedIsDeletedAtTheNextStart) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const fs::path root = fs::path(home.path().toStdString()) / "tolvara";
  QObject guard;
  Post due;
  {
    AppServicesOptions options;
    options.keychain = std::make_shared<InMemoryKeychainBackend>();
    NotificationService quiet;
    PoolDrain drain;
    options.notifications = &quiet;
    auto services = openWorkspace(root, options, guard);
    ASSERT_TRUE(services);
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    due.id = "p1";
    due.text = "A photo";
    due.createdAt = due.updatedAt = systemClock() - std::chrono::minutes(5);
    due.status = PostStatus::scheduled;
    due.scheduledAt = systemClock() - std::chrono::minutes(1);
    due.media = {services->media()->importBytes(bytes.toStdString(), "beach.jpg")};
    due.targets = {PostTarget{.accountId = "acct-1"}};
    services->postRepository()->upsert(due);
  }

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kRenditionChildFolder, QString::fromStdString(root.string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=RenditionCrashChild.MakesACopyUntilKilled"});
  ASSERT_TRUE(child.waitForStarted());
  const fs::path copy = root / "media" / "fitted-copy.jpg";
  const fs::path journal = root / "rendition-journal.json";
  // The copy is written and journaled; the post that would name it is not stored yet.
  ASSERT_TRUE(waitUntil(
      [&] {
        std::ifstream in(journal);
        const Json json = Json::parse(in, nullptr, false);
        return fs::exists(copy) && json.is_object() && json.contains("runs") &&
               json["runs"].dump().find("fitted-copy.jpg") != std::string::npos;
      },
      30000));
  child.kill();
  ASSERT_TRUE(child.waitForFinished());
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

  AppServicesOptions options;
  options.keychain = std::make_shared<InMemoryKeychainBackend>();
  NotificationService quiet;
  PoolDrain drain;
  options.notifications = &quiet;
  auto services = openWorkspace(root, options, guard);
  ASSERT_TRUE(services);
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(copy); })) << "the orphan stays";
  const auto stored = services->postRepository()->get("p1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->media, due.media);
  for (const auto& m : stored->media) EXPECT_TRUE(fs::exists(m.path)) << m.path;
}

}  // namespace
}  // namespace tolvara

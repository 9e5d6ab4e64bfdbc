// A process that dies while it prepares a post's media: a child process runs the real
// application services, makes a copy of a due post's photo and is killed (SIGKILL) before the
// post is stored. The next start deletes the copy nobody stored, and the stored post still
// names only files that exist.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <future>

#include "platform/notification_service.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/renditions/post_renditions.h"
#include "state/scheduler.h"
#include "support/crash_child.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// The child's part: a fitted copy is written, then the captions never finish.
TEST(RenditionCrashChild, MakesACopyUntilKilled) {
  const auto folder = crashChildFolder();
  if (!folder) GTEST_SKIP() << "runs only as the child of RenditionCrash";
  QObject guard;
  NotificationService quiet;
  AppServicesOptions options = crashTestOptions(quiet);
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
  auto services = openWorkspaceAt(*folder, options, guard);
  ASSERT_TRUE(services);
  services->scheduler()->runDue();
  awaitCrashKill();
}

TEST(RenditionCrash, ACopyMadeBeforeTheProcessDiedIsDeletedAtTheNextStart) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const fs::path root = fs::path(home.path().toStdString()) / "tolvara";
  QObject guard;
  Post due;
  {
    NotificationService quiet;
    PoolDrain drain;
    auto services = openWorkspaceAt(root, crashTestOptions(quiet), guard);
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

  CrashChild child("RenditionCrashChild.MakesACopyUntilKilled", root);
  ASSERT_TRUE(child.started());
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
  ASSERT_TRUE(child.kill());

  NotificationService quiet;
  PoolDrain drain;
  auto services = openWorkspaceAt(root, crashTestOptions(quiet), guard);
  ASSERT_TRUE(services);
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(copy); })) << "the orphan stays";
  const auto stored = services->postRepository()->get("p1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->media, due.media);
  for (const auto& m : stored->media) EXPECT_TRUE(fs::exists(m.path)) << m.path;
}

}  // namespace
}  // namespace tolvara

// A process killed while it shrinks a video: a child process runs the real workspace, the real
// preparing steps and the host's video engine over a data folder, and is killed (SIGKILL) while
// the engine writes the smaller copy or just after, before the step has handed the copy back.
// The next start deletes what that copy left, and every stored post names only files that exist.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>
#include <future>
#include <set>
#include <string>

#include "channels/host_channels.h"
#include "channels/video_compositor_plugin.h"
#include "media_test_files.h"
#include "model/connected_account.h"
#include "platform/app_storage.h"
#include "platform/media_library.h"
#include "platform/notification_service.h"
#include "state/app_services.h"
#include "state/providers.h"
#include "state/renditions/post_renditions.h"
#include "state/renditions/rendition_steps.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "support/crash_child.h"
#include "support/ffmpeg_files.h"
#include "support/wait_until.h"
#include "util/clock.h"

namespace tolvara {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr const char* kPostId = "p1";
// Small enough that the six-second clip must be shrunk, large enough for a plan at every try.
constexpr std::int64_t kKillTestLimit = 400 * 1024;

// The host's engine as it is, except that a finished transcode never returns to its step: the
// copy is whole on disk and nothing has stored or journaled it as part of a post.
class HeldAfterTranscode final : public RenditionVideo {
 public:
  explicit HeldAfterTranscode(std::shared_ptr<RenditionVideo> engine)
      : engine_(std::move(engine)) {}

  bool isSupported() override { return engine_->isSupported(); }
  std::vector<std::string> audioOutputFormats() override { return engine_->audioOutputFormats(); }
  std::optional<VideoProbe> probe(const std::string& path) override { return engine_->probe(path); }
  std::optional<VideoFrame> frameAt(const std::string& path, std::int64_t positionMs) override {
    return engine_->frameAt(path, positionMs);
  }
  void compose(const VideoComposeRequest& request) override { engine_->compose(request); }
  void transcode(const std::string& inputPath, const std::string& outputPath,
                 std::int64_t videoBitrate, std::int64_t audioBitrate, int maxSide,
                 const Progress& onProgress) override {
    engine_->transcode(inputPath, outputPath, videoBitrate, audioBitrate, maxSide, onProgress);
    std::promise<void>().get_future().wait();  // the parent ends this process here
  }
  void renderAudioVideo(const std::string& audioPath, const std::string& outputPath,
                        const QByteArray& imagePng, int frameWidth, int frameHeight,
                        int frameRate) override {
    engine_->renderAudioVideo(audioPath, outputPath, imagePng, frameWidth, frameHeight, frameRate);
  }
  void renderFramesVideo(const VideoFramesRequest& request) override {
    engine_->renderFramesVideo(request);
  }
  void transcodeAudio(const std::string& inputPath, const std::string& outputPath,
                      const std::string& format) override {
    engine_->transcodeAudio(inputPath, outputPath, format);
  }

 private:
  std::shared_ptr<RenditionVideo> engine_;
};

// The child's part: the stored post is prepared again, as the scheduler does before a due run,
// and its video is shrunk until the parent kills the process.
TEST(RenditionKillChild, ShrinksAVideoUntilKilled) {
  const auto folder = crashChildFolder();
  if (!folder) GTEST_SKIP() << "runs only as the child of RenditionKill";
  QObject guard;
  VideoCompositorPlugin::registerWith(PlatformChannels::instance(), &guard);
  NotificationService quiet;
  AppServicesOptions options = crashTestOptions(quiet);
  options.renditionSteps = [](const RenditionServices& real) {
    RenditionServices held = real;
    held.video = std::make_shared<HeldAfterTranscode>(real.video);
    return realRenditionSteps(held);
  };
  auto services = openWorkspaceAt(*folder, options, guard);
  ASSERT_TRUE(services);
  // The steps wait on the engine, which answers on this thread: they run on a worker.
  (void)QtConcurrent::run(
      [renditions = services->renditions()] { renditions->fitPhotosOfSavedPost(kPostId); });
  awaitCrashKill();
}

// File names in the media folder that no stored post names.
std::set<std::string> unreferencedMedia(AppServices& services) {
  std::set<std::string> named;
  for (const Post& post : services.postRepository()->all())
    for (const MediaAttachment& m : post.media) named.insert(fs::path(m.path).filename().string());
  std::set<std::string> stray;
  const fs::path folder = services.storage()->mediaFolder();
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!named.contains(name)) stray.insert(name);
  }
  return stray;
}

TEST(RenditionKill, AShrinkCutOffByAKillLeavesNoFileThatNoPostNames) {
  if (!ffmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const fs::path root = fs::path(home.path().toStdString()) / "tolvara";
  QObject guard;
  Post draft;
  {
    NotificationService quiet;
    PoolDrain drain;
    auto services = openWorkspaceAt(root, crashTestOptions(quiet), guard);
    ASSERT_TRUE(services);
    bool applied = false;
    services->settingsNotifier()->update(
        [](const AppSettings& s) {
          AppSettings next = s;
          next.shrinkOversizedVideos = true;
          return next;
        },
        [&](const std::optional<QString>&) { applied = true; });
    ASSERT_TRUE(waitUntil([&] { return applied; }));
    // The network's limit is all the step reads of the account; nothing is sent.
    ConnectedAccount account{.id = "m", .platformId = "mastodon", .displayName = "Alice"};
    account.handle = "@alice@mastodon.test";
    account.config = Json{{"instance", "https://mastodon.test"},
                          {"domain", "mastodon.test"},
                          {"software", "mastodon"},
                          {"softwareVersion", "4.3.2"},
                          {"videoSizeLimit", kKillTestLimit}};
    services->accountRepository()->upsert(account);

    const QString clip = makeClip(home.path(), "take.mp4", "1280x720", 6.0, true, 25,
                                  {"-b:v", "3M", "-maxrate", "3M", "-bufsize", "1M"});
    ASSERT_FALSE(clip.isEmpty());
    const MediaAttachment video = services->media()->importFile(clip.toStdString(), "take.mp4");
    ASSERT_GT(video.sizeBytes, kKillTestLimit);
    draft.id = kPostId;
    draft.text = "The long take";
    draft.createdAt = draft.updatedAt = systemClock();
    draft.status = PostStatus::draft;
    draft.media = {video};
    draft.targets = {PostTarget{.accountId = "m"}};
    services->postRepository()->upsert(draft);
  }
  const fs::path media = root / "media";
  const std::string source = fs::path(draft.media[0].path).filename().string();
  const auto copyStarted = [&] {
    for (const auto& entry : fs::directory_iterator(media)) {
      if (entry.path().filename() != source) return true;
    }
    return false;
  };

  CrashChild child("RenditionKillChild.ShrinksAVideoUntilKilled", root);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(waitUntil(copyStarted, 120000)) << "the copy was never started";
  ASSERT_TRUE(child.kill());
  ASSERT_TRUE(copyStarted()) << "the killed copy left nothing to clean up";

  NotificationService quiet;
  PoolDrain drain;
  auto services = openWorkspaceAt(root, crashTestOptions(quiet), guard);
  ASSERT_TRUE(services);
  std::set<std::string> stray;
  EXPECT_TRUE(waitUntil([&] {
    stray = unreferencedMedia(*services);
    return stray.empty();
  })) << "left behind: "
      << Json(stray).dump();
  const auto stored = services->postRepository()->get(kPostId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->media, draft.media);
  for (const Post& post : services->postRepository()->all()) {
    for (const MediaAttachment& m : post.media) EXPECT_TRUE(fs::exists(m.path)) << m.path;
  }
}

}  // namespace
}  // namespace tolvara

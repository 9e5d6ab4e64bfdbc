// Posts whose media a network cannot take as they are, published from the composer through the
// real workspace, the host's video engine and a local Mastodon server: what arrives is what the
// network takes, and a retry sends the copy the first try made.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <set>

#include "adapters/adapter_registry.h"
#include "adapters/mastodon/mastodon_adapter.h"
#include "channels/host_channels.h"
#include "channels/video_compositor_plugin.h"
#include "media/rendition_keys.h"
#include "media/text_card.h"
#include "media_test_files.h"
#include "platform/app_storage.h"
#include "platform/media_library.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "support/ffmpeg_files.h"
#include "support/mastodon_workspace.h"
#include "support/screen_workspace.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// A Mastodon server whose descriptor takes GIFs only as videos (as some networks do).
class GifsAsVideosAdapter : public MastodonAdapter {
 public:
  [[nodiscard]] std::optional<PlatformDescriptor> ownDescriptorFor(
      const ConnectedAccount& account) const override {
    PlatformDescriptor d = MastodonAdapter::ownDescriptorFor(account).value_or(descriptor());
    d.media.imageTypes.erase("image/gif");
    d.media.gifsAsVideo = true;
    return d;
  }
};

// What a finished action answered.
struct Answer {
  std::optional<Post> post;
  std::exception_ptr error;
};

class RenditionPublish : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ffmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
    VideoCompositorPlugin::registerWith(PlatformChannels::instance(), &owner_);
    server.grantToken(kFakeMastodonToken);
  }
  void TearDown() override {
    workspace.reset();
    PlatformChannels::instance().remove(QString::fromLatin1(PlatformChannels::kVideo));
  }

  // Opens the workspace with the account "m" on the local server; `config` is merged into the
  // account's stored server profile, `registry` replaces the built-in networks.
  void open(const Json& config, std::shared_ptr<AdapterRegistry> registry = {}) {
    workspace = std::make_unique<ScreenWorkspace>(
        WorkspaceMode::real, 1180, 900,
        [registry](AppServicesOptions& options) { options.registry = registry; });
    ConnectedAccount account = addFakeMastodonAccount(*services(), server);
    for (const auto& [key, value] : config.items()) account.config[key] = value;
    services()->accountRepository()->upsert(account);
    services()->accounts()->reload();
    ASSERT_TRUE(waitUntil([&] {
      const auto shown = services()->accounts()->byId("m");
      return shown && shown->config == account.config;
    }));
    bool applied = false;
    services()->settingsNotifier()->update(
        [](const AppSettings& s) {
          AppSettings next = s;
          next.shrinkOversizedVideos = true;
          // The post and its copies stay after publishing, to be looked at.
          next.publishedPostRetention = PublishedPostRetention::retainIndefinitely;
          return next;
        },
        [&](const std::optional<QString>&) { applied = true; });
    ASSERT_TRUE(waitUntil([&] { return applied; }));
  }

  AppServices* services() { return workspace->services.get(); }
  ComposerNotifier& composer() { return *services()->composer()->notifier(); }
  fs::path mediaFolder() { return services()->storage()->mediaFolder(); }

  MediaAttachment import(const QString& path) {
    return services()->media()->importFile(path.toStdString(),
                                           fs::path(path.toStdString()).filename().string());
  }

  // Writes the post in the composer and publishes it now.
  Answer publishNow(const std::string& text, const std::vector<MediaAttachment>& media) {
    composer().setText(text);
    if (!media.empty()) composer().addMedia(media);
    composer().selectAccounts({"m"});
    return run(
        [&](PostActions::Done done) { services()->composer()->actions()->publishNow(done); });
  }
  Answer retry(const std::string& postId) {
    return run([&](PostActions::Done done) {
      services()->composer()->actions()->publishExisting(postId, {}, done);
    });
  }
  Answer run(const std::function<void(PostActions::Done)>& action) {
    auto answer = std::make_shared<std::optional<Answer>>();
    action([answer](std::optional<Post> post, std::exception_ptr error) {
      *answer = Answer{std::move(post), error};
    });
    EXPECT_TRUE(waitUntil([&] { return answer->has_value(); }, 240000));
    return answer->value_or(Answer{});
  }

  std::set<std::string> mediaFiles() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(mediaFolder()))
      names.insert(entry.path().filename().string());
    return names;
  }

  // The file the server received, written out for ffprobe.
  QString received(const testing::FakeMedia& media) {
    const QString path = scratch.filePath(QString::fromStdString("received-" + media.id));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(media.bytes.data(), static_cast<qint64>(media.bytes.size()));
    return path;
  }

  testing::FakeMastodonServer server;
  QTemporaryDir scratch;
  std::unique_ptr<ScreenWorkspace> workspace;

 private:
  QObject owner_;
};

const MediaAttachment* mediaById(const Post& post, const std::string& id) {
  for (const auto& m : post.media)
    if (m.id == id) return &m;
  return nullptr;
}

TEST_F(RenditionPublish, AVideoOverTheLimitArrivesShrunkAndARetrySendsTheSameCopy) {
  // A small limit, so a short clip is over it and the copy is quick to make; still large enough
  // for a watchable plan at every attempt.
  constexpr std::int64_t kLimit = 120 * 1024;
  server.configure([](auto& c) {
    c.videoSizeLimit = kLimit;
    // The first upload of the run fails as an overloaded server answers; the run stops there.
    c.uploadAnswers.push_back(testing::FakeAnswer{
        422, Json{{"error", "Validation failed: the server is busy, try again later"}}});
  });
  open(Json{{"videoSizeLimit", kLimit}});
  // A 720p clip at a rate that puts two seconds well past the limit.
  const QString clip = makeClip(scratch.path(), "long.mp4", "1280x720", 2.0, true, 25,
                                {"-b:v", "4M", "-maxrate", "4M", "-bufsize", "2M"});
  ASSERT_FALSE(clip.isEmpty());
  const MediaAttachment own = import(clip);
  ASSERT_GT(own.sizeBytes, kLimit);

  const Answer first = publishNow("The long take", {own});
  ASSERT_TRUE(first.post);
  const std::string postId = first.post->id;
  const auto stored = services()->postRepository()->get(postId);
  ASSERT_TRUE(stored);
  const Post failed = *stored;
  ASSERT_EQ(failed.targets.size(), 1u);
  ASSERT_TRUE(failed.targets[0].result && failed.targets[0].result->error);
  EXPECT_TRUE(server.statuses().empty());
  // The copy is stored with the post, pointed at by the target, and within the limit.
  const auto ids = failed.targets[0].overrides.mediaIds.value_or(std::vector<std::string>{});
  ASSERT_EQ(ids.size(), 1u);
  const MediaAttachment* copy = mediaById(failed, ids[0]);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->generated);
  EXPECT_EQ(copy->derivedFrom, own.id);
  ASSERT_TRUE(copy->fitKey);
  ASSERT_TRUE(fs::exists(copy->path));
  EXPECT_LE(static_cast<std::int64_t>(fs::file_size(copy->path)), kLimit);
  const MediaAttachment made = *copy;
  const auto madeAt = fs::last_write_time(made.path);
  const auto filesBefore = mediaFiles();

  const Answer second = retry(postId);
  ASSERT_TRUE(second.post);
  EXPECT_FALSE(second.error);
  const auto retriedPost = services()->postRepository()->get(postId);
  ASSERT_TRUE(retriedPost);
  const Post& sent = *retriedPost;
  EXPECT_EQ(sent.status, PostStatus::published);
  // Found again under its key: the same entry and file, nothing encoded again.
  const auto retried = sent.targets[0].overrides.mediaIds.value_or(std::vector<std::string>{});
  EXPECT_EQ(retried, ids);
  const MediaAttachment* reused = mediaById(sent, ids[0]);
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->path, made.path);
  EXPECT_EQ(reused->fitKey, made.fitKey);
  EXPECT_EQ(fs::last_write_time(made.path), madeAt);
  EXPECT_EQ(mediaFiles(), filesBefore);

  // What the server kept is that copy: a 720p source made smaller, an H.264 video within the
  // limit.
  const auto uploads = server.media();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].contentType, "video/mp4");
  EXPECT_LE(static_cast<std::int64_t>(uploads[0].size), kLimit);
  EXPECT_EQ(uploads[0].size, fs::file_size(made.path));
  const auto probed = ffprobe(received(uploads[0]));
  ASSERT_TRUE(probed);
  EXPECT_EQ(probed->first("video").value("codec_name").toString(), "h264");
  EXPECT_LT(probed->first("video").value("height").toInt(), 720);
  EXPECT_NEAR(probed->duration(), 2.0, 0.3);
  ASSERT_EQ(server.statuses().size(), 1u);
  EXPECT_EQ(server.statuses()[0].field("media_ids[]"), uploads[0].id);
}

TEST_F(RenditionPublish, AWordsOnlyPostToANetworkThatNeedsAPictureArrivesAsACard) {
  // Pixelfed refuses a status without a picture.
  server.configure([](auto& c) {
    c.software = "pixelfed";
    c.imagesRequired = true;
  });
  open(Json{{"software", "pixelfed"}});

  const Answer answer = publishNow("Only words, and a network that wants a picture", {});
  ASSERT_TRUE(answer.post);
  EXPECT_FALSE(answer.error);
  EXPECT_EQ(answer.post->status, PostStatus::published);
  const MediaAttachment* card = nullptr;
  for (const auto& m : answer.post->media)
    if (isRenderedTextCard(m)) card = &m;
  ASSERT_TRUE(card) << "the post carries no card";

  const auto uploads = server.media();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0].contentType == "image/jpeg" || uploads[0].contentType == "image/png")
      << uploads[0].contentType;
  const QImage picture = QImage::fromData(QByteArray::fromStdString(uploads[0].bytes));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(std::optional<std::int64_t>(picture.width()), card->width);
  EXPECT_EQ(std::optional<std::int64_t>(picture.height()), card->height);
  EXPECT_EQ(uploads[0].size, fs::file_size(card->path));
  // The network's own card size (its default shape).
  const PixelSize size = textCardSize("mastodon");
  EXPECT_EQ(picture.size(), QSize(static_cast<int>(size.width), static_cast<int>(size.height)));
  ASSERT_EQ(server.statuses().size(), 1u);
  EXPECT_EQ(server.statuses()[0].field("media_ids[]"), uploads[0].id);
}

TEST_F(RenditionPublish, AGifGoesAsAnMp4WhereTheNetworkTakesGifsOnlyAsVideos) {
  auto registry = std::make_shared<AdapterRegistry>();
  registry->add("mastodon", std::make_shared<GifsAsVideosAdapter>());
  open(Json::object(), registry);
  // Ten frames of 100 ms: one loop lasts a second, so the video plays it five times.
  const QString gif =
      makeWithFfmpeg(scratch.path(), "spin.gif",
                     {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1", "-loop", "0"});
  ASSERT_FALSE(gif.isEmpty());
  const MediaAttachment own = import(gif);
  ASSERT_EQ(own.mimeType, "image/gif");

  const Answer answer = publishNow("Round and round", {own});
  ASSERT_TRUE(answer.post);
  EXPECT_FALSE(answer.error);
  EXPECT_EQ(answer.post->status, PostStatus::published);

  // The post keeps the video it made, and the target names it in place of the GIF.
  const auto stored = services()->postRepository()->get(answer.post->id);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->targets.size(), 1u);
  const auto ids = stored->targets[0].overrides.mediaIds.value_or(std::vector<std::string>{});
  ASSERT_EQ(ids.size(), 1u);
  const MediaAttachment* video = mediaById(*stored, ids[0]);
  ASSERT_TRUE(video);
  EXPECT_EQ(video->mimeType, "video/mp4");
  EXPECT_EQ(video->derivedFrom, own.id);
  EXPECT_EQ(fs::path(video->path).parent_path(), mediaFolder());
  ASSERT_TRUE(fs::exists(video->path));

  const auto uploads = server.media();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].contentType, "video/mp4");
  EXPECT_EQ(uploads[0].size, fs::file_size(video->path));
  const auto probed = ffprobe(received(uploads[0]));
  ASSERT_TRUE(probed);
  EXPECT_EQ(probed->first("video").value("codec_name").toString(), "h264");
  // A small GIF is brought up to 1280 on its longer side.
  EXPECT_EQ(probed->first("video").value("width").toInt(), 1280);
  EXPECT_EQ(probed->first("video").value("height").toInt(), 960);
  EXPECT_NEAR(probed->duration(), 5.0, 0.2);
  // Made from pictures alone, the video carries a silent sound track.
  EXPECT_EQ(probed->count("audio"), 1);
  ASSERT_EQ(server.statuses().size(), 1u);
  EXPECT_EQ(server.statuses()[0].field("media_ids[]"), uploads[0].id);
}

}  // namespace
}  // namespace tolvara

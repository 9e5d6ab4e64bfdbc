// Preparing one post for five networks through the real rendition sequences and the host's video
// engine: a words-only card for the network that needs a picture, three large photos that some
// networks take only fitted, and a 30 s video one network takes only shrunk. Prints the time of
// the first preparation and of a second one of the unchanged post, which must reuse everything
// and make no new file (target: the second at most 5 % of the first).
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrent>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

#include "adapters/builtin/builtin_adapters.h"
#include "channels/host_channels.h"
#include "channels/video_compositor_plugin.h"
#include "media/video_compositor_client.h"
#include "platform/app_storage.h"
#include "platform/media_library.h"
#include "state/renditions/post_renditions.h"
#include "state/renditions/rendition_steps.h"
#include "storage/in_memory_account_repository.h"
#include "storage/in_memory_post_repository.h"

namespace {

using namespace tolvara;
namespace fs = std::filesystem;

// A photo of noise, so that its JPEG is as large as a camera's.
std::string noisyJpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  auto* random = QRandomGenerator::global();
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = random->generate() | 0xff000000u;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 92);
  return bytes.toStdString();
}

bool makeVideo(const QString& path) {
  QProcess ffmpeg;
  ffmpeg.start(
      "ffmpeg",
      {"-nostdin", "-loglevel", "error",    "-y",
       "-f",       "lavfi",     "-i",       "testsrc2=size=1280x720:rate=30:duration=30",
       "-f",       "lavfi",     "-i",       "sine=frequency=440:sample_rate=48000:duration=30",
       "-c:v",     "libx264",   "-preset",  "ultrafast",
       "-b:v",     "4M",        "-pix_fmt", "yuv420p",
       "-c:a",     "aac",       path});
  return ffmpeg.waitForFinished(300000) && ffmpeg.exitCode() == 0;
}

ConnectedAccount account(const std::string& id, const std::string& platformId, Json config) {
  ConnectedAccount a;
  a.id = id;
  a.platformId = platformId;
  a.displayName = id;
  a.handle = "@" + id;
  a.config = std::move(config);
  return a;
}

std::set<std::string> filesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Runs `work` on a worker while this (the UI) thread keeps turning: cards are painted here.
template <typename Work>
double timedOnWorker(Work work) {
  const auto start = std::chrono::steady_clock::now();
  QFuture<void> future = QtConcurrent::run(work);
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  future.waitForFinished();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  QObject owner;
  PlatformChannels channels;
  VideoCompositorPlugin::registerWith(channels, &owner);
  VideoCompositor compositor(channels);

  RenditionServices services;
  auto storage = std::make_shared<AppStorage>(fs::path(dir.path().toStdString()) / "data");
  fs::create_directories(storage->mediaFolder());
  services.storage = storage;
  auto accounts = std::make_shared<InMemoryAccountRepository>();
  auto posts = std::make_shared<InMemoryPostRepository>();
  services.accounts = accounts;
  services.posts = posts;
  services.registry = builtinRegistry();
  services.media = std::make_shared<MediaLibrary>(storage, AudioProber{}, Logger("bench"));
  services.video = compositorRenditionVideo(compositor);

  // Mastodon takes the video only under 4 MB, Bluesky the photos only under 2 MB, and the
  // Pixelfed target, given no media of its own, needs a picture of the words.
  const Json mastodon = {{"instance", "https://mastodon.test"},
                         {"software", "mastodon"},
                         {"videoSizeLimit", 4 * 1024 * 1024}};
  const Json pixelfed = {{"instance", "https://pixelfed.test"}, {"software", "pixelfed"}};
  accounts->upsert(account("ma", "mastodon", mastodon));
  accounts->upsert(account("pf", "mastodon", pixelfed));
  accounts->upsert(account("bs", "bluesky", Json::object()));
  accounts->upsert(account("xx", "x", Json::object()));
  accounts->upsert(account("li", "linkedin", Json::object()));

  const QString videoPath = dir.filePath("take.mp4");
  if (!makeVideo(videoPath)) {
    std::fprintf(stderr, "ffmpeg could not make the clip\n");
    return 2;
  }
  Post post;
  post.id = "bench";
  post.text = "Three photos and a long take from the weekend";
  post.status = PostStatus::draft;
  for (int i = 0; i < 3; ++i)
    post.media.push_back(
        services.media->importBytes(noisyJpeg(2400, 1600), "photo" + std::to_string(i) + ".jpg"));
  post.media.push_back(services.media->importFile(videoPath.toStdString(), "take.mp4"));
  for (const char* id : {"ma", "pf", "bs", "xx", "li"}) {
    PostTarget target;
    target.accountId = id;
    if (target.accountId == "pf") target.overrides.mediaIds = std::vector<std::string>{};
    post.targets.push_back(target);
  }
  posts->upsert(post);

  AppSettings settings;
  settings.shrinkOversizedVideos = true;
  PostRenditions renditions(
      services, realRenditionSteps(services), [settings] { return settings; }, Logger("bench"));
  const PostRenditions::Store store = [&](const Post& p) { posts->upsert(p); };
  const auto prepare = [&] {
    (void)renditions.prepareForPublish(post.id, store);
    (void)renditions.shrinkForRun(post.id, ShrinkRun{}, store);
  };

  const double first = timedOnWorker(prepare);
  const auto prepared = *posts->get(post.id);
  const auto filesAfterFirst = filesIn(storage->mediaFolder());
  int copies = 0;
  for (const auto& m : prepared.media) copies += m.generated ? 1 : 0;
  const double second = timedOnWorker(prepare);
  const bool sameFiles = filesIn(storage->mediaFolder()) == filesAfterFirst;
  const bool samePost = posts->get(post.id)->media == prepared.media;

  std::printf("renditions: one card, three photos and a 30 s video for five networks\n");
  std::printf("  copies made on the first preparation: %d\n", copies);
  std::printf("  first preparation:  %.0f ms\n", first);
  std::printf("  second preparation: %.1f ms (%.2f %% of the first)\n", second,
              100.0 * second / first);
  std::printf("  second preparation made no new file: %s; kept every copy: %s\n",
              sameFiles ? "yes" : "NO", samePost ? "yes" : "NO");
  const bool ok = sameFiles && samePost && copies > 0 && second <= first * 0.05;
  std::printf("  %s\n", ok ? "within target" : "OUTSIDE TARGET");
  return ok ? 0 : 1;
}

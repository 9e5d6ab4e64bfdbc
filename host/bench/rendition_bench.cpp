// Preparing one post for five networks through the real rendition sequences and the host's video
// engine: a words-only card for the network that needs a picture, three large photos that some
// networks take only fitted, and a 30 s video one network takes only shrunk. Prints the time of
// the first preparation beside the longest single step in it (target: at most 1.5x of it), and of
// a second one of the unchanged post, which must reuse everything and make no new file (target:
// the second at most 5 % of the first), with the load average.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrent>

#include <atomic>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "adapters/builtin/builtin_adapters.h"
#include "bench_result.h"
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
// Each step's time in the preparation under way, by the step's name.
struct StepTimes {
  std::mutex lock;
  std::map<std::string, double> ms;
  void add(const std::string& name, double elapsed) {
    std::lock_guard guard(lock);
    ms[name] += elapsed;
  }
};

// The step timed into `times` under `name`, whatever its arguments.
template <typename Result, typename... Args>
std::function<Result(Args...)> timed(std::function<Result(Args...)> step, const char* name,
                                     StepTimes& times) {
  if (!step) return step;
  return [step = std::move(step), name, &times](Args... args) {
    const auto start = std::chrono::steady_clock::now();
    Result result = step(std::forward<Args>(args)...);
    times.add(name,
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
    return result;
  };
}

// The host's video engine with each file job it writes timed: the single jobs of the preparation.
class TimedVideo final : public RenditionVideo {
 public:
  TimedVideo(std::shared_ptr<RenditionVideo> engine, StepTimes& jobs)
      : engine_(std::move(engine)), jobs_(jobs) {}
  bool isSupported() override { return engine_->isSupported(); }
  std::vector<std::string> audioOutputFormats() override { return engine_->audioOutputFormats(); }
  std::optional<VideoProbe> probe(const std::string& path) override { return engine_->probe(path); }
  std::optional<VideoFrame> frameAt(const std::string& path, std::int64_t positionMs) override {
    return engine_->frameAt(path, positionMs);
  }
  void compose(const VideoComposeRequest& request) override {
    time("captioned video", [&] { engine_->compose(request); });
  }
  void transcode(const std::string& inputPath, const std::string& outputPath,
                 std::int64_t videoBitrate, std::int64_t audioBitrate, int maxSide,
                 const Progress& onProgress) override {
    time("video shrink", [&] {
      engine_->transcode(inputPath, outputPath, videoBitrate, audioBitrate, maxSide, onProgress);
    });
  }
  void renderAudioVideo(const std::string& audioPath, const std::string& outputPath,
                        const QByteArray& imagePng, int frameWidth, int frameHeight,
                        int frameRate) override {
    time("sound video", [&] {
      engine_->renderAudioVideo(audioPath, outputPath, imagePng, frameWidth, frameHeight,
                                frameRate);
    });
  }
  void renderFramesVideo(const VideoFramesRequest& request) override {
    time("frames video", [&] { engine_->renderFramesVideo(request); });
  }
  void transcodeAudio(const std::string& inputPath, const std::string& outputPath,
                      const std::string& format) override {
    time("sound copy", [&] { engine_->transcodeAudio(inputPath, outputPath, format); });
  }

 private:
  template <typename Work>
  void time(const std::string& kind, Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    jobs_.add(kind + " " + std::to_string(++count_),
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
  }
  std::shared_ptr<RenditionVideo> engine_;
  StepTimes& jobs_;
  std::atomic<int> count_{0};
};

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
  StepTimes videoJobs;
  services.video = std::make_shared<TimedVideo>(compositorRenditionVideo(compositor), videoJobs);
  // The pool the application gives its steps: the post's files are made side by side.
  const RenditionJobs::Limits limits = RenditionJobs::defaultLimits();
  services.jobs = std::make_shared<RenditionJobs>(limits);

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
  StepTimes stepTimes;
  RenditionSteps steps = realRenditionSteps(services);
  steps.withoutAudioRenditions =
      timed(std::move(steps.withoutAudioRenditions), "sound copies let go", stepTimes);
  steps.attachTextCards = timed(std::move(steps.attachTextCards), "text cards", stepTimes);
  steps.attachFittedPhotos = timed(std::move(steps.attachFittedPhotos), "fitted photos", stepTimes);
  steps.attachCaptionedPhotos =
      timed(std::move(steps.attachCaptionedPhotos), "captioned photos", stepTimes);
  steps.attachAudioRenditions =
      timed(std::move(steps.attachAudioRenditions), "sound renditions", stepTimes);
  steps.attachShrunkVideos = timed(std::move(steps.attachShrunkVideos), "shrunk videos", stepTimes);
  PostRenditions renditions(
      services, std::move(steps), [settings] { return settings; }, Logger("bench"));
  const PostRenditions::Store store = [&](const Post& p) { posts->upsert(p); };
  const auto prepare = [&] {
    (void)renditions.prepareForPublish(post.id, store);
    (void)renditions.shrinkForRun(post.id, ShrinkRun{}, store);
  };

  const double first = timedOnWorker(prepare);
  std::map<std::string, double> firstSteps;
  std::map<std::string, double> firstJobs;
  {
    std::lock_guard guard(stepTimes.lock);
    firstSteps = stepTimes.ms;
  }
  {
    std::lock_guard guard(videoJobs.lock);
    firstJobs = videoJobs.ms;
  }
  // The longest single job: the longest file the video engine wrote. A photo or a card is one
  // file the steps make in a fraction of that; were one longer, the ratio would only be higher.
  std::string longestJob = "none";
  double longest = 0;
  for (const auto& [name, ms] : firstJobs) {
    if (ms > longest) {
      longest = ms;
      longestJob = name;
    }
  }
  const auto prepared = *posts->get(post.id);
  const auto filesAfterFirst = filesIn(storage->mediaFolder());
  int copies = 0;
  for (const auto& m : prepared.media) copies += m.generated ? 1 : 0;
  const double second = timedOnWorker(prepare);
  const bool sameFiles = filesIn(storage->mediaFolder()) == filesAfterFirst;
  const bool samePost = posts->get(post.id)->media == prepared.media;

  double load[3] = {0, 0, 0};
  const bool loadKnown = getloadavg(load, 3) == 3;
  std::printf("renditions: one card, three photos and a 30 s video for five networks\n");
  if (loadKnown) std::printf("  load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::printf("  side by side: %d workers, memory budget %lld MiB\n", limits.workers,
              static_cast<long long>(limits.memoryBytes / (1024 * 1024)));
  std::printf("  copies made on the first preparation: %d\n", copies);
  std::printf("  first preparation:  %.0f ms\n", first);
  std::printf("   steps:\n");
  for (const auto& [name, ms] : firstSteps) std::printf("    %-20s %6.0f ms\n", name.c_str(), ms);
  std::printf("   files the video engine wrote:\n");
  for (const auto& [name, ms] : firstJobs) std::printf("    %-20s %6.0f ms\n", name.c_str(), ms);
  const double ratio = longest > 0 ? first / longest : 0;
  std::printf("  longest single job: %s\n", longestJob.c_str());
  std::printf("  second preparation: %.1f ms\n", second);
  tolvara::bench::Results results("host_rendition_bench");
  results.check("copies made on the first preparation", copies > 0);
  results.atMost("first preparation / longest single job", ratio > 0 ? ratio : -1, 1.5, "×", 2);
  results.atMost("second preparation / first", first > 0 ? 100.0 * second / first : -1, 5, "%", 2);
  results.check("second preparation made no new file", sameFiles);
  results.check("second preparation kept every copy", samePost);
  return results.exitStatus();
}

// "tolvara/video" as the App library reaches it: the host's checks and refusals, one file at
// a time, progress calls, and the probe and frame answers for real clips.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "channels/video_compositor_plugin.h"
#include "media_test_files.h"
#include "support/engine_folder.h"
#include "support/ffmpeg_files.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using namespace testing_support;

class VideoChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = VideoCompositorPlugin::registerWith(channels, &owner);
    channels.listen(QString::fromLatin1(PlatformChannels::kVideo),
                    [this](const QString& method, const QVariant& arguments) {
                      if (method == QLatin1String("progress"))
                        progress.push_back(arguments.toMap());
                      return ChannelReply::of({});
                    });
  }
  // Calls and waits for the answer.
  ChannelReply call(const QString& method, const QVariantMap& arguments, int timeoutMs = 60000) {
    std::optional<ChannelReply> reply;
    channels.invokeAsync(QString::fromLatin1(PlatformChannels::kVideo), method, arguments,
                         [&reply](ChannelReply r) { reply = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return reply.has_value(); }, timeoutMs)) << method.toStdString();
    return reply.value_or(ChannelReply::failure("timeout", "no answer"));
  }
  QString path(const QString& name) const { return folder.filePath(name); }

  PlatformChannels channels;
  QObject owner;
  VideoCompositorPlugin* plugin = nullptr;
  std::vector<QVariantMap> progress;
  QTemporaryDir folder;
};

TEST_F(VideoChannel, AnswersSupportFormatsAndUnknownMethods) {
  EXPECT_EQ(call("isSupported", {}).value, QVariant(true));
  EXPECT_EQ(call("audioFormats", {}).value.toList(), QVariantList{QStringLiteral("m4a")});
  EXPECT_EQ(call("makeCoffee", {}).kind, ChannelReply::Kind::notImplemented);
}

TEST_F(VideoChannel, RefusesIncompleteRequestsWithoutStartingAnything) {
  const QVariantMap compose{
      {"inputPath", "/in.mp4"}, {"outputPath", "/out.mp4"}, {"overlayPng", pngOf(4, 4, Qt::green)},
      {"frameWidth", 1080},     {"frameHeight", 1350},      {"videoLeft", 0},
      {"videoTop", 371},        {"videoWidth", 1080},       {"videoHeight", 608}};
  const auto with = [](QVariantMap map, const QString& key, const QVariant& value) {
    map.insert(key, value);
    return map;
  };
  const QVariantMap frames{{"framePaths", QVariantList{"/a.png", "/b.png"}},
                           {"frameCounts", QVariantList{1800, 1800}},
                           {"outputPath", "/out.mp4"},
                           {"frameWidth", 64},
                           {"frameHeight", 64}};
  struct Case {
    const char* name;
    QString method;
    QVariantMap arguments;
    QString code;
    QString message;
  };
  const QString video = "The video request is not complete.";
  const std::vector<Case> cases{
      {"probe without a path", "probe", {}, "args", "No video was given."},
      {"frame without a path", "frame", {{"path", ""}}, "args", "No video was given."},
      {"odd frame", "compose", with(compose, "frameWidth", 1081), "args", video},
      {"frame too wide", "compose", with(compose, "frameWidth", 4098), "args", video},
      {"video past the right edge", "compose", with(compose, "videoWidth", 1081), "args", video},
      {"same paths", "compose", with(compose, "outputPath", "/in.mp4"), "args", video},
      {"caption not a picture", "compose", with(compose, "overlayPng", QByteArray("nope")),
       "compose", "The caption image could not be read."},
      {"transcode bitrate 0",
       "transcode",
       {{"inputPath", "/a.mp4"}, {"outputPath", "/b.mp4"}, {"maxSide", 640}},
       "args",
       video},
      {"transcode side 8",
       "transcode",
       {{"inputPath", "/a.mp4"}, {"outputPath", "/b.mp4"}, {"videoBitrate", 1}, {"maxSide", 8}},
       "args",
       video},
      {"mp3 before anything",
       "transcodeAudio",
       {{"format", "mp3"}},
       "unsupported",
       "This device cannot write MP3 files."},
      {"wav",
       "transcodeAudio",
       {{"format", "wav"}, {"inputPath", "/a"}, {"outputPath", "/b"}},
       "args",
       "The sound request is not complete."},
      {"picture missing",
       "audioVideo",
       {{"audioPath", "/a.wav"}, {"outputPath", "/b.mp4"}, {"frameWidth", 64}, {"frameHeight", 64}},
       "audioVideo",
       "The picture could not be read."},
      {"3601 frames", "framesVideo", with(frames, "frameCounts", QVariantList{1800, 1801}), "args",
       video},
      {"a count of 0", "framesVideo", with(frames, "frameCounts", QVariantList{0, 1}), "args",
       video},
      {"a picture as output", "framesVideo", with(frames, "outputPath", "/b.png"), "args", video},
      {"counts and paths differ", "framesVideo", with(frames, "frameCounts", QVariantList{1}),
       "args", video},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = call(c.method, c.arguments);
    ASSERT_EQ(reply.kind, ChannelReply::Kind::error);
    EXPECT_EQ(reply.error.code, c.code);
    EXPECT_EQ(reply.error.message, c.message);
    EXPECT_FALSE(plugin->busy());
    // Not even the opening of its inputs began.
    EXPECT_EQ(plugin->buildsStarted(), 0);
  }
}

TEST_F(VideoChannel, WritesOneFileAtATimeAndReportsProgressWithTheRequestsId) {
  if (!ffmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
  // Long enough that writing it outlasts the 0.25 s between progress calls on a fast machine
  // whose encoder uses every core.
  const QString source = makeClip(folder.path(), "clip.mp4", "320x240", 20.0);
  ASSERT_FALSE(source.isEmpty());
  std::optional<ChannelReply> first;
  channels.invokeAsync(QString::fromLatin1(PlatformChannels::kVideo), "transcode",
                       QVariantMap{{"id", 7},
                                   {"inputPath", source},
                                   {"outputPath", path("out.mp4")},
                                   {"videoBitrate", 300000},
                                   {"audioBitrate", 96000},
                                   {"maxSide", 240.9}},
                       [&first](ChannelReply r) { first = std::move(r); });
  ASSERT_TRUE(waitUntil([&] { return plugin->busy() || first.has_value(); }, 30000));
  ASSERT_TRUE(plugin->busy());
  // A second writing request is refused at once; probes still run.
  const auto second =
      call("transcodeAudio",
           {{"format", "m4a"}, {"inputPath", source}, {"outputPath", path("second.m4a")}});
  EXPECT_EQ(second.error.code, "busy");
  EXPECT_EQ(second.error.message, "Another video is being made.");
  EXPECT_EQ(plugin->buildsStarted(), 1);
  const auto probed = call("probe", {{"path", source}});
  EXPECT_TRUE(probed.isValue());
  ASSERT_TRUE(waitUntil([&] { return first.has_value(); }, 120000));
  EXPECT_TRUE(first->isValue()) << first->error.message.toStdString();
  EXPECT_FALSE(plugin->busy());
  EXPECT_FALSE(QFile::exists(path("second.m4a")));
  ASSERT_FALSE(progress.empty());
  for (const auto& call : progress) {
    EXPECT_EQ(call.value("id").toLongLong(), 7);
    EXPECT_GE(call.value("progress").toDouble(), 0.0);
    EXPECT_LE(call.value("progress").toDouble(), 1.0);
  }
  const auto written = ffprobe(path("out.mp4"));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->first("video").value("width").toInt(), 240);  // maxSide read as 240
}

// "cancel" stops the writing request of its "id", while it runs or while its inputs are still
// being opened; that request answers "cancelled" and leaves no file.
TEST_F(VideoChannel, AWritingRequestIsCancelledThroughTheChannel) {
  if (!ffmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
  const QString source = makeClip(folder.path(), "long.mp4", "320x240", 10.0);
  ASSERT_FALSE(source.isEmpty());
  const auto transcode = [&](int id, const QString& output, std::optional<ChannelReply>& reply) {
    channels.invokeAsync(QString::fromLatin1(PlatformChannels::kVideo), "transcode",
                         QVariantMap{{"id", id},
                                     {"inputPath", source},
                                     {"outputPath", output},
                                     {"videoBitrate", 300000},
                                     {"audioBitrate", 96000},
                                     {"maxSide", 320}},
                         [&reply](ChannelReply r) { reply = std::move(r); });
  };
  EXPECT_EQ(call("cancel", {{"id", 3}}).value, QVariant(false));  // nothing to stop

  std::optional<ChannelReply> building;
  transcode(4, path("building.mp4"), building);
  EXPECT_EQ(call("cancel", {{"id", 4}}).value, QVariant(true));
  ASSERT_TRUE(waitUntil([&] { return building.has_value(); }, 30000));
  EXPECT_EQ(building->error.code, "cancelled");
  EXPECT_FALSE(plugin->busy());
  EXPECT_TRUE(nothingWritten(path("building.mp4")));

  std::optional<ChannelReply> running;
  transcode(5, path("running.mp4"), running);
  ASSERT_TRUE(waitUntil([&] { return plugin->busy() || running.has_value(); }, 30000));
  ASSERT_TRUE(plugin->busy());
  EXPECT_EQ(call("cancel", {{"id", 6}}).value, QVariant(false));  // another request's id
  EXPECT_TRUE(plugin->busy());
  EXPECT_EQ(call("cancel", {{"id", 5}}).value, QVariant(true));
  ASSERT_TRUE(waitUntil([&] { return running.has_value(); }));
  EXPECT_EQ(running->error.code, "cancelled");
  EXPECT_EQ(running->error.message, "The video could not be made.");
  EXPECT_FALSE(plugin->busy());
  EXPECT_TRUE(nothingWritten(path("running.mp4")));
}

TEST_F(VideoChannel, AFailedJobAnswersWithItsMethodAndLeavesNoFile) {
  if (!ffmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
  const QString mute = makeClip(folder.path(), "mute.mp4", "64x48", 1.0, false);
  QFile old(path("old.m4a"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("older");
  old.close();
  const auto reply = call("transcodeAudio", {{"format", "m4a"},
                                             {"inputPath", mute},
                                             {"outputPath", path("old.m4a")},
                                             {"bitrate", 128000}});
  EXPECT_EQ(reply.error.code, "transcodeAudio");
  EXPECT_EQ(reply.error.message, "This file has no sound.");
  EXPECT_TRUE(nothingWritten(path("old.m4a")));
}

TEST_F(VideoChannel, WithoutItsEngineModuleEachRequestAnswersWhyAndNothingRuns) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  const ScopedEngineFolder scope(empty.path());
  const QString why = "TOLVARA's video engine is missing or damaged. Reinstall TOLVARA to use it.";
  struct Case {
    QString method;
    QVariantMap arguments;
  };
  const std::vector<Case> cases = {
      {"probe", {{"path", path("in.mp4")}}},
      {"frame", {{"path", path("in.mp4")}, {"positionMs", 0}}},
      {"transcode",
       {{"inputPath", path("in.mp4")},
        {"outputPath", path("out.mp4")},
        {"videoBitrate", 1000000},
        {"maxSide", 720}}},
      {"transcodeAudio",
       {{"format", "m4a"}, {"inputPath", path("in.wav")}, {"outputPath", path("out.m4a")}}},
  };
  for (const Case& c : cases) {
    const auto reply = call(c.method, c.arguments);
    EXPECT_EQ(reply.kind, ChannelReply::Kind::error) << c.method.toStdString();
    EXPECT_EQ(reply.error.code, c.method);
    EXPECT_EQ(reply.error.message, why) << c.method.toStdString();
  }
  EXPECT_FALSE(plugin->busy());
  EXPECT_FALSE(QFile::exists(path("out.mp4")));
}

TEST_F(VideoChannel, ProbesAndGrabsFramesOfRealClips) {
  if (!ffmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
  const QString clip = makeClip(folder.path(), "clip.mp4", "320x180", 2.0);
  const QString mute = makeClip(folder.path(), "mute.mp4", "320x180", 1.0, false);
  const QString turned = makeWithFfmpeg(
      folder.path(), "turned.mp4", {"-i", clip, "-c", "copy", "-metadata:s:v:0", "rotate=180"});
  const QString tone = makeTone(folder.path(), "tone.wav", 1.0, 44100);

  const auto probe = call("probe", {{"path", clip}}).value.toMap();
  EXPECT_EQ(probe.value("width").toInt(), 320);
  EXPECT_EQ(probe.value("height").toInt(), 180);
  EXPECT_EQ(probe.value("rotation").toInt(), 0);
  EXPECT_NEAR(probe.value("durationMs").toLongLong(), 2000, 100);
  EXPECT_EQ(probe.value("hasAudio").toBool(), true);
  EXPECT_EQ(call("probe", {{"path", mute}}).value.toMap().value("hasAudio").toBool(), false);
  const auto upsideDown = call("probe", {{"path", turned}}).value.toMap();
  EXPECT_EQ(upsideDown.value("rotation").toInt(), 180);
  EXPECT_EQ(upsideDown.value("width").toInt(), 320);
  const auto sound = call("probe", {{"path", tone}});
  EXPECT_EQ(sound.error.code, "probe");
  EXPECT_EQ(sound.error.message, "TOLVARA could not read this video.");

  const auto start = call("frame", {{"path", clip}, {"positionMs", -5}, {"maxSide", 160}});
  ASSERT_TRUE(start.isValue());
  const auto startMap = start.value.toMap();
  EXPECT_EQ(startMap.value("width").toInt(), 160);
  EXPECT_EQ(startMap.value("height").toInt(), 90);
  EXPECT_LE(startMap.value("positionMs").toLongLong(), 100);
  QImage png;
  ASSERT_TRUE(png.loadFromData(startMap.value("png").toByteArray(), "PNG"));
  EXPECT_EQ(png.size(), QSize(160, 90));
  const auto past = call("frame", {{"path", clip}, {"positionMs", 10000}}).value.toMap();
  EXPECT_NEAR(past.value("positionMs").toLongLong(), 1900, 100);
  EXPECT_EQ(past.value("width").toInt(), 320);  // never enlarged past the stored size
  const auto tiny = call("frame", {{"path", clip}, {"maxSide", 8}}).value.toMap();
  EXPECT_EQ(tiny.value("width").toInt(), 16);
  const auto notVideo = call("frame", {{"path", tone}});
  EXPECT_EQ(notVideo.error.code, "frame");
  EXPECT_EQ(notVideo.error.message, "TOLVARA could not read a frame of this video.");
}

// The callers of the channel wait for its answers on threads of the shared pool; with every one
// of them waiting, the channel still reads videos and writes files.
TEST_F(VideoChannel, AnswersWhileEveryThreadOfTheSharedPoolWaitsForIt) {
  if (!ffmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
  const QString clip = makeClip(folder.path(), "clip.mp4", "160x90", 1.0);
  ASSERT_FALSE(clip.isEmpty());
  QThreadPool* pool = QThreadPool::globalInstance();
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  int waiting = 0;
  for (int i = 0; i < pool->maxThreadCount(); ++i) {
    pool->start([&] {
      std::unique_lock lock(mutex);
      ++waiting;
      released.notify_all();
      released.wait(lock, [&] { return release; });
    });
  }
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(released.wait_for(lock, std::chrono::seconds(60),
                                  [&] { return waiting == pool->maxThreadCount(); }));
  }
  const auto probed = call("probe", {{"path", clip}}, 30000);
  const auto written = call("transcode",
                            {{"id", 1},
                             {"inputPath", clip},
                             {"outputPath", path("out.mp4")},
                             {"videoBitrate", 200000},
                             {"audioBitrate", 64000},
                             {"maxSide", 160}},
                            30000);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  pool->waitForDone();
  EXPECT_TRUE(probed.isValue()) << probed.error.message.toStdString();
  EXPECT_TRUE(written.isValue()) << written.error.message.toStdString();
  EXPECT_TRUE(QFile::exists(path("out.mp4")));
}

}  // namespace
}  // namespace tolvara

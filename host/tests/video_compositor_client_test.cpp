// The App library's video compositor client: its request checks, what it sends, its one-at-a-time
// queue and progress filtering against a scripted channel, and whole jobs through the real
// "tolvara/video" channel and engine, checked with ffprobe. Also the composer's device answers
// and the stop of a running job at quit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <limits>

#include "channels/host_channels.h"
#include "channels/video_compositor_plugin.h"
#include "media/video_compositor_client.h"
#include "media_test_files.h"
#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/video_device_facts.h"
#include "state/providers.h"
#include "support/ffmpeg_files.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using namespace testing_support;

const QString kVideo = QString::fromLatin1(PlatformChannels::kVideo);

// What a job's caller saw.
struct Outcome {
  bool done = false;
  std::optional<VideoCompositionException> error;
  std::vector<double> progress;
  VideoCompositor::Done callback() {
    return [this](std::optional<VideoCompositionException> e) {
      error = std::move(e);
      done = true;
    };
  }
  VideoCompositor::Progress onProgress() {
    return [this](double value) { progress.push_back(value); };
  }
  [[nodiscard]] std::string code() const { return error ? error->code() : "none"; }
  [[nodiscard]] std::string message() const { return error ? error->message() : "none"; }
};

// A host that records each call and answers as the test says; writing calls can be held.
class ScriptedHost {
 public:
  struct Call {
    QString method;
    QVariantMap arguments;
    ChannelAnswer answer;
  };

  explicit ScriptedHost(PlatformChannels& channels) {
    channels.installAsync(
        kVideo, [this](const QString& method, const QVariant& arguments, ChannelAnswer answer) {
          calls.push_back({method, arguments.toMap(), answer});
          if (method == QLatin1String("isSupported")) return answer(ChannelReply::of(supported));
          if (method == QLatin1String("probe")) return answer(probeAnswer);
          if (!holdWrites) answer(ChannelReply::of({}));
        });
  }
  [[nodiscard]] long count(const QString& method) const {
    return std::count_if(calls.begin(), calls.end(),
                         [&](const Call& call) { return call.method == method; });
  }
  [[nodiscard]] const Call* last(const QString& method) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->method == method) return &*it;
    return nullptr;
  }

  QVariant supported = true;
  ChannelReply probeAnswer = ChannelReply::of(QVariantMap{{"width", 1920},
                                                          {"height", 1080},
                                                          {"rotation", 0},
                                                          {"durationMs", 4000},
                                                          {"hasAudio", true}});
  bool holdWrites = false;
  std::vector<Call> calls;
};

class CompositorClient : public ::testing::Test {
 protected:
  PlatformChannels channels;
  ScriptedHost host{channels};
  VideoCompositor compositor{channels};
  QTemporaryDir folder;
};

VideoComposeRequest captionRequest() {
  return {"/in.mp4", "/out.mp4", pngOf(4, 4), 1080, 1350, {0, 0, 1080, 1350}, 0x112233};
}

TEST_F(CompositorClient, RefusesBadRequestsWithTheirSentenceBeforeCallingTheHost) {
  const QByteArray png = pngOf(4, 4);
  using Run = std::function<void(VideoCompositor&, VideoCompositor::Done)>;
  const auto transcode = [](std::string in, std::string out, std::int64_t bitrate) -> Run {
    return [=](VideoCompositor& c, VideoCompositor::Done done) {
      c.transcode(in, out, bitrate, 128000, 720, {}, std::move(done));
    };
  };
  const auto frames = [](VideoFramesRequest request) -> Run {
    return [=](VideoCompositor& c, VideoCompositor::Done done) {
      c.renderFramesVideo(request, std::move(done));
    };
  };
  const auto compose = [](std::function<void(VideoComposeRequest&)> change) -> Run {
    return [=](VideoCompositor& c, VideoCompositor::Done done) {
      VideoComposeRequest request = captionRequest();
      change(request);
      c.compose(request, std::move(done));
    };
  };
  const auto audioVideo = [&](int width, QByteArray picture, int rate) -> Run {
    return [=](VideoCompositor& c, VideoCompositor::Done done) {
      c.renderAudioVideo("/a.m4a", "/v.mp4", picture, width, 64, rate, std::move(done));
    };
  };
  const auto audio = [](std::string out, std::string format) -> Run {
    return [=](VideoCompositor& c, VideoCompositor::Done done) {
      c.transcodeAudio("/in.wav", out, format, std::move(done));
    };
  };
  const VideoFramesRequest framesOk{{"/a.png", "/b.png"}, {1800, 1800}, "/f.mp4", 64, 64};
  const auto framesWith = [&](std::function<void(VideoFramesRequest&)> change) {
    VideoFramesRequest request = framesOk;
    change(request);
    return frames(request);
  };
  const char* frameRule =
      "The frame must be an even number of pixels from 16 to 4096 on each side.";
  struct Case {
    const char* name;
    Run run;
    std::string message;
  };
  const std::vector<Case> cases{
      {"empty input comes before a wrong output", transcode("", "/out.mov", 100000),
       "No file was given."},
      {"output not mp4", transcode("/in.mp4", "/out.mov", 100000),
       "The new file must be a .mp4 file."},
      {"output replaces input", transcode("/in.mp4", "/in.mp4", 100000),
       "The new file cannot replace the original."},
      {"bitrate too low", transcode("/in.mp4", "/out.mp4", 24999),
       "The video bitrate is too low to make a watchable video."},
      {"unknown sound format", audio("/out.wav", "wav"), "Unknown audio format \"wav\"."},
      {"sound output of another format", audio("/out.mp3", "m4a"),
       "The new file must be a .m4a file."},
      {"odd picture frame", audioVideo(63, png, 30), frameRule},
      {"picture not png", audioVideo(64, "GIF89a....", 30), "The picture must be a PNG image."},
      {"frame rate 61", audioVideo(64, png, 61),
       "The frame rate must be from 1 to 60 frames per second."},
      {"no pictures", framesWith([](auto& r) {
         r.framePaths = {"/a.png", ""};
       }),
       "No pictures were given."},
      {"counts missing", framesWith([](auto& r) { r.frameCounts = {1}; }),
       "Every picture needs its number of frames."},
      {"count 0", framesWith([](auto& r) {
         r.frameCounts = {0, 1};
       }),
       "Every picture must stay for at least one frame."},
      {"3601 frames", framesWith([](auto& r) {
         r.frameCounts = {1800, 1801};
       }),
       "The video would be too long."},
      {"frames overflowing the sum", framesWith([](auto& r) {
         r.frameCounts = {std::numeric_limits<std::int64_t>::max(), 1};
       }),
       "The video would be too long."},
      {"output among pictures", framesWith([](auto& r) {
         r.framePaths = {"/a.png", "/f.mp4"};
       }),
       "The new file cannot replace a picture."},
      {"frames frame too big", framesWith([](auto& r) { r.frameWidth = 4098; }), frameRule},
      {"caption without video", compose([](auto& r) { r.inputPath.clear(); }),
       "No video was given."},
      {"caption output mov", compose([](auto& r) { r.outputPath = "/o.mov"; }),
       "The new video must be an .mp4 file."},
      {"caption replaces input", compose([](auto& r) { r.outputPath = r.inputPath; }),
       "The new video cannot replace the original."},
      {"caption frame odd width", compose([](auto& r) { r.frameWidth = 1081; }), frameRule},
      {"caption frame too small", compose([](auto& r) { r.frameHeight = 14; }), frameRule},
      {"caption not png", compose([](auto& r) { r.overlayPng = "not a png"; }),
       "The caption must be a PNG image."},
      {"area half a pixel wide", compose([](auto& r) {
         r.videoArea = {10, 0, 10.5, 100};
       }),
       "The video needs room in the frame."},
      {"area not finite",
       compose([](auto& r) { r.videoArea.right = std::numeric_limits<double>::quiet_NaN(); }),
       "The video needs room in the frame."},
      {"area beyond the frame", compose([](auto& r) { r.videoArea.bottom = 1350.6; }),
       "The video's place must be inside the frame."},
      {"area left of the frame", compose([](auto& r) { r.videoArea.left = -0.6; }),
       "The video's place must be inside the frame."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome;
    c.run(compositor, outcome.callback());
    ASSERT_TRUE(waitUntil([&] { return outcome.done; }));
    EXPECT_EQ(outcome.code(), "invalid");
    EXPECT_EQ(outcome.message(), c.message);
  }
  EXPECT_TRUE(host.calls.empty()) << host.calls.front().method.toStdString();
}

TEST_F(CompositorClient, SendsEachMethodsKeysWithItsFixedValues) {
  struct Sent {
    const char* name;
    std::function<void(VideoCompositor::Done)> run;
    QString method;
    QVariantMap expected;
  };
  const QByteArray png = pngOf(4, 4);
  const std::vector<Sent> cases{
      {"upper-case MP4 passes, maxSide raised to 16",
       [&](auto done) {
         compositor.transcode("/in.mov", "/OUT.MP4", 25000, 96000, 10, {}, std::move(done));
       },
       "transcode",
       {{"inputPath", "/in.mov"},
        {"outputPath", "/OUT.MP4"},
        {"videoBitrate", 25000},
        {"audioBitrate", 96000},
        {"maxSide", 16}}},
      {"maxSide lowered to 4096",
       [&](auto done) {
         compositor.transcode("/in.mov", "/o.mp4", 900000, 96000, 5000, {}, std::move(done));
       },
       "transcode",
       {{"inputPath", "/in.mov"},
        {"outputPath", "/o.mp4"},
        {"videoBitrate", 900000},
        {"audioBitrate", 96000},
        {"maxSide", 4096}}},
      {"3600 frames at 30 per second",
       [&](auto done) {
         compositor.renderFramesVideo({{"/a.png", "/b.png"}, {1, 3599}, "/f.mp4", 64, 32},
                                      std::move(done));
       },
       "framesVideo",
       {{"framePaths", QVariantList{"/a.png", "/b.png"}},
        {"frameCounts", QVariantList{1, 3599}},
        {"outputPath", "/f.mp4"},
        {"frameWidth", 64},
        {"frameHeight", 32},
        {"frameRate", 30}}},
      {"picture with sound at 256 kbit/s",
       [&](auto done) {
         compositor.renderAudioVideo("/a.m4a", "/v.mp4", png, 64, 32, 24, std::move(done));
       },
       "audioVideo",
       {{"audioPath", "/a.m4a"},
        {"outputPath", "/v.mp4"},
        {"imagePng", png},
        {"frameWidth", 64},
        {"frameHeight", 32},
        {"audioBitrate", 256000},
        {"frameRate", 24}}},
      {"mp3 passes the client's checks",
       [&](auto done) { compositor.transcodeAudio("/in.wav", "/o.mp3", "mp3", std::move(done)); },
       "transcodeAudio",
       {{"inputPath", "/in.wav"},
        {"outputPath", "/o.mp3"},
        {"format", "mp3"},
        {"bitrate", 256000}}},
      {"the fitted rectangle of a 1920x1080 video in a 1080x1350 frame",
       [&](auto done) { compositor.compose(captionRequest(), std::move(done)); },
       "compose",
       {{"inputPath", "/in.mp4"},
        {"outputPath", "/out.mp4"},
        {"overlayPng", png},
        {"frameWidth", 1080},
        {"frameHeight", 1350},
        {"videoLeft", 0},
        {"videoTop", 371},
        {"videoWidth", 1080},
        {"videoHeight", 608},
        {"backgroundRgb", 0x112233}}},
  };
  qlonglong id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome;
    c.run(outcome.callback());
    ASSERT_TRUE(waitUntil([&] { return outcome.done; }));
    EXPECT_EQ(outcome.code(), "none") << outcome.message();
    const auto* call = host.last(c.method);
    ASSERT_NE(call, nullptr);
    QVariantMap sent = call->arguments;
    // Ids start at 1 and grow by one per writing job.
    EXPECT_EQ(sent.take("id").toLongLong(), ++id);
    EXPECT_EQ(sent, c.expected);
  }
  EXPECT_EQ(host.count("isSupported"), 1) << "the support answer is kept";
}

TEST_F(CompositorClient, ComposeRoundsAnOddFrameHeightToAnEvenOneInRange) {
  struct Case {
    int height;
    int sent;
  };
  for (const Case c : {Case{1351, 1352}, Case{15, 16}, Case{4095, 4096}, Case{4097, 4096}}) {
    SCOPED_TRACE(c.height);
    VideoComposeRequest request = captionRequest();
    request.frameHeight = c.height;
    request.videoArea = {0, 0, 1080, std::min(c.height, 4096) * 1.0};
    Outcome outcome;
    compositor.compose(request, outcome.callback());
    ASSERT_TRUE(waitUntil([&] { return outcome.done; }));
    EXPECT_EQ(outcome.code(), "none") << outcome.message();
    ASSERT_NE(host.last("compose"), nullptr);
    EXPECT_EQ(host.last("compose")->arguments.value("frameHeight").toInt(), c.sent);
  }
  EXPECT_EQ(VideoCompositor::evenCaptionFrameSide(4099), 4099) << "far out of range: refused";
  EXPECT_EQ(VideoCompositor::evenCaptionFrameSide(13), 13);
}

TEST_F(CompositorClient, ReadsProbeAndFrameAnswersAndAsksForTheFirstFrameAtNegativePositions) {
  struct Case {
    const char* name;
    QVariantMap answer;
    std::optional<VideoProbe> expected;
  };
  const QVariantMap base{{"width", 640}, {"height", 360}, {"durationMs", 2500}, {"hasAudio", true}};
  const auto with = [&](QVariantMap changes) {
    QVariantMap map = base;
    for (auto it = changes.begin(); it != changes.end(); ++it) map.insert(it.key(), it.value());
    return map;
  };
  const std::vector<Case> cases{
      {"plain", with({{"rotation", 90}}), VideoProbe{640, 360, 90, 2500, true}},
      {"negative rotation", with({{"rotation", -90}}), VideoProbe{640, 360, 270, 2500, true}},
      {"rotation past a turn", with({{"rotation", 450.0}}), VideoProbe{640, 360, 90, 2500, true}},
      {"half a quarter rounds away", with({{"rotation", 45.0}}),
       VideoProbe{640, 360, 90, 2500, true}},
      {"rotation not a number", with({{"rotation", "90"}}), VideoProbe{640, 360, 0, 2500, true}},
      {"rotation not finite", with({{"rotation", std::nan("")}}),
       VideoProbe{640, 360, 0, 2500, true}},
      {"negative duration", with({{"durationMs", -5}}), VideoProbe{640, 360, 0, 0, true}},
      {"fractional duration", with({{"durationMs", 12.7}}), VideoProbe{640, 360, 0, 12, true}},
      {"sound only when exactly true", with({{"hasAudio", 1}}),
       VideoProbe{640, 360, 0, 2500, false}},
      {"width zero", with({{"width", 0}}), std::nullopt},
      {"width fractional", with({{"width", 640.0}}), std::nullopt},
      {"height missing",
       [&] {
         QVariantMap map = base;
         map.remove("height");
         return map;
       }(),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VideoProbe::fromChannel(c.answer), c.expected);
  }
  EXPECT_EQ(VideoProbe::fromChannel(QVariant(3)), std::nullopt);
  EXPECT_EQ((VideoProbe{1920, 1080, 90, 12500, true}).toString(),
            "VideoProbe(1920x1080, rotation 90, 12500ms, audio)");
  EXPECT_EQ((VideoProbe{2, 4, 0, 0, false}).toString(),
            "VideoProbe(2x4, rotation 0, 0ms, no audio)");
  EXPECT_EQ(VideoCompositionException("probe", "TOLVARA could not read this video.").toString(),
            "VideoCompositionException(probe): TOLVARA could not read this video.");

  const QByteArray png = pngOf(2, 2);
  EXPECT_FALSE(
      VideoFrame::fromChannel(QVariantMap{{"png", QByteArray()}, {"width", 2}, {"height", 2}}, 7));
  EXPECT_FALSE(VideoFrame::fromChannel(QVariantMap{{"png", png}, {"width", 2}}, 7));
  const auto frame =
      VideoFrame::fromChannel(QVariantMap{{"png", png}, {"width", 2}, {"height", 2}}, 7);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->positionMs, 7) << "the requested position stands in";

  channels.installAsync(
      kVideo, [&](const QString& method, const QVariant& arguments, ChannelAnswer answer) {
        host.calls.push_back({method, arguments.toMap(), answer});
        if (method == QLatin1String("isSupported")) return answer(ChannelReply::of(true));
        answer(ChannelReply::of(
            QVariantMap{{"png", png}, {"width", 2}, {"height", 2}, {"positionMs", 0}}));
      });
  std::optional<VideoFrame> got;
  bool answered = false;
  compositor.frameAt("/v.mp4", -5, [&](std::optional<VideoFrame> f) {
    got = std::move(f);
    answered = true;
  });
  ASSERT_TRUE(waitUntil([&] { return answered; }));
  ASSERT_TRUE(got);
  EXPECT_EQ(host.last("frame")->arguments,
            (QVariantMap{{"path", "/v.mp4"}, {"positionMs", 0}, {"maxSide", 640}}));
}

TEST_F(CompositorClient, FitsTheVideoInProportionInsideItsArea) {
  struct Case {
    const char* name;
    VideoProbe probe;
    VideoArea area;
    int frameWidth, frameHeight;
    VideoArea expected;
  };
  const std::vector<Case> cases{
      {"landscape in a portrait frame",
       {1920, 1080, 0, 0, false},
       {0, 0, 1080, 1350},
       1080,
       1350,
       {0, 371, 1080, 979}},
      {"turned video fits its upright size",
       {1920, 1080, 90, 0, false},
       {0, 0, 1080, 1350},
       1080,
       1350,
       {160, 0, 920, 1350}},
      {"area outside the frame: the whole frame",
       {100, 100, 0, 0, false},
       {2000, 2000, 3000, 3000},
       200,
       100,
       {50, 0, 150, 100}},
      {"area clipped to the frame",
       {100, 100, 0, 0, false},
       {-50, 0, 100, 100},
       200,
       100,
       {0, 0, 100, 100}},
      {"a tiny video keeps one pixel",
       {10000, 1, 0, 0, false},
       {0, 0, 100, 100},
       100,
       100,
       {0, 50, 100, 51}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VideoCompositor::fittedVideoRect(c.probe, c.area, c.frameWidth, c.frameHeight),
              c.expected);
  }
}

TEST_F(CompositorClient, RunsJobsOneAtATimeAndPassesOnlyRisingProgress) {
  host.holdWrites = true;
  Outcome first;
  Outcome second;
  compositor.transcode("/a.mp4", "/a-out.mp4", 100000, 96000, 720, first.onProgress(),
                       first.callback());
  compositor.transcode("/b.mp4", "/b-out.mp4", 100000, 96000, 720, second.onProgress(),
                       second.callback());
  ASSERT_TRUE(waitUntil([&] { return host.last("transcode") != nullptr; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(host.count("transcode"), 1);
  EXPECT_EQ(first.progress, std::vector<double>{0.0});
  EXPECT_TRUE(second.progress.empty()) << "the second has not started";

  const auto report = [&](QVariant id, QVariant value) {
    channels.callListener(kVideo, "progress", QVariantMap{{"id", id}, {"progress", value}});
  };
  report(1, 0.5);
  report(1, 0.4);           // lower: dropped
  report(1, std::nan(""));  // not finite: dropped
  report(2, 0.9);           // no such job
  report("1", 0.95);        // malformed id
  channels.callListener(kVideo, "other", QVariantMap{{"id", 1}, {"progress", 0.97}});
  report(1, 1.7);  // passed on as 1
  EXPECT_EQ(first.progress, (std::vector<double>{0.0, 0.5, 1.0}));

  // The first fails; the second still runs.
  host.last("transcode")->answer(ChannelReply::failure("transcode", ""));
  ASSERT_TRUE(first.done);
  EXPECT_EQ(first.code(), "transcode");
  EXPECT_EQ(first.message(), "The file could not be made.");
  ASSERT_TRUE(waitUntil([&] { return host.last("transcode")->arguments.value("id") == 2; }));
  EXPECT_EQ(second.progress, std::vector<double>{0.0});
  report(2, 0.25);
  host.last("transcode")->answer(ChannelReply::of({}));
  ASSERT_TRUE(second.done);
  EXPECT_EQ(second.code(), "none");
  EXPECT_EQ(second.progress, (std::vector<double>{0.0, 0.25, 1.0}));
  report(2, 0.5);  // after the end: nobody listens
  EXPECT_EQ(second.progress.size(), 3u);
}

TEST_F(CompositorClient, AnswersNothingOrUnsupportedWithoutAWorkingEngine) {
  struct Case {
    const char* name;
    std::function<void(PlatformChannels&)> setUp;
  };
  const std::vector<Case> cases{
      {"no handler", [](PlatformChannels& c) { c.remove(kVideo); }},
      {"support answered false",
       [](PlatformChannels& c) {
         c.installAsync(kVideo, [](const QString&, const QVariant&, ChannelAnswer a) {
           a(ChannelReply::of(false));
         });
       }},
      {"support check failed",
       [](PlatformChannels& c) {
         c.installAsync(kVideo, [](const QString&, const QVariant&, ChannelAnswer a) {
           a(ChannelReply::failure("boom", "broken"));
         });
       }},
      {"method unknown to the host",
       [](PlatformChannels& c) {
         c.installAsync(kVideo, [](const QString&, const QVariant&, ChannelAnswer a) {
           a(ChannelReply::notImplemented());
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformChannels local;
    c.setUp(local);
    VideoCompositor client(local);
    std::optional<bool> supported;
    client.isSupported([&](bool s) { supported = s; });
    std::optional<std::vector<std::string>> formats;
    client.audioOutputFormats([&](std::vector<std::string> f) { formats = std::move(f); });
    bool probed = false;
    client.probe("/v.mp4", [&](std::optional<VideoProbe> p) { probed = !p; });
    Outcome writer;
    client.transcode("/in.mp4", "/o.mp4", 100000, 96000, 720, {}, writer.callback());
    Outcome caption;
    client.compose(captionRequest(), caption.callback());
    ASSERT_TRUE(waitUntil([&] { return writer.done && caption.done; }));
    EXPECT_EQ(supported, false);
    EXPECT_EQ(formats, std::vector<std::string>{});
    EXPECT_TRUE(probed);
    EXPECT_EQ(writer.code(), "unsupported");
    EXPECT_EQ(writer.message(), "Videos cannot be made on this device.");
    EXPECT_EQ(caption.code(), "unsupported");
    EXPECT_EQ(caption.message(), "Captions cannot be added to videos on this device.");
  }
}

// The engine's channel may be filled after a first question (a workspace opened before the host
// put its engine there): the missing engine is not remembered as the device's answer.
TEST_F(CompositorClient, AnEngineInstalledAfterAQuestionWithoutOneIsAskedThen) {
  PlatformChannels local;
  VideoCompositor client(local);
  std::optional<bool> before;
  client.isSupported([&](bool s) { before = s; });
  EXPECT_EQ(before, false);

  ScriptedHost later(local);
  std::optional<bool> after;
  client.isSupported([&](bool s) { after = s; });
  ASSERT_TRUE(waitUntil([&] { return after.has_value(); }));
  EXPECT_EQ(after, true);
  Outcome writer;
  client.transcode("/in.mp4", "/o.mp4", 100000, 96000, 720, {}, writer.callback());
  ASSERT_TRUE(waitUntil([&] { return writer.done; }));
  EXPECT_EQ(writer.code(), "none");
  EXPECT_EQ(later.count("transcode"), 1);
  EXPECT_EQ(later.count("isSupported"), 1);
}

TEST_F(CompositorClient, ComposeFailsWhenTheInputCannotBeProbed) {
  host.probeAnswer = ChannelReply::failure("probe", "TOLVARA could not read this video.");
  Outcome outcome;
  compositor.compose(captionRequest(), outcome.callback());
  ASSERT_TRUE(waitUntil([&] { return outcome.done; }));
  EXPECT_EQ(outcome.code(), "probe");
  EXPECT_EQ(outcome.message(), "TOLVARA could not read this video.");
  EXPECT_EQ(host.last("compose"), nullptr);
}

// ---- Through the real channel and engine.

class CompositorOnHost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ffmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
    plugin = VideoCompositorPlugin::registerWith(channels, &owner);
  }
  QString path(const QString& name) const { return folder.filePath(name); }
  static std::string local(const QString& path) { return path.toStdString(); }
  void wait(Outcome& outcome, int timeoutMs = 120000) {
    ASSERT_TRUE(waitUntil([&] { return outcome.done; }, timeoutMs));
  }

  PlatformChannels channels;
  QObject owner;
  VideoCompositorPlugin* plugin = nullptr;
  VideoCompositor compositor{channels};
  QTemporaryDir folder;
};

TEST_F(CompositorOnHost, ProbesFramesAndListsWhatTheHostWrites) {
  const QString plain = makeClip(folder.path(), "plain.mp4", "64x32", 1.0);
  ASSERT_FALSE(plain.isEmpty());
  // Copied with a display matrix: stored landscape, shown turned by a quarter.
  const QString turned = makeWithFfmpeg(
      folder.path(), "turned.mp4", {"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
  ASSERT_FALSE(turned.isEmpty());
  std::optional<VideoProbe> probe;
  bool probed = false;
  compositor.probe(local(turned), [&](std::optional<VideoProbe> p) {
    probe = p;
    probed = true;
  });
  std::optional<VideoFrame> frame;
  bool framed = false;
  compositor.frameAt(local(turned), -5, [&](std::optional<VideoFrame> f) {
    frame = std::move(f);
    framed = true;
  });
  std::vector<std::string> formats;
  compositor.audioOutputFormats([&](std::vector<std::string> f) { formats = std::move(f); });
  bool missingProbed = false;
  compositor.probe(local(path("missing.mp4")),
                   [&](std::optional<VideoProbe> p) { missingProbed = !p; });
  ASSERT_TRUE(waitUntil([&] { return probed && framed && missingProbed; }, 60000));
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->width, 64);
  EXPECT_EQ(probe->height, 32);
  EXPECT_TRUE(probe->rotation == 90 || probe->rotation == 270) << probe->toString();
  EXPECT_NEAR(static_cast<double>(probe->durationMs), 1000, 100);
  EXPECT_TRUE(probe->hasAudio);
  ASSERT_TRUE(frame);
  EXPECT_GT(frame->height, frame->width) << "the frame is upright";
  EXPECT_EQ(formats, std::vector<std::string>{"m4a"});
  // The turned video fills the height of a square frame.
  EXPECT_EQ(VideoCompositor::fittedVideoRect(*probe, {0, 0, 64, 64}, 64, 64),
            (VideoArea{16, 0, 48, 64}));
}

TEST_F(CompositorOnHost, ComposesACaptionFrameOfOddHeightAsTheNextEvenSize) {
  const QString clip = makeClip(folder.path(), "clip.mp4", "64x36", 1.0);
  ASSERT_FALSE(clip.isEmpty());
  const QString out = path("captioned.mp4");
  Outcome outcome;
  // A caption layout 113 pixels tall: the video in its lower part.
  compositor.compose({local(clip), local(out), pngOf(64, 113), 64, 113, {0, 40, 64, 113}, 0x000000},
                     outcome.callback());
  wait(outcome);
  ASSERT_EQ(outcome.code(), "none") << outcome.message();
  const auto probed = ffprobe(out);
  ASSERT_TRUE(probed);
  EXPECT_EQ(probed->first("video").value("width").toInt(), 64);
  EXPECT_EQ(probed->first("video").value("height").toInt(), 114);
  EXPECT_EQ(probed->count("audio"), 1);
}

TEST_F(CompositorOnHost, WritesFilesWithRisingProgressAndPassesTheHostsRefusals) {
  const QString clip = makeClip(folder.path(), "clip.mp4", "320x180", 3.0);
  ASSERT_FALSE(clip.isEmpty());
  const QString shrunk = path("shrunk.mp4");
  Outcome transcode;
  compositor.transcode(local(clip), local(shrunk), 200000, 64000, 160, transcode.onProgress(),
                       transcode.callback());
  const QString stills = path("stills.mp4");
  Outcome frames;
  const QString red = path("red.png");
  const QString blue = path("blue.png");
  ASSERT_TRUE(QImage::fromData(pngOf(32, 32, Qt::red)).save(red));
  ASSERT_TRUE(QImage::fromData(pngOf(32, 32, Qt::blue)).save(blue));
  const QString notVideo = path("notes.txt");
  {
    QFile file(notVideo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a video");
  }
  compositor.renderFramesVideo({{local(red), local(blue)}, {15, 15}, local(stills), 32, 32},
                               frames.callback());
  Outcome mp3;
  compositor.transcodeAudio(local(clip), local(path("sound.mp3")), "mp3", mp3.callback());
  Outcome broken;
  compositor.transcode(local(notVideo), local(path("broken.mp4")), 200000, 64000, 160, {},
                       broken.callback());
  wait(transcode);
  wait(frames);
  wait(mp3);
  wait(broken);

  ASSERT_EQ(transcode.code(), "none") << transcode.message();
  ASSERT_GE(transcode.progress.size(), 2u);
  EXPECT_EQ(transcode.progress.front(), 0.0);
  EXPECT_EQ(transcode.progress.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(transcode.progress.begin(), transcode.progress.end()) &&
              std::adjacent_find(transcode.progress.begin(), transcode.progress.end()) ==
                  transcode.progress.end());
  const auto probed = ffprobe(shrunk);
  ASSERT_TRUE(probed);
  EXPECT_EQ(probed->first("video").value("width").toInt(), 160);
  EXPECT_EQ(probed->first("video").value("height").toInt(), 90);

  ASSERT_EQ(frames.code(), "none") << frames.message();
  const auto still = ffprobe(stills);
  ASSERT_TRUE(still);
  EXPECT_NEAR(still->duration(), 1.0, 0.1);

  EXPECT_EQ(mp3.code(), "unsupported");
  EXPECT_EQ(mp3.message(), "This device cannot write MP3 files.");
  EXPECT_EQ(broken.code(), "transcode");
  EXPECT_FALSE(broken.message().empty());
  EXPECT_TRUE(nothingWritten(path("broken.mp4")));
}

// Whole-application quit: exec() ends and the running job is stopped; QCoreApplication emits
// its quit signal once per process, so this is the one test that quits.
TEST_F(CompositorOnHost, QuittingStopsTheRunningJobAndLeavesNoPartialFile) {
  const QString clip = makeClip(folder.path(), "long.mp4", "640x360", 12.0);
  ASSERT_FALSE(clip.isEmpty());
  cancelVideoWorkAtQuit(plugin);
  const QString out = path("interrupted.mp4");
  Outcome outcome;
  compositor.transcode(local(clip), local(out), 2000000, 128000, 640, outcome.onProgress(),
                       outcome.callback());
  ASSERT_TRUE(waitUntil([&] { return plugin->busy(); }, 60000));
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  wait(outcome, 30000);
  EXPECT_EQ(outcome.code(), "cancelled");
  EXPECT_EQ(outcome.message(), "The video could not be made.");
  EXPECT_TRUE(nothingWritten(out));
}

// The user's Cancel: the request being made stops, the next one in the queue still runs.
TEST_F(CompositorOnHost, CancelRunningStopsTheRequestBeingMadeAndTheNextOneRuns) {
  const QString clip = makeClip(folder.path(), "long.mp4", "320x240", 10.0);
  ASSERT_FALSE(clip.isEmpty());
  compositor.cancelRunning();  // nothing is being made: nothing happens
  const QString out = path("stopped.mp4");
  const QString next = path("next.m4a");
  Outcome stopped;
  Outcome after;
  compositor.transcode(local(clip), local(out), 300000, 96000, 320, stopped.onProgress(),
                       stopped.callback());
  compositor.transcodeAudio(local(clip), local(next), "m4a", after.callback());
  ASSERT_TRUE(waitUntil([&] { return plugin->busy(); }, 60000));
  compositor.cancelRunning();
  wait(stopped, 30000);
  EXPECT_EQ(stopped.code(), "cancelled");
  EXPECT_TRUE(nothingWritten(out));
  wait(after);
  EXPECT_FALSE(after.error) << after.message();
  EXPECT_TRUE(QFile::exists(next));
}

// ---- The composer's answers come from the engine.

TEST(ComposerVideoAnswers, AnAttachedVideosLengthAndTheEnginesAbilitiesReachTheComposer) {
  if (!ffmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
  QTemporaryDir home;
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  QObject owner;
  PlatformChannels& channels = PlatformChannels::instance();
  VideoCompositorPlugin::registerWith(channels, &owner);
  const QString clip = makeClip(home.path(), "attached.mp4", "64x36", 2.0);
  ASSERT_FALSE(clip.isEmpty());
  {
    QObject guard;
    std::unique_ptr<AppServices> services;
    AppServicesOptions options;
    options.keychain = std::make_shared<InMemoryKeychainBackend>();
    auto opened = openAppStorage();
    auto storage = std::make_shared<AppStorage>(opened->root(), [](std::chrono::milliseconds) {});
    AppServices::create(
        WorkspaceMode::demo, storage, &guard,
        [&](std::unique_ptr<AppServices> s) { services = std::move(s); }, [](const QString&) {},
        options);
    ASSERT_TRUE(waitUntil([&] { return services != nullptr; }));
    auto* composer = services->composer();
    ASSERT_TRUE(waitUntil([&] { return !composer->notifier()->state().selected.empty(); }));
    MediaAttachment video;
    video.id = "video-1";
    video.path = clip.toStdString();
    video.mimeType = "video/mp4";
    video.sizeBytes = QFile(clip).size();
    composer->notifier()->addMedia({video});
    const auto measured = [&]() -> std::optional<std::int64_t> {
      for (const auto& preview : composer->previews()->previews())
        for (const auto& m : preview.variant.media)
          if (m.id == "video-1" && m.durationMs) return m.durationMs;
      return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return measured().has_value(); }, 60000));
    EXPECT_NEAR(static_cast<double>(*measured()), 2000, 100);
    auto* facts = composer->videoFacts();
    ASSERT_TRUE(waitUntil([&] { return facts->videosSupported(); }));
    ASSERT_TRUE(waitUntil([&] { return !facts->audioFormats().empty(); }));
    EXPECT_EQ(facts->audioFormats(), std::vector<std::string>{"m4a"});
  }
  channels.remove(kVideo);
  qputenv("XDG_DATA_HOME", previous);
}

}  // namespace
}  // namespace tolvara

// The video engine's writer jobs against real files: what they write (checked with ffprobe),
// what they refuse, and that a failed or cancelled job leaves nothing behind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <future>

#include "media/ffmpeg_video_frames.h"
#include "media/media_pipeline.h"
#include "media/media_writer_job.h"
#include "media_test_files.h"
#include "support/child_test_run.h"
#include "support/ffmpeg_files.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using namespace testing_support;

std::string str(const QString& text) {
  return text.toStdString();
}

// Builds and runs a job on this thread: nothing on success, else the message that ended it
// (from the constructor or the running job).
std::optional<std::string> runJob(const std::function<std::shared_ptr<MediaWriterJob>()>& build) {
  try {
    const auto job = build();
    const auto error = job->run();
    if (error) return error->message();
    return std::nullopt;
  } catch (const CompositionError& error) {
    return error.message();
  }
}

class MediaJobs : public ::testing::Test {
 protected:
  // The same clip with a display matrix ("rotate=90"): copied, so the pixels stay as stored.
  QString turned(const QString& source, const QString& rotate) {
    const QString name = QFileInfo(source).completeBaseName() + "-turned.mp4";
    return makeWithFfmpeg(folder.path(), name,
                          {"-i", source, "-c", "copy", "-metadata:s:v:0", rotate});
  }
  void SetUp() override {
    if (!ffmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(folder.isValid());
  }
  QString path(const QString& name) const { return folder.filePath(name); }
  QTemporaryDir folder;
};

TEST(MediaJobRules, SizesRatesAndBitrates) {
  struct SizeCase {
    int width, height, maxSide, expectedWidth, expectedHeight;
  };
  for (const auto& c : std::vector<SizeCase>{{1920, 1080, 1280, 1280, 720},
                                             {1080, 1920, 1080, 608, 1080},
                                             {641, 481, 2000, 640, 480},
                                             {320, 240, 4096, 320, 240},
                                             {3, 1000, 16, 2, 16}}) {
    EXPECT_EQ(transcodeSize(c.width, c.height, c.maxSide), QSize(c.expectedWidth, c.expectedHeight))
        << c.width << "x" << c.height << " max " << c.maxSide;
  }
  for (const auto& [rate, expected] : std::vector<std::pair<double, int>>{
           {30, 20}, {25, 24}, {24, 25}, {29.97, 20}, {23.976, 25}, {0, 20}, {240, 20}})
    EXPECT_EQ(frameDurationIn600ths(rate), expected) << rate;
  for (const auto& [rate, expected] : std::vector<std::pair<int, int>>{{22050, 44100},
                                                                       {44100, 44100},
                                                                       {88200, 44100},
                                                                       {8000, 48000},
                                                                       {48000, 48000},
                                                                       {96000, 48000},
                                                                       {0, 48000}})
    EXPECT_EQ(aacSampleRate(rate), expected) << rate;
  EXPECT_EQ(aacBitrate(32000), 64000);
  EXPECT_EQ(aacBitrate(128000), 128000);
  EXPECT_EQ(aacBitrate(500000), 320000);
  EXPECT_EQ(audioVideoBitrate(QSize(1080, 1080)), 2332800);
  EXPECT_EQ(audioVideoBitrate(QSize(320, 320)), 500000);
  EXPECT_EQ(framesVideoBitrate(QSize(640, 480), 10), 1000000);
  EXPECT_EQ(framesVideoBitrate(QSize(1920, 1080), 60), 12000000);
}

// Threads of this process, as the kernel lists them.
std::size_t threadsOfProcess() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

// Each codec of a job gets frame threads up to the cores and a fixed cap, the encoder first, one at
// a time while the pictures they hold fit the job's memory: a 4K shrink to 720p keeps one decoder
// thread and two encoder threads; a 1080p shrink gets most of the cores; sizes no memory allows
// stay on one thread each.
TEST(MediaJobRules, CodecThreadsAreBoundedByCoresAndMemory) {
  struct Case {
    QSize source, output;
    unsigned cores;
    MediaThreads expected;
  };
  const std::vector<Case> cases{
      {{3840, 2160}, {1280, 720}, 8, {1, 2}},
      {{1920, 1080}, {1280, 720}, 8, {3, 4}},
      {{1920, 1080}, {1280, 720}, 2, {2, 2}},
      {{1920, 1080}, {1280, 720}, 1, {1, 1}},
      {{1920, 1080}, {1280, 720}, 0, {1, 1}},
      {{320, 180}, {160, 90}, 64, {4, 4}},
      // Nothing decoded: a picture or stills made into a video.
      {{}, {1080, 1080}, 8, {1, 4}},
      {{3840, 2160}, {1920, 1080}, 8, {1, 1}},
      {{7680, 4320}, {1280, 720}, 8, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("%1x%2 to %3x%4 on %5 cores")
                     .arg(c.source.width())
                     .arg(c.source.height())
                     .arg(c.output.width())
                     .arg(c.output.height())
                     .arg(c.cores)
                     .toStdString());
    const MediaThreads threads = mediaThreads(c.source, c.output, c.cores);
    EXPECT_EQ(threads.decoder, c.expected.decoder);
    EXPECT_EQ(threads.encoder, c.expected.encoder);
    const int most = std::clamp(static_cast<int>(c.cores), 1, kMediaMaxCodecThreads);
    EXPECT_LE(threads.decoder, most);
    EXPECT_LE(threads.encoder, most);
    if (threads != MediaThreads{}) {
      EXPECT_LE(mediaJobMemory(c.source, c.output, threads), kMediaJobMemory);
    }
    // No further thread fits: the cores or the memory are used up.
    for (int MediaThreads::*codec : {&MediaThreads::decoder, &MediaThreads::encoder}) {
      MediaThreads more = threads;
      ++(more.*codec);
      EXPECT_TRUE(more.*codec > most ||
                  mediaJobMemory(c.source, c.output, more) > kMediaJobMemory ||
                  (codec == &MediaThreads::decoder && c.source.isEmpty()));
    }
  }
  // The estimate grows with every thread and picture, so the plan cannot hide a large job.
  const QSize uhd(3840, 2160), hd(1280, 720);
  EXPECT_LT(mediaJobMemory(uhd, hd, {1, 1}), mediaJobMemory(uhd, hd, {2, 1}));
  EXPECT_LT(mediaJobMemory(uhd, hd, {1, 1}), mediaJobMemory(uhd, hd, {1, 2}));
  EXPECT_LT(mediaJobMemory(QSize(1920, 1080), hd, {1, 1}), mediaJobMemory(uhd, hd, {1, 1}));
}

// Left to itself libx264 starts one and a half frame threads per core, each holding pictures in
// flight: an open encoder runs the threads it was given and its lookahead's, no more.
TEST_F(MediaJobs, TheVideoEncoderRunsAtMostItsThreads) {
  MediaOutput output(path("threads.mp4").toStdString(), false, std::make_shared<MediaCancel>());
  for (const int threads : {1, 3})
    for (const std::int64_t bitrate : {std::int64_t{2500000}, std::int64_t{0}}) {
      const std::size_t before = threadsOfProcess();
      const MediaEncoder& encoder =
          output.addH264(QSize(1280, 720), bitrate, AVRational{20, 600}, std::nullopt, threads);
      ASSERT_TRUE(encoder.codec);
      EXPECT_EQ(encoder.codec->thread_count, threads);
      EXPECT_LE(threadsOfProcess(), before + (threads > 1 ? threads + 1 : 0))
          << threads << " threads, bitrate " << bitrate;
    }
}

// What a 4K shrink holds in memory is mostly the encoder's lookahead and frame threads and the
// decoder's pictures: the settings that bound them, read from the written stream (x264 records
// the settings it used) and from the open decoder.
TEST_F(MediaJobs, TheShrinkKeepsFewPicturesInMemory) {
  const QString source = makeClip(folder.path(), "memory.mp4", "320x180", 0.5);
  ASSERT_FALSE(source.isEmpty());
  for (const int threads : {1, 3}) {
    MediaSource decoding(str(source), std::make_shared<MediaCancel>());
    decoding.useVideo(decoding.videoStream(), threads);
    const AVCodecContext* decoder = decoding.videoDecoder();
    ASSERT_NE(decoder, nullptr);
    // Each frame thread holds full-size pictures more: only as many as were given.
    EXPECT_EQ((decoder->active_thread_type & FF_THREAD_FRAME) != 0, threads > 1) << threads;
    if (threads > 1) {
      EXPECT_EQ(decoder->thread_count, threads);
    }
  }
  const QString output = path("memory-out.mp4");
  ASSERT_EQ(runJob([&] {
              return MediaWriterJob::transcode(str(source), str(output), 300000, 96000, 160);
            }),
            std::nullopt);
  QFile written(output);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  const auto settings = bytes.indexOf("x264 - core");
  ASSERT_GE(settings, 0) << "no encoder settings in the stream";
  const QByteArray used = bytes.mid(settings, bytes.indexOf('\0', settings) - settings);
  const int encoderThreads = mediaThreads(QSize(320, 180), QSize(160, 90)).encoder;
  ASSERT_LE(encoderThreads, kMediaMaxCodecThreads);
  const std::string threadsSetting = " threads=" + std::to_string(encoderThreads) + " ";
  for (const std::string& expected :
       {threadsSetting, std::string(" lookahead_threads=1 "), std::string(" sliced_threads=0 "),
        " rc_lookahead=" + std::to_string(kH264Lookahead) + " ", std::string(" mbtree=1 ")})
    EXPECT_TRUE(used.contains(expected.c_str())) << expected << " not in: " << used.toStdString();
  EXPECT_LE(kH264Lookahead, 20);
}

// A shrink built from its parts, as the jobs build it: a source scaled into one picture encoder.
// The parts are held apart so that a test can let them go in any order.
struct PartsOfAShrink {
  std::shared_ptr<MediaCancel> cancel = std::make_shared<MediaCancel>();
  std::atomic<bool> cancelled{false};
  std::unique_ptr<MediaSource> source;
  std::unique_ptr<MediaOutput> output;
  MediaEncoder* picture = nullptr;
  PartsOfAShrink(const QString& clip, const QString& out, bool ahead,
                 const std::string& filters = "scale=160:90,fps=30") {
    cancel->flag = &cancelled;
    source = std::make_unique<MediaSource>(str(clip), cancel);
    output = std::make_unique<MediaOutput>(str(out), false, cancel);
    source->useVideo(source->videoStream(), 1);
    picture = &output->addH264(QSize(160, 90), 200000, AVRational{20, 600}, std::nullopt, 1);
    source->buildGraph("[v]" + filters + ",setsar=1,format=yuv420p[vout]", picture, nullptr);
    if (ahead) source->readAhead();
    output->begin();
  }
  ~PartsOfAShrink() { cancel->flag = nullptr; }
  // Steps to the end: the frames the encoder was given.
  std::int64_t finish() {
    while (source->step(*output)) {
    }
    output->finish();
    return picture->frames;
  }
};

// Reading, decoding and scaling run ahead of the encoder on a thread of their own: only a few
// frames ahead, every frame reaches the encoder as without the thread, and a cancel ends the wait
// of both sides.
TEST_F(MediaJobs, TheReadingThreadStaysAFewFramesAheadOfTheEncoder) {
  const QString clip = makeClip(folder.path(), "ahead.mp4", "320x180", 2.0, false);
  ASSERT_FALSE(clip.isEmpty());
  PartsOfAShrink direct(clip, path("inline.mp4"), false);
  const std::int64_t expected = direct.finish();
  EXPECT_GE(expected, 55);

  PartsOfAShrink ahead(clip, path("ahead-out.mp4"), true);
  ASSERT_TRUE(ahead.source->step(*ahead.output));
  // The reader fills the queue while the encoder waits, and goes no further.
  ASSERT_TRUE(waitUntil([&] { return ahead.source->framesAhead() == kMediaFramesAhead; }, 30000));
  EXPECT_EQ(ahead.finish(), expected);
  EXPECT_EQ(ahead.source->framesAhead(), 0U);
  EXPECT_EQ(ahead.source->mostFramesAhead(), kMediaFramesAhead);
  EXPECT_EQ(ahead.source->step(*ahead.output), std::nullopt);

  PartsOfAShrink cancelled(clip, path("cancelled.mp4"), true);
  ASSERT_TRUE(cancelled.source->step(*cancelled.output));
  ASSERT_TRUE(
      waitUntil([&] { return cancelled.source->framesAhead() == kMediaFramesAhead; }, 30000));
  cancelled.cancelled = true;
  // The reader waiting for room sees the cancel, and the encoding side hears of it at once.
  try {
    while (cancelled.source->step(*cancelled.output)) {
    }
    ADD_FAILURE() << "the cancelled shrink ran to its end";
  } catch (const CompositionError& error) {
    EXPECT_TRUE(error.cancelled()) << error.message();
  }
  EXPECT_LT(cancelled.picture->frames, expected);
  // A spent source says so again rather than restarting.
  EXPECT_THROW((void)cancelled.source->step(*cancelled.output), CompositionError);
  cancelled.output->discard();
}

// The output and its encoders may go while the reading thread is busy: it never touches them.
// Each round lets the output go at another point of the reader's work (decoding the first
// packets, or waiting for room with more frames in the graph behind the one it holds: the rate
// filter makes four pictures of each), then the source; a reader that used an encoder after
// that is caught by the address sanitizer.
TEST_F(MediaJobs, TheOutputMayGoWhileTheReadingThreadIsBusy) {
  const QString clip = makeClip(folder.path(), "busy.mp4", "64x36", 1.0, false, 30);
  ASSERT_FALSE(clip.isEmpty());
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    PartsOfAShrink shrink(clip, path("busy-out.mp4"), true, "scale=160:90,fps=120");
    ASSERT_TRUE(shrink.source->step(*shrink.output));
    if (round % 3 == 1) {
      ASSERT_TRUE(
          waitUntil([&] { return shrink.source->framesAhead() == kMediaFramesAhead; }, 30000));
    }
    shrink.output.reset();
    if (round % 3 == 2) shrink.cancelled = true;
    shrink.source.reset();
  }
}

TEST_F(MediaJobs, TranscodeWritesUprightH264AndStereoAac) {
  struct Case {
    const char* name;
    QString size;
    QStringList extra;
    int maxSide;
    int width, height;
  };
  const std::vector<Case> cases{
      {"landscape", "320x180", {}, 160, 160, 90},
      // Stored landscape, shown turned by a quarter: the pixels are turned, no rotation is left.
      {"portrait", "320x180", {"rotate=90"}, 160, 90, 160},
      {"upside down", "320x180", {"rotate=180"}, 160, 160, 90},
      {"odd", "161x121", {}, 2000, 160, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString source = makeClip(folder.path(), QString(c.name) + ".mp4", c.size, 1.0);
    ASSERT_FALSE(source.isEmpty());
    if (!c.extra.isEmpty()) source = turned(source, c.extra.front());
    const QString output = path(QString(c.name) + "-out.mp4");
    ASSERT_EQ(runJob([&] {
                return MediaWriterJob::transcode(str(source), str(output), 300000, 96000,
                                                 c.maxSide);
              }),
              std::nullopt);
    const auto probed = ffprobe(output);
    ASSERT_TRUE(probed);
    const auto video = probed->first("video");
    EXPECT_EQ(video.value("codec_name").toString(), "h264");
    EXPECT_EQ(video.value("profile").toString(), "High");
    EXPECT_EQ(video.value("width").toInt(), c.width);
    EXPECT_EQ(video.value("height").toInt(), c.height);
    EXPECT_EQ(video.value("color_primaries").toString(), "bt709");
    EXPECT_EQ(probedRotation(video), 0);
    const auto sound = probed->first("audio");
    EXPECT_EQ(sound.value("codec_name").toString(), "aac");
    EXPECT_EQ(sound.value("channels").toInt(), 2);
    EXPECT_EQ(sound.value("sample_rate").toString(), "48000");
    EXPECT_NEAR(probed->duration(), 1.0, 0.15);
    EXPECT_FALSE(QFile::exists(output + ".part"));
  }
}

TEST_F(MediaJobs, TranscodeKeepsSilenceSilentAndMixesEverySoundTrack) {
  const QString silent = makeClip(folder.path(), "silent.mp4", "160x90", 1.0, false);
  ASSERT_EQ(runJob([&] {
              return MediaWriterJob::transcode(str(silent), str(path("silent-out.mp4")), 200000,
                                               128000, 640);
            }),
            std::nullopt);
  const auto quiet = ffprobe(path("silent-out.mp4"));
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->count("video"), 1);
  EXPECT_EQ(quiet->count("audio"), 0);

  const QString two = makeWithFfmpeg(
      folder.path(), "two.mkv",
      {"-f",      "lavfi",     "-i",   "testsrc2=size=160x90:rate=25:duration=1",
       "-f",      "lavfi",     "-i",   "sine=frequency=440:sample_rate=44100:duration=1",
       "-f",      "lavfi",     "-i",   "sine=frequency=880:sample_rate=44100:duration=1",
       "-map",    "0",         "-map", "1",
       "-map",    "2",         "-c:v", "libx264",
       "-preset", "ultrafast", "-c:a", "flac"});
  ASSERT_EQ(runJob([&] {
              return MediaWriterJob::transcode(str(two), str(path("two-out.mp4")), 200000, 128000,
                                               640);
            }),
            std::nullopt);
  const auto mixed = ffprobe(path("two-out.mp4"));
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->count("audio"), 1);
  EXPECT_EQ(mixed->first("audio").value("channels").toInt(), 2);
  EXPECT_EQ(mixed->first("audio").value("sample_rate").toString(), "44100");
}

// Every bad input ends with a plain message and leaves no file: neither the output (also not
// the one that was there before) nor its temporary name.
TEST_F(MediaJobs, BadInputsFailCleanly) {
  const QString clip = makeClip(folder.path(), "clip.mp4", "160x90", 2.0);
  const QString tone = makeTone(folder.path(), "tone.wav", 1.0, 44100);
  ASSERT_FALSE(clip.isEmpty());
  QFile(path("empty.mp4")).open(QIODevice::WriteOnly);
  {
    QFile text(path("notes.mp4"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("These are words, not a video.\n");
  }
  {
    QFile whole(clip);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(path("cut.mp4"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 3));
    // Damaged in the middle: the index is there, the pictures are noise.
    QByteArray noisy = bytes;
    for (qsizetype i = noisy.size() / 4; i < noisy.size() * 3 / 4; ++i) noisy[i] = char(i * 31);
    QFile damaged(path("damaged.mp4"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(noisy);
  }
  {
    // Two frames of 16 x 16 stored uncompressed, their header then made to promise far more:
    // 65,535 pixels square, and 16,000 x 9,000 (beyond the engine's pixel budget).
    const QString small = makeWithFfmpeg(folder.path(), "small.mov",
                                         {"-f", "lavfi", "-i", "color=s=16x16:d=0.08:r=25", "-c:v",
                                          "rawvideo", "-pix_fmt", "rgb24"});
    QFile file(small);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto at = bytes.indexOf("raw ");  // the picture's entry: width and height 28 bytes on
    ASSERT_GT(at, 0);
    for (const auto& [name, width, height] :
         {std::tuple{"huge.mov", 65535, 65535}, std::tuple{"large.mov", 16000, 9000}}) {
      QByteArray promised = bytes;
      promised[at + 28] = char(width >> 8);
      promised[at + 29] = char(width & 0xFF);
      promised[at + 30] = char(height >> 8);
      promised[at + 31] = char(height & 0xFF);
      QFile out(path(name));
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(promised);
    }
  }
  {
    // A playlist offered as a video: it names the clip, which it must not pull in.
    QFile playlist(path("playlist.mp4"));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write(
        ("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:2.0,\n" + clip + "\n#EXT-X-ENDLIST\n")
            .toUtf8());
  }
  struct Case {
    const char* name;
    std::function<std::shared_ptr<MediaWriterJob>(const std::string& out)> build;
    std::vector<std::string> expected;  // any of these
    bool removesOlder = true;           // checks made before the output is touched keep it
  };
  const auto transcodeOf = [&](const QString& input) {
    return [input](const std::string& out) {
      return MediaWriterJob::transcode(str(input), out, 200000, 128000, 640);
    };
  };
  const auto soundOf = [&](const QString& input) {
    return [input](const std::string& out) {
      return MediaWriterJob::transcodeAudio(str(input), out, 128000);
    };
  };
  const std::string unreadable = "The file could not be read.";
  const std::vector<Case> cases{
      {"zero length", transcodeOf(path("empty.mp4")), {unreadable}},
      {"not media", transcodeOf(path("notes.mp4")), {unreadable}},
      {"missing", transcodeOf(path("nothing-here.mp4")), {unreadable}},
      {"truncated", transcodeOf(path("cut.mp4")), {unreadable}},
      {"sound only", transcodeOf(tone), {"This file has no video."}},
      {"65,535 pixels square",
       transcodeOf(path("huge.mov")),
       {"This video's picture is too large.", "This video has no picture.", unreadable}},
      {"too large", transcodeOf(path("large.mov")), {"This video's picture is too large."}},
      {"a playlist naming the clip", transcodeOf(path("playlist.mp4")), {unreadable}},
      {"no sound",
       soundOf(makeClip(folder.path(), "mute.mp4", "160x90", 1.0, false)),
       {"This file has no sound."}},
      {"sound of nothing", soundOf(path("empty.mp4")), {unreadable}},
      {"frames of no pictures",
       [](const std::string& out) {
         return MediaWriterJob::framesVideo({"a.png"}, {}, out, QSize(64, 64), 10);
       },
       {"The video has no pictures."},
       false},
  };
  // Nor does the reader behind "probe" and "frame" open the playlist.
  EXPECT_FALSE(FfmpegVideoFile::open(str(path("playlist.mp4"))));
  EXPECT_TRUE(FfmpegVideoFile::open(str(clip)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString output = path(QString("out-%1.mp4").arg(c.name).replace(' ', '-'));
    {
      QFile old(output);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("an older file");
    }
    const auto message = runJob([&] { return c.build(str(output)); });
    ASSERT_TRUE(message);
    EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), *message), c.expected.end())
        << *message;
    EXPECT_FALSE(QFile::exists(output + ".part"));
    EXPECT_EQ(QFile::exists(output), !c.removesOlder);
  }
  // Damage in the middle of a file: either the readable pictures are written, or the job fails;
  // it never crashes and never leaves a half-written file.
  const QString damagedOut = path("damaged-out.mp4");
  const auto damaged = runJob([&] { return transcodeOf(path("damaged.mp4"))(str(damagedOut)); });
  if (damaged)
    EXPECT_TRUE(nothingWritten(damagedOut)) << *damaged;
  else
    EXPECT_TRUE(ffprobe(damagedOut));
}

TEST_F(MediaJobs, SoundTranscodeWritesStereoM4a) {
  struct Case {
    const char* name;
    int sourceRate;
    int channels;
    const char* expectedRate;
  };
  for (const auto& c : std::vector<Case>{{"cd mono", 44100, 1, "44100"},
                                         {"studio", 48000, 2, "48000"},
                                         {"phone", 8000, 1, "48000"}}) {
    SCOPED_TRACE(c.name);
    const QString tone = makeTone(folder.path(), QString(c.name).replace(' ', '-') + ".wav", 1.0,
                                  c.sourceRate, c.channels);
    const QString output = path(QString(c.name).replace(' ', '-') + ".m4a");
    ASSERT_EQ(runJob([&] { return MediaWriterJob::transcodeAudio(str(tone), str(output), 16000); }),
              std::nullopt);
    const auto probed = ffprobe(output);
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->count("video"), 0);
    const auto sound = probed->first("audio");
    EXPECT_EQ(sound.value("codec_name").toString(), "aac");
    EXPECT_EQ(sound.value("channels").toInt(), 2);
    EXPECT_EQ(sound.value("sample_rate").toString(), c.expectedRate);
    EXPECT_TRUE(probed->format.value("format_name").toString().contains("m4a"));
    EXPECT_NEAR(probed->duration(), 1.0, 0.1);
  }
}

TEST_F(MediaJobs, PictureWithSoundBecomesAVideoAsLongAsTheSound) {
  const QString tone = makeTone(folder.path(), "voice.wav", 2.0, 44100);
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::yellow);
  const QString output = path("voice.mp4");
  ASSERT_EQ(runJob([&] {
              return MediaWriterJob::audioVideo(str(tone), str(output), picture, QSize(64, 48),
                                                128000, 5);
            }),
            std::nullopt);
  const auto probed = ffprobe(output);
  ASSERT_TRUE(probed);
  const auto video = probed->first("video");
  EXPECT_EQ(video.value("width").toInt(), 64);
  EXPECT_EQ(video.value("height").toInt(), 48);
  EXPECT_EQ(video.value("nb_frames").toString(), "10");
  EXPECT_EQ(probed->first("audio").value("codec_name").toString(), "aac");
  EXPECT_NEAR(probed->duration(), 2.0, 0.1);
  // The picture fills the frame, stretched.
  const auto file = FfmpegVideoFile::open(str(output));
  ASSERT_TRUE(file);
  const auto still = file->frameAt(1000, 64);
  ASSERT_TRUE(still);
  const QColor centre = still->pixelColor(32, 24);
  EXPECT_GT(centre.red(), 200);
  EXPECT_GT(centre.green(), 200);
  EXPECT_LT(centre.blue(), 80);

  EXPECT_EQ(runJob([&] {
              return MediaWriterJob::audioVideo(
                  str(makeClip(folder.path(), "mute.mp4", "64x48", 1.0, false)), str(output),
                  picture, QSize(64, 48), 128000, 5);
            }),
            "This file has no sound.");
  EXPECT_TRUE(nothingWritten(output));
}

// Files whose timing lies: an MP3 of two seconds whose header counts 4,294,967,295 frames (3.5
// years) makes a video as long as its sound; a ten-hour jump between two pictures is refused
// rather than filled with copies of the last one (by the frame rate, or under a caption).
TEST_F(MediaJobs, FilesWhoseTimingLiesMakeNoEndlessVideo) {
  const QString mp3 =
      makeWithFfmpeg(folder.path(), "two-seconds.mp3",
                     {"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "libmp3lame", "-b:a", "64k"});
  ASSERT_FALSE(mp3.isEmpty());
  {
    QFile file(mp3);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    auto at = bytes.indexOf("Info");
    if (at < 0) at = bytes.indexOf("Xing");
    ASSERT_GT(at, 0);
    ASSERT_TRUE(bytes[at + 7] & 1);  // the frame count is present
    bytes.replace(at + 8, 4, QByteArray(4, '\xFF'));
    file.seek(0);
    file.write(bytes);
  }
  QImage picture(32, 32, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  const QString voice = path("lying-voice.mp4");
  ASSERT_EQ(runJob([&] {
              return MediaWriterJob::audioVideo(str(mp3), str(voice), picture, QSize(64, 48), 64000,
                                                5);
            }),
            std::nullopt);
  const auto probed = ffprobe(voice);
  ASSERT_TRUE(probed);
  EXPECT_NEAR(probed->duration(), 2.0, 0.2);
  EXPECT_LE(probed->first("video").value("nb_frames").toString().toInt(), 11);

  const QString jump = makeWithFfmpeg(
      folder.path(), "jump.mkv",
      {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10:duration=2", "-vf",
       "setpts=PTS+if(gte(N\\,10)\\,36000/TB\\,0)", "-c:v", "libx264", "-preset", "ultrafast"});
  ASSERT_FALSE(jump.isEmpty());
  QImage caption(64, 16, QImage::Format_ARGB32);
  caption.fill(Qt::transparent);
  const std::string damaged = kMediaTimingDamaged;
  EXPECT_EQ(runJob([&] {
              return MediaWriterJob::transcode(str(jump), str(path("jump-out.mp4")), 200000, 64000,
                                               160);
            }),
            damaged);
  EXPECT_TRUE(nothingWritten(path("jump-out.mp4")));
  EXPECT_EQ(runJob([&] {
              return MediaWriterJob::compose(str(jump), str(path("jump-captioned.mp4")), caption,
                                             QSize(64, 64), QRect(0, 0, 64, 36), 0x102030);
            }),
            damaged);
  EXPECT_TRUE(nothingWritten(path("jump-captioned.mp4")));
}

// With two videos in one file, the probe (which sizes a caption's video rectangle) and the
// writers (which draw it) read the same one: the first, even when the second is larger and
// marked as the default.
TEST_F(MediaJobs, TheProbeAndTheWritersReadTheSameOfTwoVideos) {
  const QString two = makeWithFfmpeg(folder.path(), "two-videos.mkv",
                                     {"-f",
                                      "lavfi",
                                      "-i",
                                      "testsrc=size=64x48:rate=10:duration=1",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "testsrc=size=320x240:rate=10:duration=1",
                                      "-map",
                                      "0",
                                      "-map",
                                      "1",
                                      "-c:v",
                                      "libx264",
                                      "-preset",
                                      "ultrafast",
                                      "-disposition:v:0",
                                      "0",
                                      "-disposition:v:1",
                                      "default"});
  ASSERT_FALSE(two.isEmpty());
  const auto probed = FfmpegVideoFile::open(str(two));
  ASSERT_TRUE(probed);
  MediaSource source(str(two), std::make_shared<MediaCancel>());
  ASSERT_NE(source.videoStream(), nullptr);
  EXPECT_EQ(QSize(probed->storedWidth(), probed->storedHeight()), QSize(64, 48));
  EXPECT_EQ(QSize(source.videoStream()->codecpar->width, source.videoStream()->codecpar->height),
            QSize(64, 48));
}

TEST_F(MediaJobs, FramesVideoShowsEachPictureForItsCountWithASilentTrack) {
  QImage red(32, 32, QImage::Format_RGB32);
  red.fill(Qt::red);
  QImage blue(32, 32, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  ASSERT_TRUE(red.save(path("a.png")));
  ASSERT_TRUE(blue.save(path("b.png")));
  const QString output = path("frames.mp4");
  ASSERT_EQ(runJob([&] {
              return MediaWriterJob::framesVideo(
                  {str(path("a.png")), str(path("b.png")), str(path("a.png"))}, {2, 0, 3},
                  str(output), QSize(64, 64), 10);
            }),
            std::nullopt);
  const auto probed = ffprobe(output);
  ASSERT_TRUE(probed);
  EXPECT_EQ(probed->first("video").value("nb_frames").toString(), "5");
  const auto silence = probed->first("audio");
  EXPECT_EQ(silence.value("codec_name").toString(), "aac");
  EXPECT_EQ(silence.value("sample_rate").toString(), "48000");
  EXPECT_NEAR(probed->duration(), 0.5, 0.06);
  const auto file = FfmpegVideoFile::open(str(output));
  ASSERT_TRUE(file);
  const auto last = file->frameAt(450, 64);
  ASSERT_TRUE(last);
  EXPECT_GT(last->pixelColor(32, 32).red(), 200);  // b was skipped

  // A picture that is gone by the time the job reaches it fails the running job.
  const QString broken = path("broken.mp4");
  EXPECT_EQ(runJob([&] {
              return MediaWriterJob::framesVideo({str(path("a.png")), str(path("gone.png"))},
                                                 {3, 3}, str(broken), QSize(64, 64), 10);
            }),
            "A picture of the video could not be read.");
  EXPECT_TRUE(nothingWritten(broken));
}

TEST_F(MediaJobs, ComposePlacesTheVideoOverTheBackgroundUnderTheCaption) {
  // A white source, so that the three layers are told apart by colour.
  // Stored 160 x 90: white with a black right half. Its display matrix turns it a quarter
  // counter-clockwise, so the ffmpeg command shows the black half on top.
  const QString source = turned(
      makeWithFfmpeg(folder.path(), "white.mp4",
                     {"-f", "lavfi", "-i",
                      "color=c=white:size=160x90:rate=25:duration=1,drawbox=x=80:y=0:w=80:h=90:"
                      "c=black:t=fill",
                      "-f", "lavfi", "-i", "sine=duration=1", "-c:v", "libx264", "-preset",
                      "ultrafast", "-pix_fmt", "yuv420p"}),
      "rotate=90");
  // The caption band: opaque blue over the top 20 rows, transparent below. Odd height on purpose.
  QImage caption(100, 161, QImage::Format_ARGB32);
  caption.fill(Qt::transparent);
  {
    QPainter painter(&caption);
    painter.fillRect(0, 0, 100, 20, Qt::blue);
  }
  const QString output = path("captioned.mp4");
  // A turned source (upright 90 x 160) into the middle of a 100 x 160 frame.
  ASSERT_EQ(runJob([&] {
              return MediaWriterJob::compose(str(source), str(output), caption, QSize(100, 160),
                                             QRect(20, 40, 60, 106), 0xFF0000);
            }),
            std::nullopt);
  const auto probed = ffprobe(output);
  ASSERT_TRUE(probed);
  EXPECT_EQ(probed->first("video").value("width").toInt(), 100);
  EXPECT_EQ(probed->first("video").value("height").toInt(), 160);
  EXPECT_EQ(probedRotation(probed->first("video")), 0);
  EXPECT_EQ(probed->count("audio"), 1);
  const auto file = FfmpegVideoFile::open(str(output));
  ASSERT_TRUE(file);
  const auto frame = file->frameAt(500, 160);
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->size(), QSize(100, 160));
  const auto near = [](QColor colour, QColor expected) {
    return std::abs(colour.red() - expected.red()) < 40 &&
           std::abs(colour.green() - expected.green()) < 40 &&
           std::abs(colour.blue() - expected.blue()) < 40;
  };
  EXPECT_TRUE(near(frame->pixelColor(50, 8), Qt::blue)) << "caption";
  EXPECT_TRUE(near(frame->pixelColor(5, 100), Qt::red)) << "background";
  EXPECT_TRUE(near(frame->pixelColor(50, 70), Qt::black))
      << "video, upper half " << frame->pixelColor(50, 70).name().toStdString();
  EXPECT_TRUE(near(frame->pixelColor(50, 125), Qt::white))
      << "video, lower half " << frame->pixelColor(50, 125).name().toStdString();
  EXPECT_TRUE(near(frame->pixelColor(50, 30), Qt::red)) << "above the video";

  EXPECT_EQ(runJob([&] {
              return MediaWriterJob::compose(str(makeTone(folder.path(), "t.wav", 1, 44100)),
                                             str(path("none.mp4")), caption, QSize(100, 160),
                                             QRect(0, 0, 100, 160), 0);
            }),
            "This file has no video.");
  EXPECT_TRUE(nothingWritten(path("none.mp4")));
}

TEST_F(MediaJobs, ProgressRisesAndACancelRemovesThePartialFile) {
  const QString source = makeClip(folder.path(), "long.mp4", "320x240", 8.0);
  const QString output = path("long-out.mp4");
  const auto job = MediaWriterJob::transcode(str(source), str(output), 400000, 128000, 320);
  EXPECT_EQ(job->progress(), 0.0);
  std::promise<std::optional<CompositionError>> ended;
  job->start([&ended](std::optional<CompositionError> error) { ended.set_value(error); });
  ASSERT_TRUE(waitUntil([&] { return job->progress() > 0.05; }, 30000));
  EXPECT_LE(job->progress(), 1.0);
  EXPECT_TRUE(QFile::exists(output + ".part"));
  job->cancel();
  auto result = ended.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto error = result.get();
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->cancelled());
  EXPECT_TRUE(nothingWritten(output));
}

// A full disk, as a file size limit in a child process: the write fails, the job says so and
// the partial file is gone.
TEST_F(MediaJobs, AFullDiskFailsTheJobAndRemovesThePartialFile) {
  const QString child = qEnvironmentVariable("TOLVARA_FULL_DISK_CHILD");
  if (!child.isEmpty()) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const QString output = QDir(child).filePath("full.mp4");
    const auto message = runJob([&] {
      return MediaWriterJob::transcode(str(QDir(child).filePath("source.mp4")), str(output),
                                       2000000, 128000, 640);
    });
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "The new file could not be written.");
    EXPECT_TRUE(nothingWritten(output));
    return;
  }
  const QString source = makeClip(folder.path(), "source.mp4", "320x240", 3.0);
  ASSERT_FALSE(source.isEmpty());
  QProcess process;
  QProcessEnvironment environment = testing_support::childTestEnvironment();
  environment.insert("TOLVARA_FULL_DISK_CHILD", folder.path());
  process.setProcessEnvironment(environment);
  process.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=MediaJobs.AFullDiskFailsTheJobAndRemovesThePartialFile"});
  ASSERT_TRUE(process.waitForFinished(120000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString();
  EXPECT_TRUE(nothingWritten(path("full.mp4")));
}

}  // namespace
}  // namespace tolvara

// Stills of videos: which frame is chosen, how the FFmpeg reader decodes, scales and turns it,
// that broken files give no frame, and the thumbnail of a real video read through the engine
// module as the application installs it (screenshots).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QTemporaryDir>

#include <map>
#include <vector>

#include "media/ffmpeg_video_frames.h"
#include "media/media_engine.h"
#include "media/video_preview_frames.h"
#include "state/app_settings.h"
#include "state/renditions/video_frames.h"
#include "support/ffmpeg_files.h"
#include "support/wait_until.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/media_thumb.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

QImage filledFrame(const QColor& colour, int width = 64, int height = 36) {
  QImage frame(width, height, QImage::Format_ARGB32);
  frame.fill(colour);
  return frame;
}

// Top half black, bottom half white: as lively as a frame gets.
QImage contrastFrame() {
  QImage frame = filledFrame(Qt::black);
  for (int y = frame.height() / 2; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) frame.setPixel(x, y, qRgb(255, 255, 255));
  return frame;
}

TEST(VideoStills, LuminanceOfFrames) {
  const auto grey = frameLuminance(filledFrame(QColor(128, 128, 128)));
  ASSERT_TRUE(grey);
  EXPECT_NEAR(grey->mean, 128, 0.01);
  EXPECT_NEAR(grey->variance, 0, 0.01);
  const auto halves = frameLuminance(contrastFrame());
  ASSERT_TRUE(halves);
  EXPECT_NEAR(halves->mean, 127.5, 0.5);
  EXPECT_NEAR(halves->variance, 127.5 * 127.5, 50);
  EXPECT_FALSE(frameLuminance(QImage()));
}

TEST(VideoStills, ChoosesALivelyFrameAtRandomPointsInsideTheVideo) {
  struct Case {
    const char* name;
    std::int64_t durationMs;
    std::vector<std::optional<QImage>> frames;  // answers to successive asks
    std::size_t expectedAsks;
    std::optional<QColor> expected;  // colour of the chosen frame's first pixel
  };
  const QImage black = filledFrame(Qt::black);
  const QImage darkGrey = filledFrame(QColor(10, 10, 10));
  QImage dimStripes = filledFrame(QColor(4, 4, 4));
  for (int x = 0; x < dimStripes.width(); x += 2) dimStripes.setPixel(x, 0, qRgb(60, 0, 0));
  const std::vector<Case> cases = {
      {"lively at once", 10'000, {contrastFrame()}, 1, QColor(Qt::black)},
      {"dark, then lively", 10'000, {black, contrastFrame()}, 2, QColor(Qt::black)},
      {"never lively: the liveliest",
       10'000,
       {black, dimStripes, darkGrey, black},
       4,
       QColor(60, 0, 0)},
      {"never lively, all flat: the first",
       10'000,
       {darkGrey, black, black, black},
       4,
       QColor(10, 10, 10)},
      {"unreadable, then a frame",
       10'000,
       {std::nullopt, QImage(), black, black},
       4,
       QColor(Qt::black)},
      {"nothing readable",
       10'000,
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       4,
       std::nullopt},
      {"unknown length: the first frame, dark or not",
       0,
       {darkGrey, contrastFrame()},
       1,
       QColor(10, 10, 10)},
      {"unknown length, first ask fails", 0, {std::nullopt, black}, 2, QColor(Qt::black)},
  };
  for (const auto& c : cases) {
    std::vector<std::int64_t> asked;
    const auto still = pickVideoStill(
        c.durationMs,
        [&](std::int64_t at) -> std::optional<QImage> {
          asked.push_back(at);
          return asked.size() <= c.frames.size() ? c.frames[asked.size() - 1] : std::nullopt;
        },
        [n = 0]() mutable {
          return std::vector<double>{0.0, 0.5, 0.999, 0.25}[n++ % 4];
        });
    EXPECT_EQ(asked.size(), c.expectedAsks) << c.name;
    ASSERT_EQ(still.has_value(), c.expected.has_value()) << c.name;
    if (still) {
      EXPECT_EQ(still->pixelColor(0, 0), *c.expected) << c.name;
    }
    for (std::size_t i = 0; i < asked.size(); ++i) {
      if (c.durationMs <= 0) {
        EXPECT_EQ(asked[i], 0) << c.name;
      } else {
        // Between a tenth and nine tenths of the length.
        EXPECT_GE(asked[i], c.durationMs / 10) << c.name;
        EXPECT_LE(asked[i], c.durationMs * 9 / 10) << c.name;
      }
    }
  }
}

// Test videos made by the real ffmpeg command.
class FfmpegVideoStills : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::ffmpegInstalled())
      GTEST_SKIP() << "the ffmpeg command is not installed: no test videos can be made";
    ASSERT_TRUE(dir_.isValid());
  }

  // Runs ffmpeg with the arguments and answers the output file's path (empty on failure).
  QString ffmpeg(const QString& name, const QStringList& arguments) {
    return testing_support::makeWithFfmpeg(dir_.path(), name, arguments);
  }

  // A one-second video drawn by a lavfi source graph.
  QString video(const QString& name, const QString& graph) {
    return ffmpeg(
        name, {"-f", "lavfi", "-i", graph, "-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p"});
  }

  QString writeBytes(const QString& name, const QByteArray& bytes) {
    QFile file(dir_.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }

  QTemporaryDir dir_;
};

bool nearColour(const QColor& a, const QColor& b, int tolerance = 40) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST_F(FfmpegVideoStills, DecodesAStillOfTheVideosSizeCappedAtTheLongestSide) {
  struct Case {
    QString graph;
    QSize expected;
  };
  const std::vector<Case> cases = {
      {"color=c=red:s=320x240:d=1:r=10", {320, 240}},
      {"color=c=red:s=1280x720:d=1:r=10", {640, 360}},
      {"color=c=red:s=360x1280:d=1:r=10", {180, 640}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const QString path = video(QString("red-%1.mp4").arg(n++), c.graph);
    ASSERT_FALSE(path.isEmpty());
    const auto file = FfmpegVideoFile::open(path.toStdString());
    ASSERT_TRUE(file) << c.graph.toStdString();
    EXPECT_NEAR(static_cast<double>(file->durationMs()), 1000, 150);
    EXPECT_EQ(file->rotation(), 0);
    const auto still = readEngineVideoStill(path.toStdString());
    ASSERT_TRUE(still) << c.graph.toStdString();
    EXPECT_EQ(still->size(), c.expected) << c.graph.toStdString();
    const QColor middle = still->pixelColor(still->width() / 2, still->height() / 2);
    EXPECT_TRUE(nearColour(middle, Qt::red)) << middle.name().toStdString();
    EXPECT_EQ(middle.alpha(), 255);
  }
}

TEST_F(FfmpegVideoStills, FramesAtPositionsIncludingPastTheEnd) {
  // Black for the first half second, then white.
  const QString path = video(
      "switch.mp4", "color=c=black:s=160x120:d=1:r=10,drawbox=c=white:t=fill:enable='gte(t,0.5)'");
  ASSERT_FALSE(path.isEmpty());
  const auto file = FfmpegVideoFile::open(path.toStdString());
  ASSERT_TRUE(file);
  const std::vector<std::pair<std::int64_t, QColor>> cases = {
      {0, Qt::black},      {200, Qt::black}, {800, Qt::white}, {300, Qt::black},  // seeking back
      {60'000, Qt::white},                                                        // past the end
      {-50, Qt::black},
  };
  for (const auto& [at, colour] : cases) {
    const auto frame = file->frameAt(at, 640);
    ASSERT_TRUE(frame) << at;
    EXPECT_TRUE(nearColour(frame->pixelColor(80, 60), colour)) << at;
  }
}

TEST_F(FfmpegVideoStills, TurnsRotatedVideosUprightAsFfmpegShowsThem) {
  // Left half red, right half blue, stored with a quarter turn in its display matrix.
  const QString plain = video(
      "halves.mp4", "color=c=red:s=320x240:d=1:r=10,drawbox=x=160:y=0:w=160:h=240:c=blue:t=fill");
  ASSERT_FALSE(plain.isEmpty());
  const QString turned =
      ffmpeg("turned.mp4", {"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
  ASSERT_FALSE(turned.isEmpty());
  // The reference: the frame as the ffmpeg command itself shows it.
  const QString reference = ffmpeg("reference.png", {"-i", turned, "-frames:v", "1"});
  const QImage expected(reference);
  ASSERT_FALSE(expected.isNull());
  ASSERT_EQ(expected.size(), QSize(240, 320));

  const auto file = FfmpegVideoFile::open(turned.toStdString());
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->rotation() == 90 || file->rotation() == 270) << file->rotation();
  const auto still = file->frameAt(0, 640);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->size(), QSize(240, 320));
  for (const QPoint at : {QPoint(120, 20), QPoint(120, 300)}) {
    EXPECT_TRUE(nearColour(still->pixelColor(at), expected.pixelColor(at)))
        << at.y() << ": " << still->pixelColor(at).name().toStdString() << " vs "
        << expected.pixelColor(at).name().toStdString();
  }
}

TEST_F(FfmpegVideoStills, BrokenAndForeignFilesGiveNoFrame) {
  const QString good = video("good.mp4", "testsrc=s=320x240:d=2:r=10");
  ASSERT_FALSE(good.isEmpty());
  QFile source(good);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray bytes = source.readAll();
  QByteArray garbage(64 * 1024, '\0');
  for (int i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
  QByteArray scrambled = bytes;  // the container intact, the pictures overwritten
  for (int i = 64; i < scrambled.size() - 2048; ++i) scrambled[i] = static_cast<char>(i * 31);
  const QString sound = ffmpeg("tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"});

  const std::vector<std::pair<const char*, QString>> none = {
      {"truncated", writeBytes("truncated.mp4", bytes.left(bytes.size() / 2))},
      {"garbage", writeBytes("garbage.mp4", garbage)},
      {"empty", writeBytes("empty.mp4", {})},
      {"header only", writeBytes("header.mp4", bytes.left(32))},
      {"missing", dir_.filePath("nothing-here.mp4")},
      {"sound only", sound},
      {"network address", "http://127.0.0.1:9/clip.mp4"},
      {"empty path", QString()},
  };
  for (const auto& [name, path] : none) {
    EXPECT_FALSE(FfmpegVideoFile::open(path.toStdString())) << name;
    EXPECT_FALSE(readEngineVideoStill(path.toStdString())) << name;
  }
  // Damaged pictures inside a readable container: a frame or none, never a crash.
  const auto damaged = readEngineVideoStill(writeBytes("scrambled.mp4", scrambled).toStdString());
  if (damaged) {
    EXPECT_FALSE(damaged->isNull());
  }
}

// The reader as the application installs it: a video's thumbnail shows its still.
TEST_F(FfmpegVideoStills, VideoThumbnailsShowTheStill) {
  const QString pattern = video("pattern.mp4", "testsrc=s=640x360:d=2:r=10");
  const QString red = video("red.mp4", "color=c=red:s=320x240:d=1:r=10");
  ASSERT_FALSE(pattern.isEmpty());
  ASSERT_FALSE(red.isEmpty());
  installVideoFrameReader(readEngineVideoStill);
  MediaThumb::clearPictureCache();
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  const auto videoOf = [](const std::string& id, const QString& path) {
    MediaAttachment m;
    m.id = id;
    m.mimeType = "video/mp4";
    m.path = path.toStdString();
    m.sizeBytes = QFile(path).size();
    return m;
  };
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    QWidget row;
    row.setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(&row);
    layout->setSpacing(12);
    auto* patternThumb = new MediaThumb(videoOf("v1", pattern), 120);
    auto* redThumb = new MediaThumb(videoOf("v2", red), 72);
    layout->addWidget(patternThumb, 0, Qt::AlignTop);
    layout->addWidget(redThumb, 0, Qt::AlignTop);
    row.resize(row.sizeHint());
    row.show();
    ASSERT_TRUE(waitUntil([&] { return patternThumb->hasPicture() && redThumb->hasPicture(); }));
    const QImage shot = redThumb->grab().toImage();
    // Away from the play badge and the size pill, the still shows through the scrim.
    const QColor corner = shot.pixelColor(shot.width() / 6, shot.height() / 6);
    EXPECT_GT(corner.red(), corner.green() + 60) << corner.name().toStdString();
    const QString name =
        QString("%1/media-thumbs-video-%2.png").arg(folder, dark ? "dark" : "light");
    EXPECT_TRUE(row.grab().save(name)) << name.toStdString();
  }
  installVideoFrameReader({});
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara

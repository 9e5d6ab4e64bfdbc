// Media thumbnails: sound lengths and tile texts, pictures decoded on a worker at the size the
// screen needs, video stills from the installed reader, the lossless mark, and screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include "media/audio_duration_text.h"
#include "media/video_preview_frames.h"
#include "state/app_settings.h"
#include "support/wait_until.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/media_thumb.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

MediaAttachment mediaOf(const std::string& id, const std::string& mime, const QString& path,
                        std::int64_t size) {
  MediaAttachment m;
  m.id = id;
  m.mimeType = mime;
  m.path = path.toStdString();
  m.sizeBytes = size;
  return m;
}

QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size, const QColor& from,
                     const QColor& to) {
  QImage picture(size, QImage::Format_RGB32);
  QPainter painter(&picture);
  QLinearGradient fill(0, 0, size.width(), size.height());
  fill.setColorAt(0, from);
  fill.setColorAt(1, to);
  painter.fillRect(picture.rect(), fill);
  painter.end();
  const QString path = dir.filePath(name);
  picture.save(path);
  return path;
}

TEST(MediaThumb, SoundLengths) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {3'599'499, "59:59"},   {3'599'500, "1:00:00"}, {999, "0:01"},   {499, "0:00"},
      {3'723'000, "1:02:03"}, {187'000, "3:07"},      {5'000, "0:05"}, {-2'000, "0:00"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(formatAudioDuration(ms), text) << ms;
}

TEST(MediaThumb, SoundTileTexts) {
  MediaAttachment mp3 = mediaOf("s1", "audio/mpeg", "/media/0193.mp3", 4'404'019);
  mp3.durationMs = 187'000;
  mp3.fileName = "demo take.mp3";
  EXPECT_EQ(audioTileTitle(mp3), "demo take.mp3");
  EXPECT_EQ(audioTileDetails(mp3), "MP3 · 3:07 · 4.2 MB");
  mp3.audioTags = AudioTags{};
  mp3.audioTags->title = "Night Drive";
  EXPECT_EQ(audioTileTitle(mp3), "Night Drive");

  MediaAttachment flac = mediaOf("s2", "audio/flac", "/media/0194.flac", 900);
  EXPECT_EQ(audioTileTitle(flac), "0194.flac");  // no title and no name as added
  EXPECT_EQ(audioTileDetails(flac), "FLAC · 900 B");
  EXPECT_EQ(losslessTooltip(flac), "Lossless: FLAC, sample for sample");

  MediaThumb lossless(flac, 56);
  EXPECT_TRUE(lossless.isSoundTile());
  auto* badge = lossless.findChild<QWidget*>("media-lossless-badge");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->toolTip(), "Lossless: FLAC, sample for sample");
  MediaThumb lossy(mp3, 56);
  EXPECT_EQ(lossy.findChild<QWidget*>("media-lossless-badge"), nullptr);
}

TEST(MediaThumb, PhotosDecodeOnAWorkerAtTheNeededSize) {
  MediaThumb::clearPictureCache();
  QTemporaryDir dir;
  const QString path = writePicture(dir, "wide.png", {900, 300}, "#7D00FF", "#FFB02E");
  const auto photo = mediaOf("p1", "image/png", path, 123'456);
  const double ratio = std::max(1.0, qApp->devicePixelRatio());

  MediaThumb thumb(photo, 60);
  EXPECT_FALSE(thumb.hasPicture());  // the constructor does not decode
  EXPECT_EQ(thumb.sizeLabel(), "121 KB");
  ASSERT_TRUE(waitUntil([&] { return thumb.hasPicture(); }));
  // The shorter side covers the thumbnail at the device's pixel ratio; the aspect is kept.
  EXPECT_EQ(thumb.pictureSize(), QSize(qRound(180 * ratio), qRound(60 * ratio)));

  MediaThumb again(photo, 60);  // lists rebuild: the decoded picture is reused at once
  EXPECT_TRUE(again.hasPicture());

  // A picture smaller than the thumbnail is never enlarged.
  const QString small = writePicture(dir, "small.png", {20, 10}, Qt::red, Qt::blue);
  MediaThumb tiny(mediaOf("p2", "image/png", small, 200), 60);
  ASSERT_TRUE(waitUntil([&] { return tiny.hasPicture(); }));
  EXPECT_EQ(tiny.pictureSize(), QSize(20, 10));
}

TEST(MediaThumb, MissingFilesAndVideosWithoutAReaderShowThePlaceholder) {
  MediaThumb::clearPictureCache();
  installVideoFrameReader({});
  MediaThumb missing(mediaOf("p3", "image/jpeg", "/nonexistent/gone.jpg", 10), 48);
  bool settled = false;
  QObject::connect(&missing, &MediaThumb::pictureSettled, [&] { settled = true; });
  ASSERT_TRUE(waitUntil([&] { return settled; }));
  EXPECT_FALSE(missing.hasPicture());
  EXPECT_FALSE(missing.grab().isNull());  // paints the neutral tile

  MediaThumb video(mediaOf("v1", "video/mp4", "/media/clip.mp4", 10), 48);
  settled = false;
  QObject::connect(&video, &MediaThumb::pictureSettled, [&] { settled = true; });
  ASSERT_TRUE(waitUntil([&] { return settled; }));
  EXPECT_FALSE(video.hasPicture());
}

TEST(MediaThumb, VideoStillsComeFromTheReaderOffTheUiThread) {
  MediaThumb::clearPictureCache();
  std::atomic<bool> onUiThread{true};
  std::string asked;
  installVideoFrameReader([&](const std::string& path) -> std::optional<QImage> {
    onUiThread = QThread::currentThread() == qApp->thread();
    asked = path;
    QImage frame(640, 360, QImage::Format_RGB32);
    frame.fill(QColor("#1677FF"));
    return frame;
  });
  MediaThumb video(mediaOf("v2", "video/mp4", "/media/clip2.mp4", 5'000'000), 72);
  ASSERT_TRUE(waitUntil([&] { return video.hasPicture(); }));
  EXPECT_FALSE(onUiThread);
  EXPECT_EQ(asked, "/media/clip2.mp4");
  EXPECT_EQ(video.pictureSize().height(), qRound(72 * std::max(1.0, qApp->devicePixelRatio())));

  // A reader that throws or answers an empty picture gives no still.
  installVideoFrameReader(
      [](const std::string&) -> std::optional<QImage> { throw std::runtime_error("engine gone"); });
  EXPECT_FALSE(readVideoPreviewFrame("/media/a.mp4").has_value());
  installVideoFrameReader([](const std::string&) { return std::optional<QImage>(QImage()); });
  EXPECT_FALSE(readVideoPreviewFrame("/media/a.mp4").has_value());
  installVideoFrameReader({});
}

// Every kind of thumbnail in a row, light and dark, for a person to look at.
TEST(MediaThumb, Screenshots) {
  MediaThumb::clearPictureCache();
  QTemporaryDir dir;
  const QString photo = writePicture(dir, "photo.png", {800, 600}, "#7D00FF", "#FFB02E");
  const QString tall = writePicture(dir, "tall.png", {300, 900}, "#0F9F6E", "#1677FF");
  installVideoFrameReader([](const std::string&) -> std::optional<QImage> {
    QImage frame(640, 360, QImage::Format_RGB32);
    QPainter painter(&frame);
    QLinearGradient fill(0, 0, 640, 360);
    fill.setColorAt(0, QColor("#F2542D"));
    fill.setColorAt(1, QColor("#16062F"));
    painter.fillRect(frame.rect(), fill);
    return frame;
  });
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    QWidget row;
    row.setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(&row);
    layout->setSpacing(12);
    std::vector<MediaThumb*> thumbs;
    const auto add = [&](MediaThumb* t) {
      thumbs.push_back(t);
      layout->addWidget(t, 0, Qt::AlignTop);
    };
    add(new MediaThumb(mediaOf("a", "image/png", photo, 2'400'000), 96));
    add(new MediaThumb(mediaOf("b", "image/gif", tall, 812'000), 96));
    add(new MediaThumb(mediaOf("c", "video/mp4", "/media/v.mp4", 48'000'000), 96));
    add(new MediaThumb(mediaOf("d", "image/jpeg", "/nonexistent.jpg", 1'200), 96));
    auto* more = new MediaThumb(mediaOf("e", "image/png", photo, 2'400'000), 56);
    more->setMoreCount(3);
    add(more);
    MediaAttachment flac = mediaOf("f", "audio/flac", "/media/t.flac", 31'000'000);
    flac.durationMs = 245'000;
    flac.audioTags = AudioTags{};
    flac.audioTags->title = "Night Drive (Extended Mix) — live at the harbour";
    add(new MediaThumb(flac, 64));
    MediaAttachment mp3 = mediaOf("g", "audio/mpeg", "/media/t.mp3", 4'400'000);
    mp3.durationMs = 187'000;
    mp3.fileName = "demo take.mp3";
    add(new MediaThumb(mp3, 64));
    row.resize(row.sizeHint());
    row.show();
    ASSERT_TRUE(waitUntil([&] {
      return thumbs[0]->hasPicture() && thumbs[1]->hasPicture() && thumbs[2]->hasPicture() &&
             thumbs[4]->hasPicture();
    }));
    const QString name = QString("%1/media-thumbs-%2.png").arg(folder, dark ? "dark" : "light");
    EXPECT_TRUE(row.grab().save(name)) << name.toStdString();
  }
  installVideoFrameReader({});
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara

// Attaching files as a person does, through the composer's add button: a large file is copied on
// a worker while the window goes on working, its progress shows under the editor, the copy is
// the file byte for byte, a cancelled copy leaves nothing, and a sound file comes in with its
// tags and length.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "compose/compose_fixture.h"
#include "platform/media_library.h"
#include "platform/platform_channel.h"
#include "state/composer/media_imports.h"
#include "support/ffmpeg_files.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/media_import_progress.h"
#include "ui/compose/post_text_edit.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

const QByteArray kMp4Header(
    "\0\0\0\x18"
    "ftypisom\0\0\x02\0isomiso2",
    24);

QByteArray sha256(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&file);  // reads in blocks
  return hash.result();
}

QStringList mediaFolderEntries(ComposeFixture& f) {
  return QDir(QString::fromStdString(f.services->media()->storage()->mediaFolder().string()))
      .entryList(QDir::Files | QDir::NoDotAndDotDot);
}

ComposeScreenHooks picking(const QStringList& files) {
  ComposeScreenHooks hooks;
  hooks.pickMedia = [files](QWidget*) { return std::optional<QStringList>(files); };
  return hooks;
}

void clickAddMedia(ComposeFixture& f) {
  auto* add = f.find<QAbstractButton>("editor-add-media");
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(add, Qt::LeftButton);
}

TEST(MediaImport, ALargeFileAttachesWhileTheWindowKeepsWorking) {
  QTemporaryDir files;
  const QString path = files.filePath("long-take.mp4");
  const qint64 size = 40LL * 1024 * 1024 + 17;
  {
    // Mostly a hole: the test disk holds little, the copy still reads and writes every byte.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kMp4Header);
    file.seek(size / 3);
    file.write(QByteArray(4096, '\x5a'));
    file.seek(size - 4);
    file.write("tail");
  }
  ComposeFixture f(picking({path}));
  MediaImports* imports = f.services->composer()->mediaImports();
  auto* strip = f.find<MediaImportProgress>("media-import-progress");
  ASSERT_NE(strip, nullptr);
  EXPECT_FALSE(strip->isVisible());

  int ticksWhileCopying = 0;
  QTimer ticker;
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (imports->busy()) ++ticksWhileCopying;
  });
  ticker.start();
  struct Seen {
    bool shown;
    int value;
    QString text;
  };
  std::vector<Seen> seen;
  QObject::connect(imports, &MediaImports::changed, [&] {
    seen.push_back({strip->isVisible(), strip->bar()->value(), strip->label()->text()});
  });

  const QStringList before = mediaFolderEntries(f);
  clickAddMedia(f);
  EXPECT_TRUE(f.composer().state().media.empty()) << "the click waited for the copy";
  EXPECT_TRUE(imports->busy());
  ASSERT_TRUE(waitUntil([&] { return f.composer().state().media.size() == 1; }, 60000));
  ticker.stop();

  EXPECT_GT(ticksWhileCopying, 0) << "no timer fired while the file was copied";
  const bool midway = std::any_of(seen.begin(), seen.end(), [](const Seen& s) {
    return s.shown && s.value > 0 && s.value < 1000 &&
           s.text.startsWith(QStringLiteral("Copying long-take.mp4… ")) &&
           s.text.endsWith(QStringLiteral(" of 40.0 MB"));
  });
  EXPECT_TRUE(midway) << "no progress was shown on the way";
  EXPECT_FALSE(strip->isVisible());

  const MediaAttachment attached = f.composer().state().media.front();
  EXPECT_EQ(attached.mimeType, "video/mp4");
  EXPECT_EQ(attached.sizeBytes, size);
  EXPECT_EQ(QFileInfo(QString::fromStdString(attached.path)).size(), size);
  EXPECT_EQ(sha256(QString::fromStdString(attached.path)), sha256(path));
  EXPECT_EQ(mediaFolderEntries(f),
            QStringList(before) << QString::fromStdString(attached.id) + QStringLiteral(".mp4"))
      << "only the copy is new";
}

// The writing end of a pipe the test feeds; closed at the latest after a while, so a copy that
// waits for the pipe's end on the UI thread cannot hold the test forever.
class PipeWriter {
 public:
  explicit PipeWriter(const QString& path)
      : fd_(::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK)), watchdog_([this] {
          std::unique_lock lock(mutex_);
          if (!closed_.wait_for(lock, std::chrono::seconds(20), [this] { return fd_ < 0; }))
            closeLocked();
        }) {}
  ~PipeWriter() {
    close();
    watchdog_.join();
  }
  bool write(const QByteArray& bytes) {
    std::lock_guard lock(mutex_);
    return fd_ >= 0 && ::write(fd_, bytes.constData(), static_cast<size_t>(bytes.size())) ==
                           static_cast<ssize_t>(bytes.size());
  }
  void close() {
    std::lock_guard lock(mutex_);
    closeLocked();
    closed_.notify_all();
  }

 private:
  void closeLocked() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::mutex mutex_;
  std::condition_variable closed_;
  int fd_;
  std::thread watchdog_;
};

TEST(MediaImport, CancellingACopyAttachesNothingAndLeavesNoFile) {
  QTemporaryDir files;
  // A pipe stands for a slow source: the copy cannot end before the test closes it.
  const QString path = files.filePath("live.mp4");
  ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
  PipeWriter pipe(path);
  ASSERT_TRUE(pipe.write(kMp4Header + QByteArray(4096, '\x11')));
  ComposeFixture f(picking({path}));
  MediaImports* imports = f.services->composer()->mediaImports();
  auto* strip = f.find<MediaImportProgress>("media-import-progress");
  ASSERT_NE(strip, nullptr);
  const QStringList before = mediaFolderEntries(f);

  int ticks = 0;
  QTimer ticker;
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start();
  clickAddMedia(f);
  // Its length unknown, the copy shows at once how much came in.
  ASSERT_TRUE(waitUntil([&] { return strip->isVisible() && imports->progress().copied > 0; }))
      << strip->label()->text().toStdString();
  EXPECT_EQ(strip->label()->text(), QStringLiteral("Copying live.mp4… 4 KB"));
  const int ticksThen = ticks;
  ASSERT_TRUE(waitUntil([&] { return ticks >= ticksThen + 3; }));
  EXPECT_TRUE(imports->busy()) << "the window kept working while the copy waited";

  QTest::mouseClick(strip->cancelButton(), Qt::LeftButton);
  pipe.close();
  ASSERT_TRUE(waitUntil([&] { return !imports->busy(); }));
  f.settle();
  EXPECT_TRUE(f.composer().state().media.empty());
  EXPECT_FALSE(strip->isVisible());
  EXPECT_FALSE(f.toasts->showing()) << f.toasts->message().toStdString();
  EXPECT_EQ(mediaFolderEntries(f), before) << "no partial file stays";
}

TEST(MediaImport, ASoundFileComesInWithItsTagsAndLength) {
  if (!testing_support::ffmpegInstalled())
    GTEST_SKIP() << "the ffmpeg command is not installed: no test sound can be made";
  QTemporaryDir files;
  const QString path = testing_support::makeWithFfmpeg(
      files.path(), "night-ferry.mp3",
      {"-f", "lavfi", "-i", "sine=frequency=330:duration=3", "-c:a", "libmp3lame", "-id3v2_version",
       "3", "-metadata", "title=Night Ferry", "-metadata", "artist=Harbour Band"});
  ASSERT_FALSE(path.isEmpty());

  ComposeFixture f(picking({path}));
  clickAddMedia(f);
  ASSERT_TRUE(waitUntil([&] { return f.composer().state().media.size() == 1; }));
  const MediaAttachment sound = f.composer().state().media.front();
  EXPECT_EQ(sound.mimeType, "audio/mpeg");
  EXPECT_EQ(sound.audioCodec, std::optional<std::string>("mp3"));
  ASSERT_TRUE(sound.durationMs.has_value());
  EXPECT_NEAR(static_cast<double>(*sound.durationMs), 3000.0, 100.0);
  ASSERT_TRUE(sound.audioTags.has_value());
  EXPECT_EQ(sound.audioTags->title, std::optional<std::string>("Night Ferry"));
  EXPECT_EQ(sound.audioTags->artist, std::optional<std::string>("Harbour Band"));
}

// A picture on the clipboard pasted into the text: written on a worker and attached after, as
// attached files are, never typed into the field.
TEST(MediaImport, APastedPictureIsWrittenOnAWorker) {
  QImage picture(640, 480, QImage::Format_RGB32);
  picture.fill(QColor(40, 120, 200));
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
  }
  PlatformChannels::instance().install(
      PlatformChannels::kClipboard, [png](const QString& method, const QVariant&) {
        if (method != QLatin1String("readImage")) return ChannelReply::notImplemented();
        return ChannelReply::of(QVariantMap{{QStringLiteral("png"), png}});
      });
  struct Uninstall {
    ~Uninstall() { PlatformChannels::instance().remove(PlatformChannels::kClipboard); }
  } uninstall;

  ComposeFixture f;
  MediaImports* imports = f.services->composer()->mediaImports();
  const QStringList before = mediaFolderEntries(f);
  auto* field = f.screen->editor()->textEdit();
  field->setFocus();
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(f.composer().state().media.empty()) << "the paste waited for the write";
  EXPECT_TRUE(imports->busy());
  ASSERT_TRUE(waitUntil([&] { return f.composer().state().media.size() == 1; }));
  const MediaAttachment pasted = f.composer().state().media.front();
  EXPECT_EQ(pasted.mimeType, "image/png");
  EXPECT_EQ(pasted.width, std::optional<std::int64_t>(640));
  EXPECT_TRUE(pasted.fileName.value_or("").starts_with("Pasted image "))
      << pasted.fileName.value_or("");
  EXPECT_EQ(mediaFolderEntries(f).size(), before.size() + 1);
  EXPECT_TRUE(field->toPlainText().isEmpty()) << "the picture was typed as text";
}

}  // namespace
}  // namespace tolvara

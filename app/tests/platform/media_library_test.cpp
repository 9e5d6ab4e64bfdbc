#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <fstream>

#include "platform/app_storage.h"
#include "platform/media_library.h"

namespace tolvara {
namespace {

namespace fs = std::filesystem;

std::string jpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes.toStdString();
}

class MediaLibraryTest : public testing::Test {
 protected:
  QTemporaryDir dir;
  fs::path root() const { return fs::path(dir.path().toStdString()); }
  std::shared_ptr<AppStorage> storage = openAppStorage(root());
  MediaLibrary library{storage, AudioProbe{}, Logger("media")};
};

TEST_F(MediaLibraryTest, PictureKeepsItsLowerCasedExtensionTypeAndSize) {
  const std::string bytes = jpeg(40, 30);
  const MediaAttachment a = library.importBytes(bytes, "photo.JPG");
  EXPECT_EQ(a.mimeType, "image/jpeg");
  EXPECT_EQ(fs::path(a.path).extension(), ".jpg");
  EXPECT_EQ(fs::path(a.path).parent_path(), root() / "media");
  EXPECT_EQ(fs::path(a.path).stem().string(), a.id);
  EXPECT_EQ(a.id.size(), 36u);
  EXPECT_EQ(a.width, 40);
  EXPECT_EQ(a.height, 30);
  EXPECT_EQ(a.sizeBytes, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(a.fileName, "photo.JPG");
  EXPECT_EQ(library.read(a), bytes);
}

TEST_F(MediaLibraryTest, NameWithoutExtensionTakesTheTypesExtension) {
  const MediaAttachment a = library.importBytes(jpeg(4, 4), "pasted");
  EXPECT_EQ(fs::path(a.path).extension(), ".jpg");
}

TEST_F(MediaLibraryTest, UnsupportedBytesFailBeforeAnythingIsWritten) {
  try {
    (void)library.importBytes("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", "paper.pdf");
    FAIL() << "a PDF was imported";
  } catch (const UnsupportedMediaException& e) {
    EXPECT_EQ(e.fileName(), "paper.pdf");
    EXPECT_EQ(e.mimeType(), std::optional<std::string>("application/pdf"));
  }
  try {
    (void)library.importBytes(std::string("\x01\x02\x03\x04", 4), "blob");
    FAIL() << "unknown bytes were imported";
  } catch (const UnsupportedMediaException& e) {
    EXPECT_EQ(e.mimeType(), std::nullopt);
    EXPECT_EQ(std::string(e.what()), "blob is not an image, video or sound file (unknown type)");
  }
  EXPECT_TRUE(fs::is_empty(root() / "media"));
}

TEST_F(MediaLibraryTest, SoundTheProbeCannotReadFallsBackToTheLookup) {
  int probes = 0;
  MediaLibrary probing(
      storage,
      [&](const std::string&) -> std::optional<AudioProbeResult> {
        ++probes;
        return std::nullopt;
      },
      Logger("media"));
  // MPEG audio frame header bytes.
  const MediaAttachment a =
      probing.importBytes(std::string("\xFF\xFB\x90\x64") + std::string(400, '\0'), "song.mp3");
  EXPECT_EQ(probes, 1);
  EXPECT_EQ(a.mimeType, "audio/mpeg");
  EXPECT_EQ(fs::path(a.path).extension(), ".mp3");
}

TEST_F(MediaLibraryTest, DiscardDeletesOnlyInsideTheMediaFolder) {
  const fs::path outside = root() / "keep.jpg";
  std::ofstream(outside) << "x";
  MediaAttachment foreign;
  foreign.path = outside.string();
  library.discard(foreign);
  EXPECT_TRUE(fs::exists(outside));
  const MediaAttachment own = library.importBytes(jpeg(2, 2), "a.jpg");
  library.discard(own);
  EXPECT_FALSE(fs::exists(own.path));
}

TEST_F(MediaLibraryTest, BackgroundPicturesLiveInTheAppearanceFolder) {
  const fs::path path = saveBackgroundImage(root(), "img", ".PNG");
  EXPECT_EQ(path.parent_path(), root() / "appearance");
  EXPECT_TRUE(path.filename().string().starts_with("background-"));
  EXPECT_EQ(path.extension(), ".png");
  EXPECT_EQ(readBackgroundImage(path), std::optional<std::string>("img"));

  const fs::path outside = root() / "other.png";
  std::ofstream(outside) << "x";
  deleteBackgroundImage(root(), outside);
  EXPECT_TRUE(fs::exists(outside));
  deleteBackgroundImage(root(), path);
  EXPECT_EQ(readBackgroundImage(path), std::nullopt);
}

TEST(MediaFiles, HelpersTreatFileSystemErrorsAsMissing) {
  QTemporaryDir dir;
  const fs::path root(dir.path().toStdString());
  EXPECT_EQ(newMediaFilePath(root, "s", "mp4"), root / "media" / "s.mp4");
  EXPECT_EQ(newMediaFilePath(root, "s", ".mp4"), root / "media" / "s.mp4");
  const fs::path deep = root / "x" / "y" / "f.bin";
  writeMediaFileSync(deep, "1234");
  EXPECT_EQ(mediaFileLength(deep), 4u);
  deleteMediaFile(deep);
  EXPECT_NO_THROW(deleteMediaFile(deep));
  EXPECT_EQ(mediaFileLength(deep), 0u);
}

}  // namespace
}  // namespace tolvara

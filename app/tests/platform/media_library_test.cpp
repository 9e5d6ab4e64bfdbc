#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <fstream>
#include <random>

#include "platform/app_storage.h"
#include "platform/media_library.h"
#include "util/cancellation_signal.h"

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

class MediaLibraryTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  fs::path root() const { return fs::path(dir.path().toStdString()); }
  std::shared_ptr<AppStorage> storage = openAppStorage(root());
  MediaLibrary library{storage, AudioProber{}, Logger("media")};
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
      [&](ByteSpan, const std::string&,
          const std::optional<std::string>&) -> std::optional<AudioProbeResult> {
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

// A file of `size` bytes that is mostly a hole, with recognisable bytes at its start (the
// header of an MP4), in its middle and at its very end.
fs::path sparseVideo(const fs::path& folder, const std::string& name, std::uint64_t size) {
  const fs::path path = folder / name;
  std::ofstream out(path, std::ios::binary);
  const std::string ftyp(
      "\0\0\0\x18"
      "ftypisom\0\0\x02\0isomiso2",
      24);
  out << ftyp;
  out.seekp(static_cast<std::streamoff>(size / 2 + 3));
  std::mt19937 random(7);
  for (int i = 0; i < 5000; ++i) out.put(static_cast<char>(random()));
  out.seekp(static_cast<std::streamoff>(size - 4));
  out << "tail";
  return path;
}

std::vector<fs::path> mediaFolderEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  return entries;
}

TEST_F(MediaLibraryTest, AFileIsCopiedWholeInChunksWithProgress) {
  QTemporaryDir sources;
  const std::uint64_t size = 5 * 1024 * 1024 + 123;
  const fs::path source = sparseVideo(sources.path().toStdString(), "harbour.mp4", size);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  const MediaAttachment a = library.importFile(
      source, "harbour.mp4", std::nullopt,
      [&](std::uint64_t copied, std::uint64_t total) { reports.emplace_back(copied, total); });
  EXPECT_EQ(a.mimeType, "video/mp4");
  EXPECT_EQ(fs::path(a.path), root() / "media" / (a.id + ".mp4"));
  EXPECT_EQ(a.sizeBytes, static_cast<std::int64_t>(size));
  EXPECT_EQ(a.fileName, "harbour.mp4");
  std::ifstream original(source, std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(original)),
                             std::istreambuf_iterator<char>());
  EXPECT_TRUE(library.read(a) == expected) << "the copy differs from the file";
  // One report per chunk of at most 1 MiB, rising to the whole size.
  ASSERT_GE(reports.size(), 6u);
  EXPECT_EQ(reports.back(), std::make_pair(size, size));
  for (size_t i = 1; i < reports.size(); ++i) {
    EXPECT_GT(reports[i].first, reports[i - 1].first);
    EXPECT_LE(reports[i].first - reports[i - 1].first, 1024u * 1024u);
  }
  EXPECT_EQ(mediaFolderEntries(root() / "media"), std::vector<fs::path>{fs::path(a.path)});
}

TEST_F(MediaLibraryTest, ACopyThatDoesNotEndWellLeavesNoFile) {
  QTemporaryDir sources;
  const fs::path folder(sources.path().toStdString());
  const fs::path video = sparseVideo(folder, "clip.mp4", 3 * 1024 * 1024);
  std::ofstream(folder / "paper.pdf") << "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  fs::create_directory(folder / "folder.mp4");
  enum class Ends { cancelled, unsupported, failed };
  struct Case {
    const char* what;
    fs::path source;
    Ends ends;
  };
  for (const Case& c : {Case{"cancelled", video, Ends::cancelled},
                        Case{"not media", folder / "paper.pdf", Ends::unsupported},
                        Case{"unreadable", folder / "folder.mp4", Ends::failed},
                        Case{"missing", folder / "gone.mp4", Ends::failed}}) {
    CancellationSignal cancel;
    int reports = 0;
    std::optional<Ends> ended;
    try {
      (void)library.importFile(
          c.source, c.source.filename().string(), std::nullopt,
          [&](std::uint64_t, std::uint64_t) {
            ++reports;
            if (c.ends == Ends::cancelled) cancel.cancel();
          },
          &cancel);
    } catch (const OperationCancelledException&) {
      ended = Ends::cancelled;
    } catch (const UnsupportedMediaException&) {
      ended = Ends::unsupported;
    } catch (const std::exception&) {
      ended = Ends::failed;
    }
    EXPECT_EQ(ended, c.ends) << c.what;
    if (c.ends == Ends::cancelled) {
      EXPECT_EQ(reports, 1) << "the copy stops at the next chunk";
    }
    EXPECT_TRUE(mediaFolderEntries(root() / "media").empty()) << c.what;
  }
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

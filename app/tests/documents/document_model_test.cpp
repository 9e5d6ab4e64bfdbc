#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "documents/document_images.h"
#include "documents/document_model.h"
#include "documents/local_images_io.h"

namespace tolvara {
namespace {

namespace fs = std::filesystem;

TEST(DocumentFormat, FindsTheFormatOfAFileNameByItsLastExtensionInAnyCase) {
  const struct {
    const char* name;
    std::optional<DocumentFormat> format;
  } cases[] = {
      {"Report.PDF", DocumentFormat::pdf},  {"notes.MarkDown", DocumentFormat::markdown},
      {"a.md", DocumentFormat::markdown},   {"letter.docx", DocumentFormat::docx},
      {"book.epub", DocumentFormat::epub},  {"readme.txt", DocumentFormat::text},
      {"page.xhtml", DocumentFormat::html}, {"page.htm", DocumentFormat::html},
      {"archive.tar.gz", std::nullopt},     {"Makefile", std::nullopt},
      {"trailing.", std::nullopt},          {"old.doc", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DocumentFormat::ofFileName(c.name), c.format);
  }
  EXPECT_EQ(DocumentFormat::allExtensions(),
            (std::vector<std::string>{"pdf", "docx", "epub", "md", "markdown", "txt", "html", "htm",
                                      "xhtml"}));
  EXPECT_EQ(DocumentFormat(DocumentFormat::docx).label(), "Word document");
  EXPECT_EQ(DocumentFormat(DocumentFormat::html).label(), "Web page");
}

TEST(DocumentBlock, DebugTextNamesTheKindAndItsContent) {
  EXPECT_EQ(debugText(DocumentHeading{"Intro", 2}), "DocumentHeading(2, Intro)");
  EXPECT_EQ(debugText(DocumentParagraph{"Hello", false}), "DocumentParagraph(Hello)");
  EXPECT_EQ(debugText(DocumentImage{QByteArray(3, 'x'), "image/png", "A cat", std::nullopt}),
            "DocumentImage(image/png, 3 bytes, alt: A cat)");
}

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

QImage smallPicture() {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(QColor(200, 30, 40));
  return image;
}

TEST(DocumentImages, SniffsThePostableTypesBySignature) {
  const struct {
    QByteArray bytes;
    std::optional<std::string> type;
  } cases[] = {
      {QByteArray("\x89PNG\r\n\x1a\n", 8), "image/png"},
      {QByteArray("\x89PNG\r\n\x1a", 7), std::nullopt},
      {QByteArray("\xFF\xD8\xFF"), "image/jpeg"},
      {QByteArray("GIF89a"), "image/gif"},
      {QByteArray("GIF89"), std::nullopt},
      {QByteArray("RIFF\0\0\0\0WEBP", 12), "image/webp"},
      {QByteArray("RIFF\0\0\0\0WAVE", 12), std::nullopt},
      {QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>"), std::nullopt},
      {QByteArray(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.toHex().toStdString());
    EXPECT_EQ(sniffImageType(c.bytes), c.type);
  }
}

TEST(DocumentImages, PostableImageKeepsPostableBytesAndConvertsBmpAndTiffToPng) {
  const QByteArray jpeg = encoded(smallPicture(), "JPEG");
  const auto kept = postableImage(jpeg);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->mimeType, "image/jpeg");
  EXPECT_EQ(kept->bytes, jpeg);

  for (const char* format : {"BMP", "TIFF"}) {
    SCOPED_TRACE(format);
    const auto converted = postableImage(encoded(smallPicture(), format));
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->mimeType, "image/png");
    const QImage back = QImage::fromData(converted->bytes, "PNG");
    EXPECT_EQ(back.size(), QSize(4, 3));
    EXPECT_EQ(back.pixelColor(1, 1), QColor(200, 30, 40));
  }
}

// "BM" + a BITMAPINFOHEADER for an 8-bit run-length picture whose runs end at once: a few
// dozen bytes that declare `width` x `height` pixels.
QByteArray runLengthBmp(int width, int height) {
  QByteArray bytes;
  const auto put16 = [&](int v) { bytes.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
  const auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.append(char((v >> (8 * i)) & 0xFF));
  };
  const std::uint32_t dataOffset = 14 + 40 + 8;
  bytes.append("BM");
  put32(dataOffset + 2);
  put32(0);
  put32(dataOffset);
  put32(40);
  put32(static_cast<std::uint32_t>(width));
  put32(static_cast<std::uint32_t>(height));
  put16(1);
  put16(8);
  put32(1);  // run-length, 8 bits
  put32(2);
  put32(2835);
  put32(2835);
  put32(2);  // two palette entries
  put32(0);
  put32(0x00000000);
  put32(0x00FFFFFF);
  bytes.append('\0').append('\1');  // end of picture
  return bytes;
}

TEST(DocumentImages, PostableImageRefusesDamagedFilesAndPicturesOverThePixelBudget) {
  // Within the budget such a file decodes, which shows the header is read as intended.
  EXPECT_TRUE(postableImage(runLengthBmp(64, 64)));
  // 26 million pixels: Qt's own allocation limit would still let it through.
  EXPECT_FALSE(postableImage(runLengthBmp(5100, 5100)));
  EXPECT_FALSE(postableImage(QByteArray("BM not a picture")));
  EXPECT_FALSE(postableImage(QByteArray("II*\0garbage", 11)));
  EXPECT_FALSE(
      postableImage(QByteArray("\0\0\0\x18"
                               "ftypheic",
                               12)));
}

class LocalImages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    folder_ = fs::path(root_.path().toStdString()) / "doc";
    fs::create_directories(folder_ / "img");
    write(folder_ / "img" / "a b.png", "picture");
    write(fs::path(root_.path().toStdString()) / "secret.txt", "secret");
  }
  static void write(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  std::optional<std::string> load(const std::string& reference) const {
    const auto bytes = localImageLoader(folder_)(reference);
    if (!bytes) return std::nullopt;
    return bytes->toStdString();
  }

  QTemporaryDir root_;
  fs::path folder_;
};

TEST_F(LocalImages, ReadsRelativePercentDecodedReferencesInsideTheFolder) {
  EXPECT_EQ(load("img/a%20b.png"), "picture");
  EXPECT_EQ(load("img/a b.png"), "picture");
  EXPECT_EQ(load("./img/../img/a%20b.png?size=2#top"), "picture");
  EXPECT_EQ(load("img/missing.png"), std::nullopt);
  EXPECT_EQ(load("img"), std::nullopt);  // a folder
  EXPECT_EQ(load(""), std::nullopt);
}

TEST_F(LocalImages, NeverReadsOutsideTheDocumentsFolder) {
  const std::string secret = (fs::path(root_.path().toStdString()) / "secret.txt").string();
  fs::create_symlink(secret, folder_ / "img" / "link.png");
  for (const std::string& reference : std::vector<std::string>{
           "../secret.txt", "img/../../secret.txt", "%2E%2E/secret.txt", secret, "file://" + secret,
           "file:" + secret, "//localhost" + secret, "img/link.png", "https://example.com/a.png",
           "data:image/png;base64,AAAA"}) {
    SCOPED_TRACE(reference);
    EXPECT_EQ(load(reference), std::nullopt);
  }
}

TEST_F(LocalImages, ReadsOnlyRegularFilesUpToTheCap) {
  // A FIFO would block a plain read for ever; the loader must answer at once.
  ASSERT_EQ(::mkfifo((folder_ / "img" / "pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(load("img/pipe.png"), std::nullopt);

  fs::resize_file((write(folder_ / "img" / "big.png", ""), folder_ / "img" / "big.png"),
                  kLocalImageMaxBytes + 1);
  EXPECT_EQ(load("img/big.png"), std::nullopt);
  fs::resize_file(folder_ / "img" / "big.png", kLocalImageMaxBytes);
  const auto atCap = localImageLoader(folder_)("img/big.png");
  ASSERT_TRUE(atCap);
  EXPECT_EQ(atCap->size(), kLocalImageMaxBytes);
}

}  // namespace
}  // namespace tolvara

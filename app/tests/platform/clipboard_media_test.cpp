// Bitmaps handed over without their file header, turned into PNG.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "platform/clipboard_media.h"

namespace tolvara {
namespace {

// A BMP file as Qt writes it, without its 14-byte file header.
QByteArray dibOf(const QImage& image) {
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bmp.mid(14);
}

// A 2 x 1 bitmap with a V5 header and an alpha mask, its pixels' alpha all `alpha`.
QByteArray argbDib(unsigned char alpha) {
  QByteArray dib(124, '\0');
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(0, 124);
  put32(4, 2);
  put32(8, 1);
  dib[12] = 1;
  dib[14] = 32;
  put32(16, 3);  // bit fields, masks inside the header
  put32(40, 0x00FF0000);
  put32(44, 0x0000FF00);
  put32(48, 0x000000FF);
  put32(52, 0xFF000000);
  for (int i = 0; i < 2; ++i) dib.append("\x10\x20\x30").append(static_cast<char>(alpha));
  return dib;
}

TEST(PngFromDib, HeadersPalettesAndAlpha) {
  QImage colour(3, 2, QImage::Format_RGB32);
  colour.fill(qRgb(200, 40, 10));
  const auto png = ClipboardMedia::pngFromDib(dibOf(colour.convertToFormat(QImage::Format_RGB888)));
  ASSERT_TRUE(png);
  const QImage back = QImage::fromData(*png, "PNG");
  EXPECT_EQ(back.size(), QSize(3, 2));
  EXPECT_EQ(back.pixel(2, 1), qRgb(200, 40, 10));

  // 8 bits with "colours used" 0: the palette has 256 entries before the pixels.
  QImage indexed = colour.convertToFormat(QImage::Format_Indexed8);
  indexed.setColorCount(256);  // the file then holds all 256 entries
  QByteArray dib = dibOf(indexed);
  dib[32] = dib[33] = dib[34] = dib[35] = 0;
  const auto fromPalette = ClipboardMedia::pngFromDib(dib);
  ASSERT_TRUE(fromPalette);
  EXPECT_EQ(QImage::fromData(*fromPalette, "PNG").pixel(0, 0), qRgb(200, 40, 10));

  const auto clear = ClipboardMedia::pngFromDib(argbDib(0));
  ASSERT_TRUE(clear);
  EXPECT_EQ(qAlpha(QImage::fromData(*clear, "PNG").pixel(0, 0)), 255);
  const auto half = ClipboardMedia::pngFromDib(argbDib(128));
  ASSERT_TRUE(half);
  EXPECT_EQ(qAlpha(QImage::fromData(*half, "PNG").pixel(0, 0)), 128);

  EXPECT_FALSE(ClipboardMedia::pngFromDib(QByteArray(39, '\0')));
  QByteArray oversized = dibOf(colour);
  oversized[0] = static_cast<char>(0xFF);  // a header larger than the input
  oversized[1] = static_cast<char>(0xFF);
  EXPECT_FALSE(ClipboardMedia::pngFromDib(oversized));
}

}  // namespace
}  // namespace tolvara

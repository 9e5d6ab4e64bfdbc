#include "media/media_fixtures.h"

#include <QBuffer>
#include <QImageWriter>

namespace tolvara::media_fixtures {

void le16(QByteArray& out, std::uint32_t v) {
  out.append(static_cast<char>(v & 0xFF));
  out.append(static_cast<char>((v >> 8) & 0xFF));
}
void le32(QByteArray& out, std::uint32_t v) {
  le16(out, v & 0xFFFF);
  le16(out, v >> 16);
}
void be16(QByteArray& out, std::uint32_t v) {
  out.append(static_cast<char>((v >> 8) & 0xFF));
  out.append(static_cast<char>(v & 0xFF));
}
void be32(QByteArray& out, std::uint32_t v) {
  be16(out, v >> 16);
  be16(out, v & 0xFFFF);
}

namespace {

// LZW codes of 3 bits (minimum code size 2) for pixels alternating 0, 1, restarting the table
// before it would widen, packed least significant bit first.
QByteArray lzwAlternating(int pixels) {
  std::vector<int> codes{4};
  int sinceClear = 0;
  for (int i = 0; i < pixels; ++i) {
    if (sinceClear == 2) {  // two entries added would make the next code 8: clear first
      codes.push_back(4);
      sinceClear = 0;
    }
    codes.push_back(i % 2);
    ++sinceClear;
  }
  codes.push_back(5);
  QByteArray packed;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const int code : codes) {
    buffer |= static_cast<std::uint32_t>(code) << bits;
    bits += 3;
    while (bits >= 8) {
      packed.append(static_cast<char>(buffer & 0xFF));
      buffer >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) packed.append(static_cast<char>(buffer & 0xFF));
  QByteArray blocks;
  blocks.append('\x02');
  for (qsizetype at = 0; at < packed.size(); at += 255) {
    const QByteArray part = packed.mid(at, 255);
    blocks.append(static_cast<char>(part.size()));
    blocks.append(part);
  }
  blocks.append('\0');
  return blocks;
}

std::uint32_t crc32Of(const QByteArray& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

QByteArray gif(int screenWidth, int screenHeight, const std::vector<GifFrameSpec>& frames,
               bool trailer) {
  QByteArray out("GIF89a");
  le16(out, static_cast<std::uint32_t>(screenWidth));
  le16(out, static_cast<std::uint32_t>(screenHeight));
  out.append('\x80');  // a global table of two colours
  out.append('\0');
  out.append('\0');
  out.append(QByteArray("\xFF\x00\x00\x00\x00\xFF", 6));
  for (const auto& frame : frames) {
    if (frame.graphicControl) {
      out.append(QByteArray("\x21\xF9\x04", 3));
      out.append(static_cast<char>(frame.transparentIndex >= 0 ? 0x01 : 0x00));
      le16(out, static_cast<std::uint32_t>(frame.delayHundredths));
      out.append(static_cast<char>(frame.transparentIndex >= 0 ? frame.transparentIndex : 0));
      out.append('\0');
    }
    out.append('\x2C');
    le16(out, 0);
    le16(out, 0);
    le16(out, static_cast<std::uint32_t>(frame.width));
    le16(out, static_cast<std::uint32_t>(frame.height));
    out.append('\0');
    out.append(lzwAlternating(frame.width * frame.height));
  }
  if (trailer) out.append('\x3B');
  return out;
}

QByteArray encoded(const QImage& image, const char* format, int quality) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  writer.write(image);
  return out;
}

QByteArray withExifOrientation(const QByteArray& jpeg, int orientation) {
  QByteArray tiff("MM\x00\x2A", 4);
  be32(tiff, 8);  // first directory
  be16(tiff, 1);  // one entry
  be16(tiff, 0x0112);
  be16(tiff, 3);  // SHORT
  be32(tiff, 1);
  be16(tiff, static_cast<std::uint32_t>(orientation));
  be16(tiff, 0);
  be32(tiff, 0);  // no next directory
  QByteArray segment("\xFF\xE1", 2);
  be16(segment, static_cast<std::uint32_t>(2 + 6 + tiff.size()));
  segment.append(QByteArray("Exif\0\0", 6));
  segment.append(tiff);
  return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  QByteArray out("\x89PNG\r\n\x1A\n", 8);
  QByteArray chunk("IHDR");
  be32(chunk, width);
  be32(chunk, height);
  chunk.append(QByteArray("\x08\x06\x00\x00\x00", 5));
  be32(out, 13);
  out.append(chunk);
  be32(out, crc32Of(chunk));
  return out;
}

}  // namespace tolvara::media_fixtures

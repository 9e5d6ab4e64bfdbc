// Small media files built byte by byte for the media tests: GIFs with chosen frames and delays,
// sound containers with chosen headers, pictures written by Qt.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvara::media_fixtures {

struct GifFrameSpec {
  int width = 1;
  int height = 1;
  int delayHundredths = 0;
  bool graphicControl = true;
  int transparentIndex = -1;  // none
};

// A GIF89a with a two-colour table (0 red, 1 blue); every frame's pixels alternate 0, 1.
QByteArray gif(int screenWidth, int screenHeight, const std::vector<GifFrameSpec>& frames,
               bool trailer = true);

// Qt-written picture bytes ("png" or "jpeg").
QByteArray encoded(const QImage& image, const char* format, int quality = 95);

// A JPEG with an EXIF orientation tag inserted after its start marker.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation);

// A PNG signature and header chunk declaring the size, and nothing else.
QByteArray pngHeaderOnly(std::uint32_t width, std::uint32_t height);

// Little and big-endian integers, and text, appended to bytes.
void le16(QByteArray& out, std::uint32_t v);
void le32(QByteArray& out, std::uint32_t v);
void be16(QByteArray& out, std::uint32_t v);
void be32(QByteArray& out, std::uint32_t v);

}  // namespace tolvara::media_fixtures

#include "documents/document_images.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace tolvara {

namespace {

bool startsWith(const QByteArray& bytes, std::string_view prefix) {
  return bytes.size() >= static_cast<qsizetype>(prefix.size()) &&
         std::string_view(bytes.constData(), prefix.size()) == prefix;
}

bool isBmp(const QByteArray& bytes) {
  return bytes.size() > 2 && startsWith(bytes, "BM");
}

bool isTiff(const QByteArray& bytes) {
  if (bytes.size() <= 4) return false;
  return (startsWith(bytes, "II") && static_cast<unsigned char>(bytes[2]) == 0x2A) ||
         (startsWith(bytes, "MM") && static_cast<unsigned char>(bytes[3]) == 0x2A);
}

// Decodes with the named codec only after its header has given a size within the budget.
std::optional<QImage> decodeWithinBudget(const QByteArray& bytes, const char* format) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  const auto pixels = static_cast<std::int64_t>(size.width()) * size.height();
  if (pixels > kPostableImagePixelBudget) return std::nullopt;
  QImage image;
  if (!reader.read(&image) || image.isNull()) return std::nullopt;
  return image;
}

}  // namespace

std::optional<std::string> sniffImageType(const QByteArray& bytes) {
  const auto size = bytes.size();
  if (size >= 8 && startsWith(bytes, "\x89PNG")) return "image/png";
  if (size >= 3 && startsWith(bytes, "\xFF\xD8\xFF")) return "image/jpeg";
  if (size >= 6 && startsWith(bytes, "GIF")) return "image/gif";
  if (size >= 12 && startsWith(bytes, "RIFF") &&
      std::string_view(bytes.constData() + 8, 4) == "WEBP") {
    return "image/webp";
  }
  return std::nullopt;
}

bool withinPixelBudget(const QByteArray& bytes) {
  QByteArray data = bytes;
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid()) return true;  // unknown sizes are left to the decoder's own checks
  return static_cast<std::int64_t>(size.width()) * size.height() <= kPostableImagePixelBudget;
}

std::optional<PostableImage> postableImage(const QByteArray& bytes) {
  if (auto type = sniffImageType(bytes)) {
    // Passed on undecoded, and decoded later (thumbnails, previews, uploads): the header's
    // size is checked here, before anything decodes it.
    if (!withinPixelBudget(bytes)) return std::nullopt;
    return PostableImage{bytes, std::move(*type)};
  }
  const char* format = isBmp(bytes) ? "bmp" : isTiff(bytes) ? "tiff" : nullptr;
  if (format == nullptr) return std::nullopt;
  try {
    const auto image = decodeWithinBudget(bytes, format);
    if (!image) return std::nullopt;
    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly) || !image->save(&out, "PNG")) return std::nullopt;
    return PostableImage{png, "image/png"};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace tolvara

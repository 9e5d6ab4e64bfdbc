#include "platform/clipboard_media.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QVariantMap>

#include <cmath>

#include "platform/app_log.h"
#include "platform/platform_channel.h"

namespace tolvara {

namespace {

constexpr int kLongestCopiedSide = 2048;

ChannelReply callClipboard(const char* channel, const char* method,
                           const QVariant& arguments = {}) {
  return PlatformChannels::instance().invoke(QString::fromLatin1(channel),
                                             QString::fromLatin1(method), arguments);
}

std::string clipboardFailure(const ChannelReply& reply) {
  return reply.kind == ChannelReply::Kind::notImplemented
             ? std::string("not implemented")
             : reply.error.code.toStdString() + ": " + reply.error.message.toStdString();
}

std::uint32_t dibLittle32(const QByteArray& bytes, int at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void dibPutLittle32(QByteArray& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::optional<PastedMedia> ClipboardMedia::readImage() {
  const ChannelReply reply = callClipboard(PlatformChannels::kClipboard, "readImage");
  if (!reply.isValue()) {
    appLogger("clipboard").info("Could not read the clipboard: " + clipboardFailure(reply));
    return std::nullopt;
  }
  if (reply.value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = reply.value.toMap();
  const QVariant files = map.value(QStringLiteral("files"));
  if (files.typeId() == QMetaType::QVariantList && !files.toList().isEmpty()) {
    PastedMedia media;
    for (const QVariant& path : files.toList()) media.files.append(path.toString());
    return media;
  }
  const QVariant png = map.value(QStringLiteral("png"));
  if (png.typeId() == QMetaType::QByteArray && !png.toByteArray().isEmpty()) {
    return PastedMedia{{}, png.toByteArray()};
  }
  const QVariant dib = map.value(QStringLiteral("dib"));
  if (dib.typeId() == QMetaType::QByteArray && !dib.toByteArray().isEmpty()) {
    if (auto converted = pngFromDib(dib.toByteArray())) return PastedMedia{{}, *converted};
  }
  return std::nullopt;
}

std::optional<QByteArray> ClipboardMedia::pngFromDib(const QByteArray& dib) {
  if (dib.size() < 40) return std::nullopt;
  const std::uint32_t headerSize = dibLittle32(dib, 0);
  const auto bitsPerPixel = static_cast<std::uint16_t>(static_cast<unsigned char>(dib[14]) |
                                                       (static_cast<unsigned char>(dib[15]) << 8));
  const std::uint32_t compression = dibLittle32(dib, 16);
  const std::uint32_t coloursUsed = dibLittle32(dib, 32);
  if (headerSize < 40 || headerSize > static_cast<std::uint32_t>(dib.size())) return std::nullopt;
  const std::uint64_t palette =
      coloursUsed != 0 ? coloursUsed : (bitsPerPixel <= 8 ? (1ULL << bitsPerPixel) : 0);
  const std::uint64_t masks = headerSize == 40 && compression == 3 ? 12 : 0;
  const std::uint64_t offset = 14 + headerSize + masks + 4 * palette;
  if (offset > 0xFFFFFFFFULL) return std::nullopt;
  QByteArray file("BM");
  dibPutLittle32(file, static_cast<std::uint32_t>(dib.size() + 14));
  dibPutLittle32(file, 0);
  dibPutLittle32(file, static_cast<std::uint32_t>(offset));
  file.append(dib);
  QImage image = QImage::fromData(file, "BMP");
  if (image.isNull()) return std::nullopt;
  if (image.hasAlphaChannel()) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    bool allClear = true;
    for (int y = 0; y < image.height() && allClear; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(row[x]) != 0) {
          allClear = false;
          break;
        }
      }
    }
    // Such bitmaps carry no real transparency.
    if (allClear) image = image.convertToFormat(QImage::Format_RGB32);
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return std::nullopt;
  return png;
}

bool ClipboardMedia::copyImage(const QByteArray& bytes, const QString& path) {
  QBuffer source;
  source.setData(bytes);
  source.open(QIODevice::ReadOnly);
  QImageReader reader(&source);
  const QSize size = reader.size();
  const int longer = std::max(size.width(), size.height());
  if (longer > kLongestCopiedSide) {
    const double scale = static_cast<double>(kLongestCopiedSide) / longer;
    reader.setScaledSize(QSize(static_cast<int>(std::lround(size.width() * scale)),
                               static_cast<int>(std::lround(size.height() * scale))));
  }
  QByteArray png;
  {
    const QImage image = reader.read();
    if (!image.isNull()) {
      QBuffer out(&png);
      out.open(QIODevice::WriteOnly);
      image.save(&out, "PNG");
    }
  }
  QVariantMap arguments;
  if (!png.isEmpty()) arguments.insert(QStringLiteral("png"), png);
  if (!path.isEmpty()) arguments.insert(QStringLiteral("path"), path);
  const ChannelReply reply = callClipboard(PlatformChannels::kClipboard, "copyImage", arguments);
  if (!reply.isValue()) {
    appLogger("clipboard").info("Could not copy the image: " + clipboardFailure(reply));
    return false;
  }
  return reply.value.typeId() == QMetaType::Bool && reply.value.toBool();
}

bool ClipboardMedia::copyHtml(const QString& html, const QString& text) {
  const ChannelReply reply =
      callClipboard(PlatformChannels::kClipboard, "copyHtml",
                    QVariantMap{{QStringLiteral("html"), html}, {QStringLiteral("text"), text}});
  if (!reply.isValue()) {
    appLogger("clipboard").info("Could not copy the formatted text: " + clipboardFailure(reply));
    return false;
  }
  return reply.value.typeId() == QMetaType::Bool && reply.value.toBool();
}

}  // namespace tolvara

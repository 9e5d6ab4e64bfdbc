#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "channels/host_channels.h"

namespace tolvara {

namespace {

QByteArray pngOf(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return png;
}

QVariantMap readImage() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return {};
  QVariantList files;
  if (data->hasUrls()) {
    for (const QUrl& url : data->urls()) {
      if (url.isLocalFile()) files.append(url.toLocalFile());
    }
  }
  if (!files.isEmpty()) return {{QStringLiteral("files"), files}};
  const QByteArray png = data->data(QStringLiteral("image/png"));
  if (!png.isEmpty()) return {{QStringLiteral("png"), png}};
  const QByteArray tiff = data->data(QStringLiteral("image/tiff"));
  if (!tiff.isEmpty()) {
    const QByteArray converted = pngOf(QImage::fromData(tiff, "TIFF"));
    if (!converted.isEmpty()) return {{QStringLiteral("png"), converted}};
  }
  // Other programs offer pictures in their own formats; Qt decodes what it knows.
  if (data->hasImage()) {
    const QByteArray converted = pngOf(qvariant_cast<QImage>(data->imageData()));
    if (!converted.isEmpty()) return {{QStringLiteral("png"), converted}};
  }
  return {};
}

bool copyImage(const QVariantMap& arguments) {
  auto item = std::make_unique<QMimeData>();
  bool filled = false;
  const QVariant png = arguments.value(QStringLiteral("png"));
  if (png.typeId() == QMetaType::QByteArray && !png.toByteArray().isEmpty()) {
    const QByteArray bytes = png.toByteArray();
    item->setData(QStringLiteral("image/png"), bytes);
    filled = true;
    const QImage image = QImage::fromData(bytes);
    if (!image.isNull()) {
      QByteArray tiff;
      QBuffer buffer(&tiff);
      buffer.open(QIODevice::WriteOnly);
      if (image.save(&buffer, "TIFF")) item->setData(QStringLiteral("image/tiff"), tiff);
    }
  }
  const QVariant path = arguments.value(QStringLiteral("path"));
  if (path.typeId() == QMetaType::QString && !path.toString().isEmpty() &&
      QFileInfo(path.toString()).isFile()) {
    item->setUrls({QUrl::fromLocalFile(QFileInfo(path.toString()).absoluteFilePath())});
    filled = true;
  }
  if (!filled) return false;
  QGuiApplication::clipboard()->setMimeData(item.release());
  return true;
}

bool copyHtml(const QVariantMap& arguments) {
  const QVariant htmlValue = arguments.value(QStringLiteral("html"));
  const QVariant textValue = arguments.value(QStringLiteral("text"));
  const QString html = htmlValue.typeId() == QMetaType::QString ? htmlValue.toString() : QString();
  const QString text = textValue.typeId() == QMetaType::QString ? textValue.toString() : QString();
  if (html.isEmpty() && text.isEmpty()) return false;
  auto item = std::make_unique<QMimeData>();
  if (!html.isEmpty()) item->setHtml(html);
  if (!text.isEmpty()) item->setText(text);
  QGuiApplication::clipboard()->setMimeData(item.release());
  return true;
}

}  // namespace

ChannelReply answerClipboard(const QString& method, const QVariant& arguments) {
  if (method == QLatin1String("readImage")) return ChannelReply::of(readImage());
  if (method != QLatin1String("copyImage") && method != QLatin1String("copyHtml")) {
    return ChannelReply::notImplemented();
  }
  if (arguments.typeId() != QMetaType::QVariantMap) return ChannelReply::notImplemented();
  const QVariantMap map = arguments.toMap();
  return ChannelReply::of(method == QLatin1String("copyImage") ? copyImage(map) : copyHtml(map));
}

}  // namespace tolvara

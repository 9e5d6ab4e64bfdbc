// The application's side of the clipboard channel: pictures and files pasted into the
// composer, pictures and formatted text copied for hand-offs. Nothing here raises: a failure is
// logged and answers nothing or false.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvara {

// What the clipboard held: file paths, or else a PNG picture.
struct PastedMedia {
  QStringList files;
  std::optional<QByteArray> png;
};

class ClipboardMedia {
 public:
  [[nodiscard]] static std::optional<PastedMedia> readImage();
  // A picture in any format Qt decodes (made at most 2048 pixels on its longer side), and the
  // file it came from or "".
  static bool copyImage(const QByteArray& bytes, const QString& path);
  static bool copyHtml(const QString& html, const QString& text);
  // A device-independent bitmap (a BMP without its 14-byte file header) as PNG.
  [[nodiscard]] static std::optional<QByteArray> pngFromDib(const QByteArray& dib);
};

}  // namespace tolvara

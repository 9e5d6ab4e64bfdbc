// Attachments for the media tests: real pictures imported into the workspace's media folder, a
// sound file record, and a way to act on a modal dialog once it is up.
#pragma once

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <string>

#include "model/audio_tags.h"
#include "model/media_attachment.h"
#include "platform/media_library.h"
#include "state/app_services.h"

namespace tolvara::testing_support {

// A gradient picture of the given size, imported as a PNG under `name`.
inline MediaAttachment importPicture(AppServices& services, const std::string& name,
                                     QSize size = {800, 600}, QColor from = QColor("#7D00FF"),
                                     QColor to = QColor("#FFB02E")) {
  QImage picture(size, QImage::Format_RGB32);
  QPainter painter(&picture);
  QLinearGradient fill(0, 0, size.width(), size.height());
  fill.setColorAt(0, from);
  fill.setColorAt(1, to);
  painter.fillRect(picture.rect(), fill);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return services.media()->importBytes(std::string(bytes.constData(), bytes.size()), name);
}

// A plain picture saved as `name` in `dir`, as a file picker or a drop hands it over: its path.
inline QString savedPicture(const QTemporaryDir& dir, const QString& name,
                            QColor fill = QColor("#7D00FF")) {
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(fill);
  const QString path = dir.filePath(name);
  picture.save(path);
  return path;
}

// A sound file as the library would describe it; `tags` as read from the file.
inline MediaAttachment soundAttachment(const std::string& id, bool tagged) {
  MediaAttachment sound;
  sound.id = id;
  sound.path = "/nonexistent/" + id + ".mp3";
  sound.mimeType = "audio/mpeg";
  sound.sizeBytes = 4'400'000;
  sound.durationMs = 187'000;
  sound.fileName = id + ".mp3";
  if (tagged) {
    AudioTags tags;
    tags.title = "Night Drive";
    sound.audioTags = tags;
  }
  return sound;
}

// Runs `act` on the modal dialog of type T as soon as it is shown (polling the event loop),
// so a test can drive a dialog that blocks in exec().
template <typename T>
void whenModal(std::function<void(T*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (!dialog) return;
    timer->stop();
    timer->deleteLater();
    act(dialog);
  });
  timer->start();
}

}  // namespace tolvara::testing_support

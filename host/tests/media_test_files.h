// Media for the engine's tests, made by the real ffmpeg command or drawn here, and what ffprobe
// reads back from the files the engine writes.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvara::testing_support {

// A test clip: `seconds` of a moving test picture of `size` ("320x180") at `rate` frames per
// second, with a sine tone unless `sound` is false; `extra` goes before the output name.
[[nodiscard]] QString makeClip(const QString& folder, const QString& name, const QString& size,
                               double seconds, bool sound = true, int rate = 25,
                               const QStringList& extra = {});
// A tone of `seconds` at `sampleRate` Hz with `channels` channels.
[[nodiscard]] QString makeTone(const QString& folder, const QString& name, double seconds,
                               int sampleRate, int channels = 1);

// A PNG of `width` x `height` filled with `colour`, as an overlay is handed to the engine.
[[nodiscard]] QByteArray pngOf(int width, int height, Qt::GlobalColor colour = Qt::yellow);

// ffprobe's view of a file: its streams and format, or nothing when it cannot read it.
struct Probed {
  QJsonArray streams;
  QJsonObject format;
  [[nodiscard]] QJsonObject first(const QString& type) const;
  [[nodiscard]] int count(const QString& type) const;
  [[nodiscard]] double duration() const;
};
[[nodiscard]] std::optional<Probed> ffprobe(const QString& path);
// The rotation ffprobe reads from a stream's display matrix (0 when none).
[[nodiscard]] int probedRotation(const QJsonObject& stream);

// No file at `path` and none at its temporary name.
[[nodiscard]] bool nothingWritten(const QString& path);

}  // namespace tolvara::testing_support

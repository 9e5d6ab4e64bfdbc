#include "media_test_files.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>

#include "support/ffmpeg_files.h"
#include "support/test_pictures.h"

namespace tolvara::testing_support {

QString makeClip(const QString& folder, const QString& name, const QString& size, double seconds,
                 bool sound, int rate, const QStringList& extra) {
  QStringList arguments{
      "-f", "lavfi", "-i",
      QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3").arg(size).arg(rate).arg(seconds)};
  if (sound)
    arguments << "-f"
              << "lavfi"
              << "-i"
              << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds);
  arguments << "-c:v"
            << "libx264"
            << "-preset"
            << "ultrafast"
            << "-pix_fmt"
            << "yuv420p";
  if (sound)
    arguments << "-c:a"
              << "aac";
  arguments << extra;
  return makeWithFfmpeg(folder, name, arguments);
}

QByteArray pngOf(int width, int height, Qt::GlobalColor colour) {
  return solidPng(width, height, colour, QImage::Format_ARGB32);
}

QString makeTone(const QString& folder, const QString& name, double seconds, int sampleRate,
                 int channels) {
  return makeWithFfmpeg(
      folder, name,
      {"-f", "lavfi", "-i",
       QStringLiteral("sine=frequency=330:sample_rate=%1:duration=%2").arg(sampleRate).arg(seconds),
       "-ac", QString::number(channels)});
}

QJsonObject Probed::first(const QString& type) const {
  for (const auto& stream : streams)
    if (stream.toObject().value("codec_type").toString() == type) return stream.toObject();
  return {};
}

int Probed::count(const QString& type) const {
  int n = 0;
  for (const auto& stream : streams)
    if (stream.toObject().value("codec_type").toString() == type) ++n;
  return n;
}

double Probed::duration() const {
  return format.value("duration").toString().toDouble();
}

std::optional<Probed> ffprobe(const QString& path) {
  QProcess process;
  process.start("ffprobe", {"-v", "error", "-show_streams", "-show_format", "-of", "json", path});
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return std::nullopt;
  const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
  return Probed{root.value("streams").toArray(), root.value("format").toObject()};
}

int probedRotation(const QJsonObject& stream) {
  for (const auto& data : stream.value("side_data_list").toArray())
    if (data.toObject().contains("rotation")) return data.toObject().value("rotation").toInt();
  return stream.value("tags").toObject().value("rotate").toString().toInt();
}

bool nothingWritten(const QString& path) {
  return !QFile::exists(path) && !QFile::exists(path + ".part");
}

}  // namespace tolvara::testing_support

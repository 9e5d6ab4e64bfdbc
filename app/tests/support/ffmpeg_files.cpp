#include "support/ffmpeg_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace tolvara::testing_support {

bool ffmpegInstalled() {
  return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

QString makeWithFfmpeg(const QString& folder, const QString& name, const QStringList& arguments) {
  const QString path = QDir(folder).filePath(name);
  QProcess process;
  process.start(QStringLiteral("ffmpeg"),
                QStringList{"-v", "error", "-y"} + arguments + QStringList{path});
  if (!process.waitForFinished(60000) || process.exitCode() != 0) {
    ADD_FAILURE() << "ffmpeg failed for " << name.toStdString() << ": "
                  << process.readAllStandardError().toStdString();
    return {};
  }
  return path;
}

}  // namespace tolvara::testing_support

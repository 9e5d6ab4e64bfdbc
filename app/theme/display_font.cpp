#include "theme/display_font.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <mutex>
#include <set>

#ifndef TOLVARA_FONT_DATA_FROM_BINARY
#define TOLVARA_FONT_DATA_FROM_BINARY "../share/tolvara/fonts"
#endif

namespace tolvara {

std::filesystem::path displayFontFolder(const std::filesystem::path& executableDir) {
  return (executableDir / TOLVARA_FONT_DATA_FROM_BINARY).lexically_normal();
}

std::filesystem::path installedDisplayFontFolder() {
  return displayFontFolder(QCoreApplication::applicationDirPath().toStdString());
}

std::optional<QString> registerDisplayFont(const std::filesystem::path& folder) {
  static std::mutex mutex;
  static std::set<std::filesystem::path> registered;
  const std::lock_guard lock(mutex);
  const QString family = QString::fromUtf8(kDisplayFontFamily);
  if (!registered.contains(folder)) {
    const QDir dir(QString::fromStdString(folder.string()));
    const QStringList files = dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
      return QStringLiteral("No display font files in ") + dir.absolutePath();
    }
    for (const QString& file : files) {
      const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
      if (id < 0) return QStringLiteral("The display font file could not be read: ") + file;
      if (!QFontDatabase::applicationFontFamilies(id).contains(family)) {
        return QStringLiteral("The display font file does not hold ") + family +
               QStringLiteral(": ") + file;
      }
    }
    registered.insert(folder);
  }
  // Only the registered family stands for the name: no other font may quietly take its place.
  QFont::removeSubstitutions(QString::fromUtf8(kDisplayFontName));
  QFont::insertSubstitution(QString::fromUtf8(kDisplayFontName), family);
  return std::nullopt;
}

}  // namespace tolvara

// Where the file pickers open: the folder of the file last chosen for the same kind of file,
// else the desktop's Pictures or Documents folder (XDG user folders), else the home folder;
// never the folder TOLVARA happened to be started from. Used on the UI thread only.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <map>

namespace tolvara {

enum class PickerFolder { pictures, documents };

namespace picker_folders_detail {
inline std::map<PickerFolder, QString>& lastUsed() {
  static std::map<PickerFolder, QString> folders;
  return folders;
}
}  // namespace picker_folders_detail

[[nodiscard]] inline QString pickerStartFolder(PickerFolder kind) {
  const auto& last = picker_folders_detail::lastUsed();
  if (const auto it = last.find(kind); it != last.end() && QFileInfo(it->second).isDir())
    return it->second;
  const QString desktop = QStandardPaths::writableLocation(kind == PickerFolder::pictures
                                                               ? QStandardPaths::PicturesLocation
                                                               : QStandardPaths::DocumentsLocation);
  if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return desktop;
  return QDir::homePath();
}

// Remembers the folder of a chosen file for the next picker of that kind; nothing for none.
inline void rememberPickerFolder(PickerFolder kind, const QString& chosenFile) {
  if (chosenFile.isEmpty()) return;
  picker_folders_detail::lastUsed()[kind] = QFileInfo(chosenFile).absolutePath();
}

}  // namespace tolvara

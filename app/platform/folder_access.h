// The application's side of the bookmarks channel: a folder chosen for cloud sync, kept usable
// across restarts. Nothing here raises: a failure is logged and answers nothing.
#pragma once

#include <QString>

#include <optional>

namespace tolvara {

class FolderAccess {
 public:
  [[nodiscard]] static std::optional<QString> remember(const QString& path);
  [[nodiscard]] static std::optional<QString> reopen(const QString& bookmark);
};

}  // namespace tolvara

// Wipes this device's data: accounts with their keys, all posts, media and downloaded fonts.
// With sync on, sync is detached and its set-up forgotten first: otherwise the deletions would
// travel through the sync file and empty every other device too.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace tolvara {

class AppServices;

struct DeleteEverythingResult {
  // Copies networks hold for a scheduled time that could not be removed there.
  int copiesKept = 0;
  // Set when sync could not be detached; then nothing was deleted.
  std::optional<QString> syncError{};
};

// Runs every step in order (after the sync detach, a failing step does not stop the ones after
// it); `done` runs on the UI thread unless `context` is gone.
void deleteEverything(AppServices& services, QObject* context,
                      std::function<void(const DeleteEverythingResult&)> done);

}  // namespace tolvara

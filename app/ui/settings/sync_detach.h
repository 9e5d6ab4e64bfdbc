// Stops sync on this device and forgets its set-up: the controller lets go of the sync file,
// the two sync keychain entries go, "sync-state.json" becomes an empty object and the sync
// settings are cleared. The sync file and the other devices are not touched.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace tolvara {

class AppServices;

// `done` runs on the UI thread (nothing once `context` is gone) with the reason it failed, or
// nothing once every step is done. A step that fails stops the ones after it.
void detachSync(AppServices& services, QObject* context,
                std::function<void(const std::optional<QString>& error)> done);

}  // namespace tolvara

// Opening a workspace at start-up and on a switch: which workspace "mode.json" names, the
// services built for it, the start-up housekeeping, and the one command-line option.
#pragma once

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

#include "state/app_services.h"
#include "util/json.h"

namespace tolvara {

class AppStorage;

// Only an argument equal to "--minimized" asks to start hidden.
[[nodiscard]] bool startsMinimized(const QStringList& arguments);

// The workspace a "mode.json" value names: demo only for {"demo": true}.
[[nodiscard]] WorkspaceMode workspaceModeOf(const std::optional<Json>& modeFile);

// Reads "mode.json" on a worker, builds the services of the workspace it names and hands them
// over on the UI thread, with the post list and the start-up housekeeping held until the caller
// calls `AppServices::startAfterFirstFrame` (once its window has shown a frame). The caller also
// starts the browser bridge and cloud sync.
void openWorkspace(std::shared_ptr<AppStorage> storage, QObject* context,
                   AppServices::Ready onReady, AppServices::Failed onFailed);

// For a switch: builds the services of `mode` first (as `AppServices::create`), then writes
// "mode.json", and only then hands the new services over. A failure at either step reaches
// `onFailed` and leaves "mode.json" as it was, so the caller keeps its old services.
void switchWorkspace(WorkspaceMode mode, std::shared_ptr<AppStorage> storage, QObject* context,
                     AppServices::Ready onReady, AppServices::Failed onFailed);

}  // namespace tolvara

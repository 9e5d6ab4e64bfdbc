#include "state/workspace.h"

#include "platform/app_log.h"
#include "platform/app_storage.h"
#include "state/background.h"
#include "util/logger.h"

namespace tolvara {

namespace {
const char* const kModeFile = "mode.json";
}

bool startsMinimized(const QStringList& arguments) {
  return arguments.contains(QStringLiteral("--minimized"), Qt::CaseSensitive);
}

WorkspaceMode workspaceModeOf(const std::optional<Json>& modeFile) {
  if (!modeFile || !modeFile->is_object()) return WorkspaceMode::real;
  auto it = modeFile->find("demo");
  if (it == modeFile->end() || !it->is_boolean()) return WorkspaceMode::real;
  return it->get<bool>() ? WorkspaceMode::demo : WorkspaceMode::real;
}

void openWorkspace(std::shared_ptr<AppStorage> storage, QObject* context,
                   AppServices::Ready onReady, AppServices::Failed onFailed) {
  runInBackground(
      context,
      [storage] {
        try {
          return workspaceModeOf(storage->readJson(kModeFile));
        } catch (const std::exception& error) {
          appLogger("services").warn(std::string("Could not read mode.json: ") + error.what());
          return WorkspaceMode::real;
        }
      },
      [storage, context, onReady, onFailed](WorkspaceMode mode) {
        // The first frame shows neither the post list nor anything the housekeeping does: both
        // wait for AppServices::startAfterFirstFrame.
        AppServices::create(mode, storage, context, onReady, onFailed,
                            AppServicesOptions{.waitForFirstFrame = true});
      },
      [onFailed](std::exception_ptr error) {
        if (onFailed) onFailed(QString::fromStdString(describeError(error)));
      });
}

void switchWorkspace(WorkspaceMode mode, std::shared_ptr<AppStorage> storage, QObject* context,
                     AppServices::Ready onReady, AppServices::Failed onFailed) {
  AppServices::create(
      mode, storage, context,
      [storage, mode, context, onReady, onFailed](std::unique_ptr<AppServices> services) {
        // Hand the built services through the write; shared so the callbacks can copy it.
        auto holder = std::make_shared<std::unique_ptr<AppServices>>(std::move(services));
        runInBackground(
            context,
            [storage, mode] {
              Json file = Json::object();
              file["demo"] = mode == WorkspaceMode::demo;
              storage->writeJson(kModeFile, file);
            },
            [holder, onReady] {
              (*holder)->performStartupMaintenance();
              onReady(std::move(*holder));
            },
            [holder, onFailed](std::exception_ptr error) {
              holder->reset();  // the new services go; the caller keeps its own
              if (onFailed) onFailed(QString::fromStdString(describeError(error)));
            });
      },
      onFailed);
}

}  // namespace tolvara

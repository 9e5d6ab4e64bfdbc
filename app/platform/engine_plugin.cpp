#include "platform/engine_plugin.h"

#include <QLibrary>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/app_log.h"

namespace tolvara {
namespace {

std::mutex& pluginLock() {
  static std::mutex lock;
  return lock;
}

std::optional<std::filesystem::path>& chosenFolder() {
  static std::optional<std::filesystem::path> folder;
  return folder;
}

}  // namespace

std::filesystem::path enginePluginFolder() {
  {
    const std::lock_guard guard(pluginLock());
    if (chosenFolder() && !chosenFolder()->empty()) return *chosenFolder();
  }
  // The executable's own folder, read from the kernel: never from the environment or arguments.
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (executable.parent_path() / TOLVARA_ENGINES_FROM_BINARY).lexically_normal();
}

void setEnginePluginFolder(std::filesystem::path folder) {
  const std::lock_guard guard(pluginLock());
  chosenFolder() = std::move(folder);
}

std::string foreignEngineSentence(const std::string& what) {
  return what + " does not belong to this version. Reinstall TOLVARA to use it.";
}

std::string missingEngineSentence(const std::string& what) {
  return what + " is missing or damaged. Reinstall TOLVARA to use it.";
}

EnginePlugin openEnginePlugin(const std::string& name, const char* symbol,
                              const std::string& what) {
  const std::filesystem::path folder = enginePluginFolder();
  const std::lock_guard guard(pluginLock());
  // One answer per module and symbol: a module that failed is not retried on every file.
  static std::map<std::string, EnginePlugin> opened;
  const std::string key = folder.string() + '\n' + name + '\n' + symbol;
  if (const auto found = opened.find(key); found != opened.end()) return found->second;

  EnginePlugin plugin;
  const QString path = QString::fromStdString((folder / ("libtolvara_" + name + ".so")).string());
  // Kept to the end of the process: unloading would pull code from under objects still alive.
  static auto* const libraries = new std::vector<std::unique_ptr<QLibrary>>();
  auto* library = libraries->emplace_back(std::make_unique<QLibrary>(path)).get();
  library->setLoadHints(QLibrary::PreventUnloadHint);
  if (!library->load()) {
    appLogger("engines").warn("Cannot open " + path.toStdString() + ": " +
                              library->errorString().toStdString());
    plugin.error = missingEngineSentence(what);
    libraries->pop_back();
  } else if (QFunctionPointer entry = library->resolve(symbol); !entry) {
    appLogger("engines").warn("No " + std::string(symbol) + " in " + path.toStdString());
    plugin.error = foreignEngineSentence(what);
  } else {
    plugin.entry = reinterpret_cast<void*>(entry);
  }
  opened.emplace(key, plugin);
  return plugin;
}

}  // namespace tolvara

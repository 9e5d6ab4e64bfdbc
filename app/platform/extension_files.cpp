#include "platform/extension_files.h"

#include <QCoreApplication>
#include <system_error>

#include "platform/app_log.h"

#ifndef TOLVARA_EXTENSION_FILES_FROM_BINARY
#define TOLVARA_EXTENSION_FILES_FROM_BINARY "../share/tolvara/browser-extension"
#endif

namespace tolvara {

std::filesystem::path extensionFilesFolder(const std::filesystem::path& executableDir) {
  return (executableDir / TOLVARA_EXTENSION_FILES_FROM_BINARY).lexically_normal();
}

std::optional<std::filesystem::path> installedExtensionFiles() {
  const auto folder = extensionFilesFolder(QCoreApplication::applicationDirPath().toStdString());
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder;
}

bool revealExtensionFiles(const std::filesystem::path& folder,
                          const std::function<bool(const std::filesystem::path&)>& reveal) {
  std::error_code error;
  const auto chrome = folder / "chrome";
  const auto shown = std::filesystem::is_directory(chrome, error) ? chrome : folder;
  if (reveal && reveal(shown)) return true;
  appLogger("browser-bridge")
      .warn("Could not find the extension files: could not show " + shown.string());
  return false;
}

}  // namespace tolvara

// The browser extension's folder, when this copy of TOLVARA carries one: it sits with the other
// shared files (share/tolvara/browser-extension beside bin/), where a package that bundles the
// extension puts it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace tolvara {

// Where the folder would be for an executable in `executableDir`.
[[nodiscard]] std::filesystem::path extensionFilesFolder(
    const std::filesystem::path& executableDir);
// The folder of this copy when it exists.
[[nodiscard]] std::optional<std::filesystem::path> installedExtensionFiles();
// Shows the folder in the file manager: its "chrome" folder when it has one (what Chrome and Edge
// load), else the folder itself. False when nothing could be shown.
bool revealExtensionFiles(const std::filesystem::path& folder,
                          const std::function<bool(const std::filesystem::path&)>& reveal);

}  // namespace tolvara

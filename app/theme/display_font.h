// The interface's display font, Bricolage Grotesque, shipped with the application (it is not
// packaged for Debian) and registered with the text engine at start. Screens and cards ask for
// "Bricolage"; that name resolves to the registered family, never to a stand-in.
#pragma once

#include <QString>
#include <filesystem>
#include <optional>

namespace tolvara {

inline constexpr const char* kDisplayFontName = "Bricolage";
inline constexpr const char* kDisplayFontFamily = "Bricolage Grotesque";

// Where the font files ship, beside the executable in `executableDir` at the place the install
// gives them.
[[nodiscard]] std::filesystem::path displayFontFolder(const std::filesystem::path& executableDir);
[[nodiscard]] std::filesystem::path installedDisplayFontFolder();

// Registers every font file of the folder (once per folder) and points "Bricolage" at the
// family. Nothing on success, else why the font is missing.
[[nodiscard]] std::optional<QString> registerDisplayFont(const std::filesystem::path& folder);

}  // namespace tolvara

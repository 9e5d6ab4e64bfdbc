// The fonts the application keeps in its data folder: downloaded catalogue fonts (one folder per
// font and version, written whole through a staging folder, verified by SHA-256 when read),
// the preview cache of the catalogue browser and imported font files; and the readers of font
// files wherever they lie. Blocking: callers run these off the UI thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/font_files.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

namespace fs = std::filesystem;

// An argument these operations refuse ("No place for the font …", "Not a file name: …").
class FontStorageFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file name in the order it is written, with its bytes.
using FontFileBytes = std::vector<std::pair<std::string, std::string>>;

// The preview cache holds at most this many bytes, oldest first out.
inline constexpr std::uintmax_t kFontPreviewCacheBytes = 20971520;

// Not empty, no separator, not starting with ".": keeps every operation inside its folder and
// away from staging and hidden entries.
bool isPlainFontName(std::string_view name);

fs::path catalogFontsDirectory(const fs::path& dataDir);
fs::path fontPreviewsDirectory(const fs::path& dataDir);
fs::path importedFontsDirectory(const fs::path& dataDir);

std::optional<fs::path> importedFontPath(const fs::path& dataDir, std::string_view fileId);
std::optional<fs::path> saveImportedFont(const fs::path& dataDir, std::string_view fileId,
                                         std::string_view bytes);
// (file id, path) of every imported font file, in listing order.
std::vector<std::pair<std::string, fs::path>> listImportedFonts(const fs::path& dataDir);

// Writes the font's files into a new staging folder and moves it to `folder`, replacing an
// existing copy, then deletes the listed older folders. Staging folders over an hour old are
// cleared first. Throws FontStorageFailure for refused names, filesystem_error for the rest
// (after removing the staging folder).
void saveCatalogFont(const fs::path& dataDir, std::string_view folder, const FontFileBytes& files,
                     const std::vector<std::string>& replaced, Timestamp now);
// Adds font files to an installed font and then replaces its manifest in one step.
void addCatalogFontFiles(const fs::path& dataDir, std::string_view folder,
                         const FontFileBytes& files, std::string_view manifest);
void deleteCatalogFont(const fs::path& dataDir, std::string_view folder);
// The file's bytes when its SHA-256 is still `sha256` (lower-case hex); else nothing.
std::optional<std::string> readCatalogFontFile(const fs::path& dataDir, std::string_view folder,
                                               std::string_view file, std::string_view sha256);
std::vector<Json> readCatalogManifests(const fs::path& dataDir);
std::optional<std::string> readCatalogFontLicense(const fs::path& dataDir, std::string_view folder);

void saveFontPreview(const fs::path& dataDir, std::string_view id, std::string_view bytes);
// Reading a preview makes it the most recently used.
std::optional<std::string> readFontPreview(const fs::path& dataDir, std::string_view id);
// Downloaded fonts, previews and the saved catalogue; imported fonts stay.
void deleteFontDownloadData(const fs::path& dataDir);

bool fontFileExists(const fs::path& path);
// A stored path (a reference, a synced setting, the installed-fonts list) may name anything: only
// a regular file (links followed) with a font extension is opened.
bool isOpenableFontFile(const fs::path& path);
// Reads only the ranges the face listing needs.
std::vector<FontFace> readFontFacesOfFile(const fs::path& path);
std::optional<std::string> readFontFaceBytes(const fs::path& path, int index);

}  // namespace tolvara

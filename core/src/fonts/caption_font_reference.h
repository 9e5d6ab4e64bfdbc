// The stored record by which a picture names its font (caption styles, card text blocks, the
// text-card font in settings), the installed-font scan with its cache "installed-fonts.json",
// and the search that finds a reference's files among downloaded, given, imported and
// installed fonts. Blocking; the application runs the search off the UI thread and registers
// what it found there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fonts/font_catalog.h"
#include "fonts/font_files.h"
#include "fonts/font_installer.h"
#include "util/json.h"

namespace tolvara {

struct CaptionFontReference {
  std::string family;  // trimmed, never empty
  std::optional<std::string> path;
  std::optional<std::string> fileId;
  std::optional<CatalogFontSource> source;

  bool operator==(const CaptionFontReference&) const = default;
  [[nodiscard]] Json toJson() const;
  static std::optional<CaptionFontReference> tryParse(const Json& value);
  // "TOLVARA font: " + family.
  [[nodiscard]] std::string alias() const;
  // Alias, path, file id and source id joined by "|" ("null" for absent values).
  [[nodiscard]] std::string loadKey() const;
};

CaptionFontReference captionFontOf(const DownloadedFont& font);

// One usable face in one file.
struct FontSource {
  std::string path;
  FontFace face;

  bool operator==(const FontSource&) const = default;
};

class InstalledFontCatalog {
 public:
  InstalledFontCatalog() = default;
  // From the cache's entry objects; families in case-insensitive order.
  static InstalledFontCatalog fromEntries(const std::vector<Json>& entries);
  // The exact family, else the first equal ignoring case, else nothing.
  [[nodiscard]] std::vector<FontSource> facesOf(const std::string& family) const;
  [[nodiscard]] const std::vector<std::pair<std::string, std::vector<FontSource>>>& families()
      const {
    return byFamily_;
  }

 private:
  std::vector<std::pair<std::string, std::vector<FontSource>>> byFamily_;
};

struct FontScanJob {
  std::vector<std::filesystem::path> directories;
  std::map<std::string, Json> previous;  // path → its cached entry
};

inline constexpr std::size_t kMaxScannedFontFiles = 20000;

// Entries for every font file under the folders (links not followed), reusing a cached entry
// whose size and modification time still hold.
std::vector<Json> scanFontDirectories(const FontScanJob& job);
// The cached entries of "installed-fonts.json" by path; nothing readable gives none.
std::map<std::string, Json> cachedFontEntries(const std::optional<Json>& cache);
Json installedFontsCache(const std::vector<Json>& entries);

// The files to hand to the engine for one reference.
struct CaptionFontFiles {
  // Downloaded fonts: the files of the first subset, then each further subset with its files.
  std::vector<std::string> mainFiles;
  std::vector<std::pair<std::string, std::vector<std::string>>> subsets;  // subset, files
  std::vector<std::string> subsetOrder;  // every subset but the first, in the font's order
};

// The search order of a reference: its downloaded font, its own file, its imported copy, the
// installed faces of its family, and a downloaded font of the same family. Nothing when none
// of them yields a usable face. Unreadable files and faces are skipped.
std::optional<CaptionFontFiles> findCaptionFontFiles(const std::filesystem::path& dataDir,
                                                     const CaptionFontReference& font,
                                                     const InstalledFontCatalog& installed);

}  // namespace tolvara

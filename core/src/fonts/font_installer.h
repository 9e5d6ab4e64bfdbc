// Turns a catalogue font into files on this device: plans the subsets and weights to fetch,
// downloads them within the caps, refuses files that are not whole fonts, leaves out files that
// draw nothing here, fetches the licence and stores it all with a manifest of sizes and digests
// in one folder per font and version. Blocking; callers run it off the UI thread.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fonts/font_catalog.h"
#include "fonts/font_fetch.h"
#include "util/clock.h"
#include "util/json.h"

namespace tolvara {

inline constexpr std::size_t kFontInstallCap = 62914560;  // 60 MiB for one install
inline constexpr std::size_t kMaxFontInstallFiles = 60;
inline constexpr std::int64_t kLargeFontBytes = 5242880;  // asked about above 5 MiB

struct DownloadedFontFile {
  std::string subset;
  int weight = 400;
  std::string file;
  std::int64_t bytes = 0;
  std::string sha256;

  auto operator<=>(const DownloadedFontFile&) const = default;
  [[nodiscard]] Json toJson() const;
  static std::optional<DownloadedFontFile> tryParse(const Json& value);
};

struct DownloadedFont {
  std::string id;
  std::string version;
  std::string family;
  std::string category;
  std::string license;
  Timestamp installedAt;
  std::vector<std::string> subsets;  // the primary one first
  std::vector<DownloadedFontFile> files;

  bool operator==(const DownloadedFont&) const = default;
  [[nodiscard]] std::vector<int> weights() const;
  [[nodiscard]] std::int64_t totalBytes() const;
  [[nodiscard]] CatalogFontSource source() const;
  [[nodiscard]] std::string folderName() const { return id + "@" + version; }
  [[nodiscard]] DownloadedFont copyWith(std::vector<DownloadedFontFile> newFiles) const;
  // The "manifest.json" object.
  [[nodiscard]] Json toJson() const;
  static std::optional<DownloadedFont> tryParse(const Json& value);
};

struct FontInstallPlan {
  FontFamilyDetail detail;
  std::vector<FontFilePlan> files;
  std::optional<std::int64_t> largeBytes;

  // Large-script files whose size is unknown or above 5 MiB: ask the user first.
  [[nodiscard]] bool isLarge() const;
};

struct FontInstallProgress {
  int done = 0;
  int total = 0;
};

using FontDrawCheck = std::function<bool(const std::string& fontBytes)>;
using FontInstallProgressCallback = std::function<void(FontInstallProgress)>;
using AddedFontFiles = std::vector<std::pair<DownloadedFontFile, std::string>>;

class FontInstaller {
 public:
  FontInstaller(FontHttpClient client, std::filesystem::path dataDir, FontEndpoints endpoints,
                Clock clock, FontDrawCheck drawCheck);

  FontFamilyDetail detail(const std::string& id) const;
  FontInstallPlan plan(const std::string& id) const;
  DownloadedFont install(const FontInstallPlan& plan, const FontInstallCancel& cancel,
                         const FontInstallProgressCallback& onProgress) const;
  // The font with the new files, and each new file with its bytes.
  std::pair<DownloadedFont, AddedFontFiles> addWeights(
      const DownloadedFont& font, const FontFamilyDetail& detail, const std::vector<int>& weights,
      const FontInstallCancel& cancel, const FontInstallProgressCallback& onProgress) const;

 private:
  std::vector<std::pair<FontFilePlan, std::string>> download(
      const std::string& id, const std::string& version, const std::string& family,
      const std::vector<FontFilePlan>& files, const FontInstallCancel& cancel,
      const FontInstallProgressCallback& onProgress, std::int64_t alreadyBytes,
      std::chrono::steady_clock::time_point until) const;

  FontHttpClient client_;
  std::filesystem::path dataDir_;
  FontEndpoints endpoints_;
  Clock clock_;
  FontDrawCheck drawCheck_;
};

// The installed fonts, by their manifests, sorted by lower-cased family.
std::vector<DownloadedFont> listDownloadedFonts(const std::filesystem::path& dataDir);

}  // namespace tolvara

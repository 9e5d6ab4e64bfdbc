// The public font catalogue: its list (kept in "font-catalog.json" for 14 days), search and
// labels, the licences accepted, the description of one family with its weights and files, and
// the rate limit of preview downloads. Blocking; callers run it off the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/font_fetch.h"
#include "util/clock.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

// An answer of the service that cannot be read; turned into a sentence by the callers.
class FontFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kFontAnswerUnreadable =
    "The font service sent an answer TOLVARA could not read.";

inline constexpr std::size_t kFontListCap = 8388608;
inline constexpr std::size_t kFontDetailCap = 2097152;
inline constexpr std::size_t kFontLicenseCap = 1048576;
inline constexpr std::size_t kFontFileCap = 31457280;

bool isFontId(std::string_view text);               // ^[a-z0-9][a-z0-9-]{0,99}$
bool isFontVersion(std::string_view text);          // ^\d{1,6}\.\d{1,6}\.\d{1,6}$
bool isFontSubsetName(std::string_view text);       // ^[a-z][a-z0-9-]{0,49}$
bool isCatalogFontFileName(std::string_view text);  // <subset>-<3 digits>-normal.ttf

struct FontEndpoints {
  std::string apiBase;       // …/v1/fonts
  std::string filesBase;     // …/fontsource/fonts
  std::string packagesBase;  // …/npm/@fontsource

  [[nodiscard]] std::string detail(std::string_view id) const;
  [[nodiscard]] std::string file(std::string_view id, std::string_view version,
                                 std::string_view fileName) const;
  [[nodiscard]] std::string preview(std::string_view id, std::string_view fileName) const;
  [[nodiscard]] std::string license(std::string_view id, std::string_view version) const;
};

// Where a downloaded font comes from; equal by id and version.
struct CatalogFontSource {
  std::string id;
  std::string version;
  std::optional<std::int64_t> bytes;

  bool operator==(const CatalogFontSource& other) const {
    return id == other.id && version == other.version;
  }
  [[nodiscard]] Json toJson() const;
  static std::optional<CatalogFontSource> tryParse(const Json& value);
};

struct FontCatalogEntry {
  std::string id;
  std::string family;
  std::string category;
  std::string license;
  std::string defSubset;
  std::vector<std::string> subsets;
  std::vector<int> weights;

  bool operator==(const FontCatalogEntry&) const = default;
  // "latin" (else the default subset), "-", the weight nearest 400, "-normal.ttf".
  [[nodiscard]] std::string previewFile() const;
  [[nodiscard]] Json toJson() const;
  // Nothing for a row that is not usable: a bad id, a refused licence, id or category, no normal
  // style, or no usable subset or weight (also when "subsets" or "weights" is no list).
  static std::optional<FontCatalogEntry> tryParse(const Json& value);
};

struct FontCatalog {
  Timestamp fetchedAt;
  std::vector<FontCatalogEntry> entries;

  [[nodiscard]] std::vector<FontCatalogEntry> search(
      std::string_view query, const std::optional<std::string>& category = std::nullopt,
      const std::optional<std::string>& subset = std::nullopt) const;
  // Older than 14 days, or dated in the future.
  [[nodiscard]] bool isStale(Timestamp now) const;
  [[nodiscard]] Json toJson() const;
  static std::optional<FontCatalog> tryFromJson(const std::optional<Json>& value);
  // Throws FontFormatError when the answer is no list or holds no usable row.
  static FontCatalog fromFontsource(const Json& answer, Timestamp now);
};

struct FontCatalogResult {
  FontCatalog catalog;
  bool savedFallback = false;
};

// The saved list while it is fresh (unless `refresh`), else a new one from the service, saved.
// When fetching fails with a sentence, a saved list of any age is answered instead.
FontCatalogResult loadFontCatalog(const std::filesystem::path& dataDir,
                                  const FontHttpClient& client, const Clock& clock,
                                  const FontEndpoints& endpoints, bool refresh);

struct FontFilePlan {
  std::string subset;
  int weight = 400;

  auto operator<=>(const FontFilePlan&) const = default;
  [[nodiscard]] std::string fileName() const;  // "latin-700-normal.ttf"
};

struct FontFamilyDetail {
  std::string id;
  std::string family;
  std::string npmVersion;
  std::string category;
  std::string license;
  std::string defSubset;
  std::vector<int> weights;
  std::map<int, std::set<std::string>> subsetsByWeight;

  // Throws FontDownloadException with the sentence the user sees.
  static FontFamilyDetail parse(const Json& answer, std::string_view id);
  [[nodiscard]] std::vector<int> defaultWeights() const;
  [[nodiscard]] std::vector<std::string> subsetsOf(const std::vector<int>& weights) const;
  [[nodiscard]] std::vector<FontFilePlan> filesFor(const std::vector<int>& weights) const;
};

// Family names compare as the user reads them: lower case beyond ASCII.
std::string lowerFamily(std::string_view family);

bool isAllowedFontLicense(std::string_view license);
std::string fontLicenseLabel(std::string_view license);
std::string fontCategoryLabel(std::string_view category);
bool isLargeScriptSubset(std::string_view subset);
// Ties go to the lower weight.
int nearestFontWeight(std::vector<int> weights, int target);
// "latin", the default subset, "latin-ext", then the others by name.
std::vector<std::string> orderSubsets(std::vector<std::string> subsets, std::string_view defSubset);

// At most 20 preview downloads in any 60 seconds.
class FontPreviewLimiter {
 public:
  explicit FontPreviewLimiter(Clock clock = systemClock) : clock_(std::move(clock)) {}
  bool tryStart();

 private:
  Clock clock_;
  std::deque<Timestamp> starts_;
};

}  // namespace tolvara

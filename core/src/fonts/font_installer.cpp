#include "fonts/font_installer.h"

#include <algorithm>
#include <set>

#include "fonts/font_files.h"
#include "fonts/font_storage.h"
#include "util/ascii.h"
#include "util/digest.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

bool isSha256Hex(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// A licence text, not an error page or a stub.
bool looksLikeLicenseText(const std::string& bytes) {
  const std::string text = trimSpaceStart(sanitizeUtf8(bytes));
  return codePointCount(text) >= 32 && !text.starts_with("<");
}

std::string manifestText(const DownloadedFont& font) {
  return font.toJson().dump(2);
}

}  // namespace

Json DownloadedFontFile::toJson() const {
  Json json = Json::object();
  json["subset"] = subset;
  json["weight"] = weight;
  json["file"] = file;
  json["bytes"] = bytes;
  json["sha256"] = sha256;
  return json;
}

std::optional<DownloadedFontFile> DownloadedFontFile::tryParse(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto subset = value.find("subset");
  const auto weight = value.find("weight");
  const auto file = value.find("file");
  const auto bytes = value.find("bytes");
  const auto sha = value.find("sha256");
  if (subset == value.end() || !subset->is_string() || weight == value.end() ||
      !json::isInteger(*weight) || file == value.end() || !file->is_string() ||
      bytes == value.end() || !json::isInteger(*bytes) || sha == value.end() || !sha->is_string())
    return std::nullopt;
  DownloadedFontFile parsed{subset->get<std::string>(), 0, file->get<std::string>(),
                            bytes->get<std::int64_t>(), sha->get<std::string>()};
  const std::int64_t w = weight->get<std::int64_t>();
  if (w < 0 || w > 100000) return std::nullopt;
  parsed.weight = int(w);
  if (!isCatalogFontFileName(parsed.file) || !isSha256Hex(parsed.sha256) ||
      !isFontSubsetName(parsed.subset))
    return std::nullopt;
  return parsed;
}

std::vector<int> DownloadedFont::weights() const {
  std::set<int> all;
  for (const DownloadedFontFile& file : files) all.insert(file.weight);
  return {all.begin(), all.end()};
}

std::int64_t DownloadedFont::totalBytes() const {
  std::int64_t total = 0;
  for (const DownloadedFontFile& file : files) total += file.bytes;
  return total;
}

CatalogFontSource DownloadedFont::source() const {
  return {id, version, totalBytes()};
}

DownloadedFont DownloadedFont::copyWith(std::vector<DownloadedFontFile> newFiles) const {
  DownloadedFont copy = *this;
  copy.files = std::move(newFiles);
  return copy;
}

Json DownloadedFont::toJson() const {
  Json json = Json::object();
  json["schema"] = 1;
  json["provider"] = "fontsource";
  json["id"] = id;
  json["version"] = version;
  json["family"] = family;
  json["category"] = category;
  json["license"] = license;
  json["installedAt"] = formatTimestamp(installedAt);
  Json subsetList = Json::array();
  for (const std::string& subset : subsets) subsetList.push_back(subset);
  json["subsets"] = subsetList;
  Json fileList = Json::array();
  for (const DownloadedFontFile& file : files) fileList.push_back(file.toJson());
  json["files"] = fileList;
  return json;
}

std::optional<DownloadedFont> DownloadedFont::tryParse(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> std::optional<std::string> {
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto provider = text("provider");
  const auto id = text("id");
  const auto version = text("version");
  const auto family = text("family");
  const auto category = text("category");
  const auto license = text("license");
  const auto files = value.find("files");
  const auto subsets = value.find("subsets");
  if (provider != "fontsource" || !id || !version || !family || !category || !license ||
      !isFontId(*id) || !isFontVersion(*version) || isBlank(*family) || files == value.end() ||
      !files->is_array() || subsets == value.end() || !subsets->is_array())
    return std::nullopt;
  DownloadedFont font;
  font.id = *id;
  font.version = *version;
  font.family = trimSpace(*family);
  font.category = *category;
  font.license = *license;
  for (const Json& file : *files)
    if (auto parsed = DownloadedFontFile::tryParse(file)) font.files.push_back(std::move(*parsed));
  for (const Json& subset : *subsets)
    if (subset.is_string() && isFontSubsetName(subset.get<std::string>()))
      font.subsets.push_back(subset.get<std::string>());
  if (font.files.empty() || font.subsets.empty()) return std::nullopt;
  const bool primary = std::any_of(font.files.begin(), font.files.end(), [&](const auto& file) {
    return file.subset == font.subsets.front();
  });
  if (!primary) return std::nullopt;
  const auto installed = text("installedAt");
  const auto when = installed ? parseTimestamp(*installed) : std::nullopt;
  font.installedAt = when.value_or(fromLocalCivil(1970, 1, 1, 0, 0, 0));
  return font;
}

bool FontInstallPlan::isLarge() const {
  const bool large = std::any_of(files.begin(), files.end(), [](const FontFilePlan& file) {
    return isLargeScriptSubset(file.subset);
  });
  return large && (!largeBytes || *largeBytes > kLargeFontBytes);
}

FontInstaller::FontInstaller(FontHttpClient client, std::filesystem::path dataDir,
                             FontEndpoints endpoints, Clock clock, FontDrawCheck drawCheck)
    : client_(std::move(client)),
      dataDir_(std::move(dataDir)),
      endpoints_(std::move(endpoints)),
      clock_(std::move(clock)),
      drawCheck_(std::move(drawCheck)) {}

FontFamilyDetail FontInstaller::detail(const std::string& id) const {
  const std::string bytes = fetchFontBytes(client_, endpoints_.detail(id), kFontDetailCap);
  std::optional<Json> answer;
  if (isValidUtf8(bytes)) answer = json::tryParseText(bytes);
  if (!answer) {
    client_.log("The answer about the font " + id + " could not be read: not UTF-8 JSON");
    throw FontDownloadException(kFontAnswerUnreadable);
  }
  return FontFamilyDetail::parse(*answer, id);
}

FontInstallPlan FontInstaller::plan(const std::string& id) const {
  FontInstallPlan plan{detail(id), {}, std::nullopt};
  plan.files = plan.detail.filesFor(plan.detail.defaultWeights());
  if (plan.files.empty())
    throw FontDownloadException(plan.detail.family + " is not offered as a file TOLVARA can use.");
  if (plan.files.size() > kMaxFontInstallFiles)
    throw FontDownloadException(plan.detail.family +
                                " comes in too many files for TOLVARA to use.");
  std::int64_t large = 0;
  bool anyLarge = false;
  for (const FontFilePlan& file : plan.files) {
    if (!isLargeScriptSubset(file.subset)) continue;
    anyLarge = true;
    const auto size = fetchFontFileSize(
        client_, endpoints_.file(plan.detail.id, plan.detail.npmVersion, file.fileName()));
    if (!size) return plan;
    large += *size;
  }
  if (anyLarge) plan.largeBytes = large;
  return plan;
}

std::vector<std::pair<FontFilePlan, std::string>> FontInstaller::download(
    const std::string& id, const std::string& version, const std::string& family,
    const std::vector<FontFilePlan>& files, const FontInstallCancel& cancel,
    const FontInstallProgressCallback& onProgress, std::int64_t alreadyBytes,
    std::chrono::steady_clock::time_point until) const {
  // However the plan was made, an install fetches no more files than a plan may hold.
  if (files.size() > kMaxFontInstallFiles)
    throw FontDownloadException(family + " comes in too many files for TOLVARA to use.");
  const int total = int(files.size());
  if (onProgress) onProgress({0, total});
  std::vector<std::pair<FontFilePlan, std::string>> fetched;
  std::int64_t earlier = alreadyBytes;
  for (const FontFilePlan& file : files) {
    if (cancel.cancelled.load()) throw FontInstallCancelled();
    // The install's own cap and the file's, whichever ends first; both fail with one sentence.
    const std::int64_t room = std::int64_t(kFontInstallCap) - earlier;
    if (room < 0) throw FontDownloadException(kFontTooLarge);
    const std::size_t cap = std::min(kFontFileCap, std::size_t(room));
    const int done = int(fetched.size());
    std::string bytes = fetchFontBytes(
        client_, endpoints_.file(id, version, file.fileName()), cap, &cancel,
        [&](std::size_t) {
          if (onProgress) onProgress({done, total});
        },
        until);
    if (!isWholeFontFile(bytes)) {
      client_.log("Refused " + file.fileName() + " of " + id + "@" + version +
                  ": not a whole font file (" + std::to_string(bytes.size()) + " bytes)");
      throw FontDownloadException("TOLVARA could not use the file it got for " + family +
                                  ", so it was not installed.");
    }
    earlier += std::int64_t(bytes.size());
    fetched.emplace_back(file, std::move(bytes));
  }
  std::vector<std::pair<FontFilePlan, std::string>> kept;
  for (auto& [file, bytes] : fetched) {
    if (cancel.cancelled.load()) throw FontInstallCancelled();
    // A file the font engine refuses (a hostile table, say) draws nothing here either; the
    // user hears this installer's sentence, not the engine's words.
    bool draws = false;
    std::string why = "it draws nothing here";
    try {
      draws = drawCheck_ && drawCheck_(bytes);
    } catch (const FontInstallCancelled&) {
      throw;
    } catch (const std::exception& refused) {
      why = std::string("the draw check failed: ") + refused.what();
    }
    if (draws) {
      kept.emplace_back(file, std::move(bytes));
    } else {
      client_.log("Left out " + file.fileName() + " of " + id + "@" + version + ": " + why);
    }
  }
  if (kept.empty())
    throw FontDownloadException(
        "This font cannot be drawn on this device, so it was not installed.");
  return kept;
}

namespace {

std::vector<DownloadedFontFile> describe(
    const std::vector<std::pair<FontFilePlan, std::string>>& kept) {
  std::vector<DownloadedFontFile> files;
  for (const auto& [plan, bytes] : kept)
    files.push_back(
        {plan.subset, plan.weight, plan.fileName(), std::int64_t(bytes.size()), sha256Hex(bytes)});
  return files;
}

}  // namespace

DownloadedFont FontInstaller::install(const FontInstallPlan& plan, const FontInstallCancel& cancel,
                                      const FontInstallProgressCallback& onProgress) const {
  const FontFamilyDetail& detail = plan.detail;
  const auto until = std::chrono::steady_clock::now() + client_.installTimeout;
  const auto kept = download(detail.id, detail.npmVersion, detail.family, plan.files, cancel,
                             onProgress, 0, until);
  std::vector<std::string> subsets;
  for (const auto& [file, bytes] : kept)
    if (std::find(subsets.begin(), subsets.end(), file.subset) == subsets.end())
      subsets.push_back(file.subset);
  subsets = orderSubsets(subsets, detail.defSubset);

  const std::string licence =
      fetchFontBytes(client_, endpoints_.license(detail.id, detail.npmVersion), kFontLicenseCap,
                     &cancel, {}, until);
  if (!looksLikeLicenseText(licence))
    throw FontDownloadException("The licence of " + detail.family +
                                " could not be read, so it was not installed.");
  if (cancel.cancelled.load()) throw FontInstallCancelled();

  DownloadedFont font{detail.id,      detail.npmVersion, detail.family, detail.category,
                      detail.license, clock_(),          subsets,       describe(kept)};
  std::vector<std::string> replaced;
  for (const DownloadedFont& installed : listDownloadedFonts(dataDir_))
    if (installed.id == font.id) replaced.push_back(installed.folderName());
  FontFileBytes contents;
  for (const auto& [file, bytes] : kept) contents.emplace_back(file.fileName(), bytes);
  contents.emplace_back("LICENSE", licence);
  contents.emplace_back("manifest.json", manifestText(font));
  saveCatalogFont(dataDir_, font.folderName(), contents, replaced, clock_());
  client_.log("Downloaded the font " + font.folderName() + ": " +
              std::to_string(font.files.size()) + " files, " + std::to_string(font.totalBytes()) +
              " bytes, " + std::to_string(font.subsets.size()) + " subsets");
  return font;
}

std::pair<DownloadedFont, AddedFontFiles> FontInstaller::addWeights(
    const DownloadedFont& font, const FontFamilyDetail& detail, const std::vector<int>& weights,
    const FontInstallCancel& cancel, const FontInstallProgressCallback& onProgress) const {
  std::vector<FontFilePlan> wanted;
  for (const std::string& subset : font.subsets) {
    for (const int weight : weights) {
      const FontFilePlan plan{subset, weight};
      const auto offered = detail.subsetsByWeight.find(weight);
      if (offered == detail.subsetsByWeight.end() || !offered->second.contains(subset)) continue;
      const bool present = std::any_of(font.files.begin(), font.files.end(), [&](const auto& file) {
        return file.file == plan.fileName();
      });
      if (!present && std::find(wanted.begin(), wanted.end(), plan) == wanted.end())
        wanted.push_back(plan);
    }
  }
  if (font.files.size() + wanted.size() > kMaxFontInstallFiles)
    throw FontDownloadException(font.family + " would be too many files for TOLVARA to use.");
  if (wanted.empty()) return {font, {}};
  const auto kept =
      download(font.id, font.version, font.family, wanted, cancel, onProgress, font.totalBytes(),
               std::chrono::steady_clock::now() + client_.installTimeout);
  const std::vector<DownloadedFontFile> added = describe(kept);
  std::vector<DownloadedFontFile> files = font.files;
  files.insert(files.end(), added.begin(), added.end());
  const DownloadedFont updated = font.copyWith(files);
  FontFileBytes contents;
  AddedFontFiles result;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    contents.emplace_back(added[i].file, kept[i].second);
    result.emplace_back(added[i], kept[i].second);
  }
  addCatalogFontFiles(dataDir_, updated.folderName(), contents, manifestText(updated));
  return {updated, result};
}

std::vector<DownloadedFont> listDownloadedFonts(const std::filesystem::path& dataDir) {
  std::vector<DownloadedFont> fonts;
  for (const Json& manifest : readCatalogManifests(dataDir))
    if (auto font = DownloadedFont::tryParse(manifest)) fonts.push_back(std::move(*font));
  std::stable_sort(fonts.begin(), fonts.end(),
                   [](const DownloadedFont& a, const DownloadedFont& b) {
                     return lowerFamily(a.family) < lowerFamily(b.family);
                   });
  return fonts;
}

}  // namespace tolvara

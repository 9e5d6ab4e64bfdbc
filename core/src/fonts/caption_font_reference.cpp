#include "fonts/caption_font_reference.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "fonts/font_storage.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

std::optional<std::string> nonEmptyString(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

bool sameFamily(const std::string& a, const std::string& b) {
  return a == b || lowerFamily(a) == lowerFamily(b);
}

// The faces of one file as candidates: those of the family, else all of them.
std::vector<FontSource> candidatesOf(const fs::path& path, const std::string& family) {
  std::vector<FontSource> all;
  std::vector<FontSource> same;
  for (const FontFace& face : readFontFacesOfFile(path)) {
    all.push_back({path.string(), face});
    if (sameFamily(face.family, family)) same.push_back(all.back());
  }
  return same.empty() ? all : same;
}

std::optional<CaptionFontFiles> fromDownloaded(const fs::path& dataDir,
                                               const CaptionFontReference& font, bool bySource) {
  const std::vector<DownloadedFont> fonts = listDownloadedFonts(dataDir);
  const auto found = std::find_if(fonts.begin(), fonts.end(), [&](const DownloadedFont& d) {
    return bySource ? d.id == font.source->id : sameFamily(d.family, font.family);
  });
  if (found == fonts.end()) return std::nullopt;
  std::map<std::string, std::vector<std::string>> bySubset;
  for (const DownloadedFontFile& file : found->files) {
    auto bytes = readCatalogFontFile(dataDir, found->folderName(), file.file, file.sha256);
    if (bytes) bySubset[file.subset].push_back(std::move(*bytes));
  }
  const std::string& first = found->subsets.front();
  if (bySubset[first].empty()) return std::nullopt;
  CaptionFontFiles files;
  files.mainFiles = bySubset[first];
  for (std::size_t i = 1; i < found->subsets.size(); ++i) {
    const std::string& subset = found->subsets[i];
    files.subsetOrder.push_back(subset);
    if (!bySubset[subset].empty()) files.subsets.emplace_back(subset, bySubset[subset]);
  }
  return files;
}

std::int64_t millisSinceEpoch(fs::file_time_type time) {
  const auto system = std::chrono::file_clock::to_sys(time);
  return std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
}

Json scanEntry(const fs::path& path, const std::map<std::string, Json>& previous) {
  Json entry = Json::object();
  entry["path"] = path.string();
  std::error_code error;
  const auto size = fs::file_size(path, error);
  const auto modified = error ? fs::file_time_type() : fs::last_write_time(path, error);
  if (error) {
    entry["size"] = -1;
    entry["modified"] = -1;
    entry["faces"] = Json::array();
    return entry;
  }
  entry["size"] = std::int64_t(size);
  entry["modified"] = millisSinceEpoch(modified);
  if (const auto cached = previous.find(path.string()); cached != previous.end()) {
    const Json& old = cached->second;
    const auto faces = old.find("faces");
    if (old.value("size", Json()) == entry["size"] &&
        old.value("modified", Json()) == entry["modified"] && faces != old.end() &&
        faces->is_array())
      return old;
  }
  Json faces = Json::array();
  for (const FontFace& face : readFontFacesOfFile(path)) faces.push_back(face.toJson());
  entry["faces"] = faces;
  return entry;
}

}  // namespace

Json CaptionFontReference::toJson() const {
  Json json = Json::object();
  json["family"] = family;
  if (path) json["path"] = *path;
  if (fileId) json["fileId"] = *fileId;
  if (source) json["source"] = source->toJson();
  return json;
}

std::optional<CaptionFontReference> CaptionFontReference::tryParse(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto family = value.find("family");
  if (family == value.end() || !family->is_string()) return std::nullopt;
  CaptionFontReference font;
  font.family = trimSpace(family->get<std::string>());
  if (font.family.empty()) return std::nullopt;
  font.path = nonEmptyString(value, "path");
  font.fileId = nonEmptyString(value, "fileId");
  if (const auto source = value.find("source"); source != value.end())
    font.source = CatalogFontSource::tryParse(*source);
  return font;
}

std::string CaptionFontReference::alias() const {
  return "TOLVARA font: " + family;
}

std::string CaptionFontReference::loadKey() const {
  return alias() + "|" + path.value_or("null") + "|" + fileId.value_or("null") + "|" +
         (source ? source->id : std::string("null"));
}

CaptionFontReference captionFontOf(const DownloadedFont& font) {
  return {font.family, std::nullopt, std::nullopt, font.source()};
}

InstalledFontCatalog InstalledFontCatalog::fromEntries(const std::vector<Json>& entries) {
  InstalledFontCatalog catalog;
  std::map<std::string, std::size_t> index;
  for (const Json& entry : entries) {
    if (!entry.is_object()) continue;
    const auto path = entry.find("path");
    const auto faces = entry.find("faces");
    if (path == entry.end() || !path->is_string() || faces == entry.end() || !faces->is_array())
      continue;
    for (const Json& value : *faces) {
      const auto face = FontFace::tryParse(value);
      if (!face) continue;
      auto [it, added] = index.emplace(face->family, catalog.byFamily_.size());
      if (added) catalog.byFamily_.emplace_back(face->family, std::vector<FontSource>{});
      catalog.byFamily_[it->second].second.push_back({path->get<std::string>(), *face});
    }
  }
  std::stable_sort(
      catalog.byFamily_.begin(), catalog.byFamily_.end(),
      [](const auto& a, const auto& b) { return lowerFamily(a.first) < lowerFamily(b.first); });
  return catalog;
}

std::vector<FontSource> InstalledFontCatalog::facesOf(const std::string& family) const {
  for (const auto& [name, sources] : byFamily_)
    if (name == family) return sources;
  for (const auto& [name, sources] : byFamily_)
    if (sameFamily(name, family)) return sources;
  return {};
}

std::vector<Json> scanFontDirectories(const FontScanJob& job) {
  std::vector<fs::path> files;
  std::set<std::string> seen;
  for (const fs::path& directory : job.directories) {
    std::error_code error;
    if (!fs::is_directory(directory, error)) continue;
    fs::recursive_directory_iterator it(directory, fs::directory_options::skip_permission_denied,
                                        error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (files.size() >= kMaxScannedFontFiles) break;
      std::error_code entryError;
      if (!it->is_regular_file(entryError) || it->is_symlink(entryError)) continue;
      if (!isFontFilePath(it->path().filename().string())) continue;
      if (seen.insert(it->path().string()).second) files.push_back(it->path());
    }
  }
  std::vector<Json> entries;
  for (const fs::path& path : files) entries.push_back(scanEntry(path, job.previous));
  return entries;
}

std::map<std::string, Json> cachedFontEntries(const std::optional<Json>& cache) {
  std::map<std::string, Json> entries;
  if (!cache || !cache->is_object()) return entries;
  const auto list = cache->find("entries");
  if (list == cache->end() || !list->is_array()) return entries;
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    const auto path = entry.find("path");
    if (path != entry.end() && path->is_string()) entries[path->get<std::string>()] = entry;
  }
  return entries;
}

Json installedFontsCache(const std::vector<Json>& entries) {
  Json cache = Json::object();
  cache["version"] = 1;
  cache["entries"] = Json(entries);
  return cache;
}

std::optional<CaptionFontFiles> findCaptionFontFiles(const fs::path& dataDir,
                                                     const CaptionFontReference& font,
                                                     const InstalledFontCatalog& installed) {
  if (font.source)
    if (auto files = fromDownloaded(dataDir, font, true)) return files;

  std::vector<FontSource> candidates;
  if (font.path && fontFileExists(*font.path)) candidates = candidatesOf(*font.path, font.family);
  if (candidates.empty() && font.fileId)
    if (const auto imported = importedFontPath(dataDir, *font.fileId))
      candidates = candidatesOf(*imported, font.family);
  const bool own = !candidates.empty();
  for (const FontSource& source : installed.facesOf(font.family))
    if (!own || !font.path || source.path != *font.path) candidates.push_back(source);
  if (candidates.empty()) return font.source ? std::nullopt : fromDownloaded(dataDir, font, false);

  std::vector<FontFace> faces;
  for (const FontSource& candidate : candidates) faces.push_back(candidate.face);
  auto carrying = [&](const std::optional<FontFace>& face) -> const FontSource* {
    if (!face) return nullptr;
    for (const FontSource& candidate : candidates)
      if (candidate.face == *face) return &candidate;
    return nullptr;
  };
  const FontSource* regular = carrying(regularFaceOf(faces));
  if (!regular) return std::nullopt;
  std::vector<const FontSource*> chosen = {regular};
  const FontSource* bold = carrying(boldFaceOf(faces));
  if (bold && !(*bold == *regular)) chosen.push_back(bold);

  CaptionFontFiles files;
  for (const FontSource* source : chosen)
    if (auto bytes = readFontFaceBytes(source->path, source->face.index))
      files.mainFiles.push_back(std::move(*bytes));
  if (files.mainFiles.empty()) return std::nullopt;
  return files;
}

}  // namespace tolvara

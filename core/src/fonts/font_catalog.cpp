#include "fonts/font_catalog.h"

#include <algorithm>
#include <cstdlib>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "storage/json_file.h"
#include "util/ascii.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

const std::set<std::string, std::less<>> kAcceptedLicenses = {"ofl-1.1", "apache-2.0", "ufl-1.0",
                                                              "cc0-1.0", "unlicense",  "mit"};
const std::set<std::string, std::less<>> kRefusedIds = {"noto-color-emoji", "noto-emoji"};
const std::set<std::string, std::less<>> kRefusedCategories = {"icons", "other"};
const std::set<std::string, std::less<>> kLargeScripts = {
    "japanese", "korean", "chinese-simplified", "chinese-traditional", "chinese-hongkong"};

bool isLowerOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isDigits(std::string_view text, std::size_t min, std::size_t max) {
  if (text.size() < min || text.size() > max) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const Json* stringMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &*it : nullptr;
}

Json stringArray(const std::vector<std::string>& values) {
  Json array = Json::array();
  for (const std::string& value : values) array.push_back(value);
  return array;
}

}  // namespace

bool isFontId(std::string_view text) {
  if (text.empty() || text.size() > 100 || !isLowerOrDigit(text[0])) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return isLowerOrDigit(c) || c == '-'; });
}

bool isFontVersion(std::string_view text) {
  const std::size_t first = text.find('.');
  if (first == std::string_view::npos) return false;
  const std::size_t second = text.find('.', first + 1);
  if (second == std::string_view::npos) return false;
  return isDigits(text.substr(0, first), 1, 6) &&
         isDigits(text.substr(first + 1, second - first - 1), 1, 6) &&
         isDigits(text.substr(second + 1), 1, 6);
}

bool isFontSubsetName(std::string_view text) {
  if (text.empty() || text.size() > 50 || text[0] < 'a' || text[0] > 'z') return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return isLowerOrDigit(c) || c == '-'; });
}

bool isCatalogFontFileName(std::string_view text) {
  constexpr std::string_view suffix = "-normal.ttf";
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  if (text.size() < 5 || text[text.size() - 4] != '-') return false;
  return isDigits(text.substr(text.size() - 3), 3, 3) &&
         isFontSubsetName(text.substr(0, text.size() - 4));
}

std::string FontEndpoints::detail(std::string_view id) const {
  return apiBase + "/" + std::string(id);
}

std::string FontEndpoints::file(std::string_view id, std::string_view version,
                                std::string_view fileName) const {
  return filesBase + "/" + std::string(id) + "@" + std::string(version) + "/" +
         std::string(fileName);
}

std::string FontEndpoints::preview(std::string_view id, std::string_view fileName) const {
  return filesBase + "/" + std::string(id) + "@latest/" + std::string(fileName);
}

std::string FontEndpoints::license(std::string_view id, std::string_view version) const {
  return packagesBase + "/" + std::string(id) + "@" + std::string(version) + "/LICENSE";
}

Json CatalogFontSource::toJson() const {
  Json json = Json::object();
  json["provider"] = "fontsource";
  json["id"] = id;
  json["version"] = version;
  if (bytes) json["bytes"] = *bytes;
  return json;
}

std::optional<CatalogFontSource> CatalogFontSource::tryParse(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* provider = stringMember(value, "provider");
  const Json* id = stringMember(value, "id");
  const Json* version = stringMember(value, "version");
  if (!provider || *provider != "fontsource" || !id || !version) return std::nullopt;
  CatalogFontSource source{id->get<std::string>(), version->get<std::string>(), std::nullopt};
  if (!isFontId(source.id) || !isFontVersion(source.version)) return std::nullopt;
  const auto bytes = value.find("bytes");
  if (bytes != value.end() && json::isInteger(*bytes) && bytes->get<std::int64_t>() > 0)
    source.bytes = bytes->get<std::int64_t>();
  return source;
}

std::string FontCatalogEntry::previewFile() const {
  const bool latin = std::find(subsets.begin(), subsets.end(), "latin") != subsets.end();
  return (latin ? std::string("latin") : defSubset) + "-" +
         std::to_string(nearestFontWeight(weights, 400)) + "-normal.ttf";
}

Json FontCatalogEntry::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["family"] = family;
  json["category"] = category;
  json["license"] = license;
  json["subsets"] = stringArray(subsets);
  Json weightList = Json::array();
  for (const int weight : weights) weightList.push_back(weight);
  json["weights"] = weightList;
  json["defSubset"] = defSubset;
  return json;
}

std::optional<FontCatalogEntry> FontCatalogEntry::tryParse(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* id = stringMember(value, "id");
  const Json* family = stringMember(value, "family");
  const Json* category = stringMember(value, "category");
  const Json* license = stringMember(value, "license");
  if (!id || !family || !category || !license) return std::nullopt;
  FontCatalogEntry entry;
  entry.id = id->get<std::string>();
  entry.family = trimSpace(family->get<std::string>());
  entry.category = category->get<std::string>();
  entry.license = license->get<std::string>();
  if (!isFontId(entry.id) || entry.family.empty()) return std::nullopt;
  if (kRefusedIds.contains(entry.id) || kRefusedCategories.contains(entry.category) ||
      !isAllowedFontLicense(entry.license))
    return std::nullopt;
  if (const auto styles = value.find("styles"); styles != value.end() && styles->is_array()) {
    if (std::find(styles->begin(), styles->end(), Json("normal")) == styles->end())
      return std::nullopt;
  }
  // A row whose lists are of another type is a bad row like any other: one row must not cost
  // the user the whole list.
  const auto subsets = value.find("subsets");
  const auto weights = value.find("weights");
  if ((subsets != value.end() && !subsets->is_array()) ||
      (weights != value.end() && !weights->is_array()))
    return std::nullopt;
  if (subsets != value.end()) {
    for (const Json& subset : *subsets)
      if (subset.is_string() && isFontSubsetName(subset.get<std::string>()))
        entry.subsets.push_back(subset.get<std::string>());
  }
  if (weights != value.end()) {
    for (const Json& weight : *weights)
      if (json::isInteger(weight) && weight.get<std::int64_t>() >= 100 &&
          weight.get<std::int64_t>() <= 900)
        entry.weights.push_back(int(weight.get<std::int64_t>()));
  }
  if (entry.subsets.empty() || entry.weights.empty()) return std::nullopt;
  const Json* defSubset = stringMember(value, "defSubset");
  const bool known = defSubset && std::find(entry.subsets.begin(), entry.subsets.end(),
                                            defSubset->get<std::string>()) != entry.subsets.end();
  entry.defSubset = known ? defSubset->get<std::string>() : entry.subsets.front();
  return entry;
}

std::vector<FontCatalogEntry> FontCatalog::search(std::string_view query,
                                                  const std::optional<std::string>& category,
                                                  const std::optional<std::string>& subset) const {
  const std::string needle = lowerFamily(trimSpace(query));
  std::vector<FontCatalogEntry> found;
  for (const FontCatalogEntry& entry : entries) {
    if (!needle.empty() && lowerFamily(entry.family).find(needle) == std::string::npos) continue;
    if (category && entry.category != *category) continue;
    if (subset &&
        std::find(entry.subsets.begin(), entry.subsets.end(), *subset) == entry.subsets.end())
      continue;
    found.push_back(entry);
  }
  return found;
}

bool FontCatalog::isStale(Timestamp now) const {
  return now < fetchedAt || now - fetchedAt > std::chrono::days(14);
}

Json FontCatalog::toJson() const {
  Json json = Json::object();
  json["version"] = 1;
  json["fetchedAt"] = formatTimestamp(fetchedAt);
  Json rows = Json::array();
  for (const FontCatalogEntry& entry : entries) rows.push_back(entry.toJson());
  json["rows"] = rows;
  return json;
}

std::optional<FontCatalog> FontCatalog::tryFromJson(const std::optional<Json>& value) {
  if (!value || !value->is_object()) return std::nullopt;
  const auto fetchedAt = value->find("fetchedAt");
  const auto rows = value->find("rows");
  if (fetchedAt == value->end() || rows == value->end() || !rows->is_array()) return std::nullopt;
  const auto when =
      parseTimestamp(fetchedAt->is_string() ? fetchedAt->get<std::string>() : fetchedAt->dump());
  if (!when) return std::nullopt;
  FontCatalog catalog{*when, {}};
  for (const Json& row : *rows)
    if (auto entry = FontCatalogEntry::tryParse(row)) catalog.entries.push_back(std::move(*entry));
  if (catalog.entries.empty()) return std::nullopt;
  return catalog;
}

FontCatalog FontCatalog::fromFontsource(const Json& answer, Timestamp now) {
  if (!answer.is_array()) throw FontFormatError("The font list is not a list");
  FontCatalog catalog{now, {}};
  for (const Json& row : answer)
    if (auto entry = FontCatalogEntry::tryParse(row)) catalog.entries.push_back(std::move(*entry));
  if (catalog.entries.empty()) throw FontFormatError("The font list holds no usable font");
  return catalog;
}

FontCatalogResult loadFontCatalog(const std::filesystem::path& dataDir,
                                  const FontHttpClient& client, const Clock& clock,
                                  const FontEndpoints& endpoints, bool refresh) {
  const JsonFile file(dataDir / "font-catalog.json", JsonFile::kRecordFileWriteAttempts);
  std::optional<FontCatalog> saved;
  try {
    saved = FontCatalog::tryFromJson(file.read());
  } catch (const std::exception& failure) {
    client.log(std::string("Could not read the saved font list: ") + failure.what());
  }
  const Timestamp now = clock();
  if (saved && !refresh && !saved->isStale(now)) return {*saved, false};
  try {
    const std::string bytes = fetchFontBytes(client, endpoints.apiBase, kFontListCap);
    FontCatalog fresh;
    try {
      if (!isValidUtf8(bytes)) throw FontFormatError("The font list is not UTF-8");
      const auto answer = json::tryParseText(bytes);
      if (!answer) throw FontFormatError("The font list is not JSON");
      fresh = FontCatalog::fromFontsource(*answer, now);
    } catch (const FontFormatError& error) {
      client.log(std::string("The font list could not be read: ") + error.what());
      throw FontDownloadException("The font service sent a list TOLVARA could not read.");
    }
    file.write(fresh.toJson());
    return {fresh, false};
  } catch (const FontDownloadException&) {
    if (saved) return {*saved, true};
    throw;
  }
}

std::string FontFilePlan::fileName() const {
  return subset + "-" + std::to_string(weight) + "-normal.ttf";
}

FontFamilyDetail FontFamilyDetail::parse(const Json& answer, std::string_view id) {
  const Json* answerId = answer.is_object() ? stringMember(answer, "id") : nullptr;
  const Json* family = answerId ? stringMember(answer, "family") : nullptr;
  const Json* version = answerId ? stringMember(answer, "npmVersion") : nullptr;
  const Json* category = answerId ? stringMember(answer, "category") : nullptr;
  const Json* license = answerId ? stringMember(answer, "license") : nullptr;
  const Json* variants = nullptr;
  if (answerId) {
    const auto it = answer.find("variants");
    if (it != answer.end() && it->is_object()) variants = &*it;
  }
  if (!answerId || *answerId != std::string(id) || !family || isBlank(family->get<std::string>()) ||
      !version || !category || !license || !variants || !isFontVersion(version->get<std::string>()))
    throw FontDownloadException(kFontAnswerUnreadable);
  FontFamilyDetail detail;
  detail.id = std::string(id);
  detail.family = trimSpace(family->get<std::string>());
  detail.npmVersion = version->get<std::string>();
  detail.category = category->get<std::string>();
  detail.license = license->get<std::string>();
  if (!isAllowedFontLicense(detail.license))
    throw FontDownloadException("TOLVARA does not offer " + detail.family +
                                ": its licence is not on the list it accepts.");
  if (kRefusedIds.contains(detail.id) || kRefusedCategories.contains(detail.category))
    throw FontDownloadException("TOLVARA does not offer " + detail.family + ".");
  for (const auto& [key, value] : variants->items()) {
    if (!isDigits(key, 1, 9)) continue;
    const int weight = std::atoi(key.c_str());
    if (weight < 100 || weight > 900 || !value.is_object()) continue;
    const auto normal = value.find("normal");
    if (normal == value.end() || !normal->is_object()) continue;
    for (const auto& [subset, files] : normal->items()) {
      if (!isFontSubsetName(subset) || !files.is_object()) continue;
      const auto url = files.find("url");
      if (url == files.end() || !url->is_object()) continue;
      const auto ttf = url->find("ttf");
      if (ttf != url->end() && ttf->is_string()) detail.subsetsByWeight[weight].insert(subset);
    }
  }
  if (detail.subsetsByWeight.empty())
    throw FontDownloadException(detail.family + " is not offered as a file TOLVARA can use.");
  const Json* defSubset = stringMember(answer, "defSubset");
  detail.defSubset = defSubset ? defSubset->get<std::string>() : std::string();
  for (const auto& [weight, subsets] : detail.subsetsByWeight) detail.weights.push_back(weight);
  return detail;
}

std::vector<int> FontFamilyDetail::defaultWeights() const {
  if (weights.empty()) return {};
  const int first = nearestFontWeight(weights, 400);
  std::vector<int> chosen = {first};
  const bool heavy =
      std::any_of(weights.begin(), weights.end(), [&](int w) { return w >= 600 && w != first; });
  if (heavy) {
    const int bold = nearestFontWeight(weights, 700);
    if (bold != first) chosen.push_back(bold);
  }
  return chosen;
}

std::vector<std::string> FontFamilyDetail::subsetsOf(const std::vector<int>& wanted) const {
  std::set<std::string> all;
  for (const int weight : wanted)
    if (const auto it = subsetsByWeight.find(weight); it != subsetsByWeight.end())
      all.insert(it->second.begin(), it->second.end());
  return orderSubsets({all.begin(), all.end()}, defSubset);
}

std::vector<FontFilePlan> FontFamilyDetail::filesFor(const std::vector<int>& wanted) const {
  std::vector<FontFilePlan> plans;
  for (const std::string& subset : subsetsOf(wanted))
    for (const int weight : wanted)
      if (const auto it = subsetsByWeight.find(weight);
          it != subsetsByWeight.end() && it->second.contains(subset))
        plans.push_back({subset, weight});
  return plans;
}

std::string lowerFamily(std::string_view family) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(family.data(), std::int32_t(family.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool isAllowedFontLicense(std::string_view license) {
  return kAcceptedLicenses.contains(asciiLower(trimSpace(license)));
}

std::string fontLicenseLabel(std::string_view license) {
  static const std::map<std::string, std::string, std::less<>> labels = {
      {"ofl-1.1", "OFL 1.1"}, {"apache-2.0", "Apache 2.0"}, {"ufl-1.0", "Ubuntu Font Licence"},
      {"cc0-1.0", "CC0"},     {"unlicense", "Unlicense"},   {"mit", "MIT"}};
  const auto it = labels.find(asciiLower(trimSpace(license)));
  return it == labels.end() ? std::string(license) : it->second;
}

std::string fontCategoryLabel(std::string_view category) {
  static const std::map<std::string, std::string, std::less<>> labels = {
      {"sans-serif", "Sans serif"},
      {"serif", "Serif"},
      {"display", "Display"},
      {"handwriting", "Handwriting"},
      {"monospace", "Monospace"}};
  const auto it = labels.find(category);
  return it == labels.end() ? std::string(category) : it->second;
}

bool isLargeScriptSubset(std::string_view subset) {
  return kLargeScripts.contains(subset);
}

int nearestFontWeight(std::vector<int> weights, int target) {
  std::sort(weights.begin(), weights.end());
  if (weights.empty()) return target;
  int best = weights.front();
  for (const int weight : weights)
    if (std::abs(weight - target) < std::abs(best - target)) best = weight;
  return best;
}

std::vector<std::string> orderSubsets(std::vector<std::string> subsets,
                                      std::string_view defSubset) {
  auto rank = [&](const std::string& subset) {
    if (subset == "latin") return 0;
    if (subset == defSubset) return 1;
    if (subset == "latin-ext") return 2;
    return 3;
  };
  std::sort(subsets.begin(), subsets.end(), [&](const std::string& a, const std::string& b) {
    const int ra = rank(a);
    const int rb = rank(b);
    return ra != rb ? ra < rb : a < b;
  });
  return subsets;
}

bool FontPreviewLimiter::tryStart() {
  const Timestamp now = clock_();
  std::erase_if(starts_, [&](Timestamp start) { return now - start >= std::chrono::seconds(60); });
  if (starts_.size() >= 20) return false;
  starts_.push_back(now);
  return true;
}

}  // namespace tolvara

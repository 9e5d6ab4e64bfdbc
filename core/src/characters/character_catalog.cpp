#include "characters/character_catalog.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "characters/kaomoji_catalog.h"
#include "characters/query_words.h"
#include "characters/unicode_case.h"
#include "util/json.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

const std::vector<CharacterGroup> kNoGroups;

std::string withoutVariationSelector(std::string_view text) {
  static constexpr std::string_view kFe0f = "\xEF\xB8\x8F";
  std::string out(text);
  for (size_t pos = out.find(kFe0f); pos != std::string::npos; pos = out.find(kFe0f, pos)) {
    out.erase(pos, kFe0f.size());
  }
  return out;
}

const Json& requireArray(const Json& obj, std::string_view key) {
  const Json* value = obj.is_object() ? json::member(obj, key) : nullptr;
  if (!value || !value->is_array()) throw JsonReadError(std::string(key) + " must be an array");
  return *value;
}

std::int64_t integerOf(const Json& value, std::string_view what) {
  if (!value.is_number()) throw JsonReadError(std::string(what) + " must be a number");
  return value.is_number_float() ? static_cast<std::int64_t>(value.get<double>())
                                 : value.get<std::int64_t>();
}

char32_t codePointOf(const Json& value) {
  const std::int64_t c = integerOf(value, "code point");
  if (c < 0 || c > 0x10FFFF) throw JsonReadError("code point out of range");
  return static_cast<char32_t>(c);
}

std::string memberText(const Json& obj, std::string_view key) {
  const Json* value = obj.is_object() ? json::member(obj, key) : nullptr;
  return value ? json::textForm(*value) : std::string();
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// "^(?:u\+|0x)?([0-9a-f]{4,6})$": the hexadecimal digits, or nothing.
std::optional<std::string_view> codeNotation(std::string_view word) {
  if (word.starts_with("u+") || word.starts_with("0x")) {
    const std::string_view rest = word.substr(2);
    if (rest.size() >= 4 && rest.size() <= 6 && std::all_of(rest.begin(), rest.end(), isHex)) {
      return rest;
    }
  }
  if (word.size() >= 4 && word.size() <= 6 && std::all_of(word.begin(), word.end(), isHex)) {
    return word;
  }
  return std::nullopt;
}

// "^alt\+?(\d+)$": the digits, or nothing.
std::optional<std::string_view> altNotation(std::string_view word) {
  if (!word.starts_with("alt")) return std::nullopt;
  std::string_view rest = word.substr(3);
  if (rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty() || !std::all_of(rest.begin(), rest.end(), isDigit)) return std::nullopt;
  return rest;
}

// Splits on white space and hyphens; expects an already lower-cased name.
std::vector<std::string> nameWords(std::string_view lowered) {
  std::vector<std::string> out;
  std::string current;
  size_t pos = 0;
  while (pos < lowered.size()) {
    const size_t start = pos;
    const char32_t c = decodeUtf8At(lowered, pos);
    if (isPatternSpace(c) || c == U'-') {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current.append(lowered.substr(start, pos - start));
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

}  // namespace

std::string CharacterEntry::toString() const {
  return "CharacterEntry(" + char_ + ", " + name + ")";
}

std::string CharacterEntry::htmlCode() const {
  std::string out;
  for (char32_t c : toUtf32(char_)) out += fmt::format("&#{};", static_cast<std::uint32_t>(c));
  return out;
}

std::string CharacterEntry::codePoints() const {
  std::string out;
  for (char32_t c : toUtf32(char_)) {
    if (!out.empty()) out += ' ';
    out += fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
  }
  return out;
}

std::optional<int> characterFit(const CharacterEntry& entry, std::string_view word) {
  if (word == entry.char_ || word == lowerCase(entry.char_)) return 0;
  if (const auto digits = codeNotation(word)) {
    const std::u32string cps = toUtf32(entry.char_);
    if (cps.size() == 1 && std::stoul(std::string(*digits), nullptr, 16) == cps[0]) return 0;
  }
  if (const auto digits = altNotation(word)) {
    if (entry.alt && *entry.alt == *digits) return 0;
    return std::nullopt;
  }
  const std::string loweredName = lowerCase(entry.name);
  const std::vector<std::string> names = nameWords(loweredName);
  const auto& keywords = entry.keywords;
  if (std::find(names.begin(), names.end(), word) != names.end() ||
      std::find(keywords.begin(), keywords.end(), word) != keywords.end()) {
    return 1;
  }
  if (std::any_of(names.begin(), names.end(),
                  [&](const std::string& n) { return n.starts_with(word); })) {
    return 2;
  }
  for (const std::string& keyword : keywords) {
    size_t start = 0;
    while (true) {
      const size_t space = keyword.find(' ', start);
      const std::string_view piece = std::string_view(keyword).substr(
          start, space == std::string::npos ? std::string::npos : space - start);
      if (piece.starts_with(word)) return 2;
      if (space == std::string::npos) break;
      start = space + 1;
    }
  }
  if (loweredName.find(word) != std::string::npos ||
      std::any_of(keywords.begin(), keywords.end(),
                  [&](const std::string& k) { return k.find(word) != std::string::npos; })) {
    return 3;
  }
  return std::nullopt;
}

BundledCharacterCatalog BundledCharacterCatalog::fromJson(const Json& keywordsJson,
                                                          const Json& symbols,
                                                          const Json& textStylesJson) {
  BundledCharacterCatalog catalog(TextStyles::fromJson(textStylesJson));

  if (keywordsJson.is_object()) {
    // Search words are a help, not a reason to refuse the catalogue: entries of another
    // shape give no words.
    const Json* map = json::member(keywordsJson, "keywords");
    if (map && map->is_object()) {
      for (const auto& [character, words] : map->items()) {
        std::vector<std::string> list;
        if (words.is_array()) {
          for (const Json& word : words) list.push_back(json::textForm(word));
        }
        catalog.keywords_[character] = std::move(list);
      }
    }
  }

  std::unordered_map<char32_t, CharacterEntry> byCodePoint;
  std::vector<CharacterGroup> blockGroups;
  for (const Json& block : requireArray(symbols, "blocks")) {
    const Json* first = block.is_object() ? json::member(block, "first") : nullptr;
    const Json* last = block.is_object() ? json::member(block, "last") : nullptr;
    if (!first || !first->is_number() || !last || !last->is_number()) {
      throw JsonReadError("a block's first and last must be numbers");
    }
    CharacterGroup group;
    const std::string name = memberText(block, "name");
    group.id = "block:" + name;
    group.title = name;
    group.isBlock = true;
    for (const Json& sectionJson : requireArray(block, "sections")) {
      CharacterSection section;
      section.title = memberText(sectionJson, "title");
      for (const Json& row : requireArray(sectionJson, "chars")) {
        if (!row.is_array() || row.size() < 2) throw JsonReadError("a row needs two elements");
        const char32_t c = codePointOf(row[0]);
        CharacterEntry entry;
        appendUtf8(entry.char_, c);
        entry.name = json::textForm(row[1]);
        if (row.size() > 2) entry.alt = json::textForm(row[2]);
        const auto found = catalog.keywords_.find(withoutVariationSelector(entry.char_));
        if (found != catalog.keywords_.end()) entry.keywords = found->second;
        byCodePoint[c] = entry;
        section.entries.push_back(std::move(entry));
      }
      group.sections.push_back(std::move(section));
    }
    blockGroups.push_back(std::move(group));
  }

  for (const Json& set : requireArray(symbols, "sets")) {
    CharacterGroup group;
    group.id = memberText(set, "id");
    group.title = memberText(set, "title");
    CharacterSection section{group.title, {}};
    for (const Json& codePoint : requireArray(set, "chars")) {
      const auto found = byCodePoint.find(codePointOf(codePoint));
      if (found != byCodePoint.end()) section.entries.push_back(found->second);
    }
    group.sections.push_back(std::move(section));
    catalog.symbolGroups_.push_back(std::move(group));
  }
  for (CharacterGroup& group : blockGroups) catalog.symbolGroups_.push_back(std::move(group));

  for (const KaomojiGroup& row : ::tolvara::kaomojiGroups()) {
    CharacterGroup group;
    group.id = "kaomoji:" + std::string(row.id);
    group.title = std::string(row.label);
    CharacterSection section{group.title, {}};
    for (std::string_view face : row.faces) {
      section.entries.push_back(CharacterEntry{std::string(face),
                                               group.title,
                                               std::nullopt,
                                               {row.keywords.begin(), row.keywords.end()}});
    }
    group.sections.push_back(std::move(section));
    catalog.kaomojiGroups_.push_back(std::move(group));
  }

  for (const auto* groups : {&catalog.symbolGroups_, &catalog.kaomojiGroups_}) {
    for (const CharacterGroup& group : *groups) {
      for (const CharacterSection& section : group.sections) {
        for (const CharacterEntry& entry : section.entries) {
          catalog.entriesByChar_.try_emplace(entry.char_, &entry);
        }
      }
    }
  }
  return catalog;
}

const CharacterEntry* BundledCharacterCatalog::entryFor(std::string_view text) const {
  const auto found = entriesByChar_.find(text);
  return found == entriesByChar_.end() ? nullptr : found->second;
}

const std::vector<CharacterGroup>& BundledCharacterCatalog::groups(CharacterTab tab) const {
  switch (tab) {
    case CharacterTab::symbols:
      return symbolGroups_;
    case CharacterTab::kaomoji:
      return kaomojiGroups_;
    case CharacterTab::emoji:
    case CharacterTab::textStyles:
      break;
  }
  return kNoGroups;
}

std::vector<CharacterEntry> BundledCharacterCatalog::search(std::string_view query,
                                                            CharacterTab tab) const {
  const std::vector<std::string> words = queryWords(query);
  if (words.empty()) return {};
  struct Scored {
    int score;
    const CharacterEntry* entry;
  };
  std::vector<Scored> kept;
  std::unordered_set<std::string_view> met;
  for (const CharacterGroup& group : groups(tab)) {
    for (const CharacterSection& section : group.sections) {
      for (const CharacterEntry& entry : section.entries) {
        if (!met.insert(entry.char_).second) continue;
        int score = 0;
        bool fits = true;
        for (const std::string& word : words) {
          const auto fit = characterFit(entry, word);
          if (!fit) {
            fits = false;
            break;
          }
          score += *fit;
        }
        if (fits) kept.push_back({score, &entry});
      }
    }
  }
  // Equal scores keep the walk order.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Scored& a, const Scored& b) { return a.score < b.score; });
  std::vector<CharacterEntry> out;
  for (size_t i = 0; i < kept.size() && i < kMaxResults; ++i) out.push_back(*kept[i].entry);
  return out;
}

std::vector<std::string> BundledCharacterCatalog::keywordsFor(std::string_view character) const {
  const auto found = keywords_.find(withoutVariationSelector(character));
  return found == keywords_.end() ? std::vector<std::string>{} : found->second;
}

}  // namespace tolvara

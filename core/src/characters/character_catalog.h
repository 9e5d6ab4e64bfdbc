// Backing data for the composer's character panel (symbol sets, Unicode blocks, kaomoji, text
// styles) and its search, which takes words, code-point notations and Alt codes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "characters/text_styles.h"
#include "util/enum_names.h"

namespace tolvara {

enum class CharacterTab { emoji, symbols, kaomoji, textStyles };

template <>
struct EnumTraits<CharacterTab> {
  static constexpr std::array<std::string_view, 4> names{"emoji", "symbols", "kaomoji",
                                                         "textStyles"};
};

struct CharacterEntry {
  std::string char_;  // what is inserted: one code point, or a whole kaomoji face
  std::string name;
  std::optional<std::string> alt;  // Alt-key code, decimal digits as the asset gives them
  std::vector<std::string> keywords;

  // Entries are the same when they insert the same text.
  bool operator==(const CharacterEntry& other) const { return char_ == other.char_; }

  [[nodiscard]] std::string toString() const;    // "CharacterEntry(char, name)"
  [[nodiscard]] std::string htmlCode() const;    // "&#169;" per code point
  [[nodiscard]] std::string codePoints() const;  // "U+00A9", space separated
};

struct CharacterSection {
  std::string title;
  std::vector<CharacterEntry> entries;
};

struct CharacterGroup {
  std::string id;  // unique within a tab
  std::string title;
  std::vector<CharacterSection> sections;
  bool isBlock = false;
};

class CharacterCatalog {
 public:
  static constexpr size_t kMaxResults = 300;

  virtual ~CharacterCatalog() = default;
  [[nodiscard]] virtual const std::vector<CharacterGroup>& groups(CharacterTab tab) const = 0;
  // All query words must match; best first, capped at kMaxResults.
  [[nodiscard]] virtual std::vector<CharacterEntry> search(std::string_view query,
                                                           CharacterTab tab) const = 0;
  [[nodiscard]] virtual std::vector<std::string> keywordsFor(std::string_view character) const = 0;
};

class BundledCharacterCatalog : public CharacterCatalog {
 public:
  // Takes the decoded "keywords.json", "symbols.json" and "text_styles.json"; throws
  // JsonReadError when an asset is malformed (there is no partial catalogue).
  [[nodiscard]] static BundledCharacterCatalog fromJson(const nlohmann::ordered_json& keywords,
                                                        const nlohmann::ordered_json& symbols,
                                                        const nlohmann::ordered_json& textStyles);

  [[nodiscard]] const std::vector<CharacterGroup>& groups(CharacterTab tab) const override;
  [[nodiscard]] std::vector<CharacterEntry> search(std::string_view query,
                                                   CharacterTab tab) const override;
  [[nodiscard]] std::vector<std::string> keywordsFor(std::string_view character) const override;

  [[nodiscard]] const std::vector<CharacterGroup>& symbolGroups() const { return symbolGroups_; }
  [[nodiscard]] const std::vector<CharacterGroup>& kaomojiGroups() const { return kaomojiGroups_; }
  [[nodiscard]] const std::unordered_map<std::string, std::vector<std::string>>& keywords() const {
    return keywords_;
  }
  // The entry that inserts `text`, the first in catalogue order; nothing when none does.
  [[nodiscard]] const CharacterEntry* entryFor(std::string_view text) const;
  [[nodiscard]] const TextStyles& textStyles() const { return textStyles_; }

  // The look-up by text points into the groups: a moved catalogue keeps them where they were, a
  // copy would not.
  BundledCharacterCatalog(BundledCharacterCatalog&&) = default;
  BundledCharacterCatalog& operator=(BundledCharacterCatalog&&) = default;
  BundledCharacterCatalog(const BundledCharacterCatalog&) = delete;
  BundledCharacterCatalog& operator=(const BundledCharacterCatalog&) = delete;

 private:
  explicit BundledCharacterCatalog(TextStyles textStyles) : textStyles_(std::move(textStyles)) {}

  std::vector<CharacterGroup> symbolGroups_;
  std::vector<CharacterGroup> kaomojiGroups_;
  std::unordered_map<std::string, std::vector<std::string>> keywords_;
  // Every entry once, by the text it inserts, pointing into the groups rather than copying them.
  std::unordered_map<std::string_view, const CharacterEntry*> entriesByChar_;
  TextStyles textStyles_;
};

// How well an entry fits one lower-case query word: 0 (best) to 3, or nothing.
[[nodiscard]] std::optional<int> characterFit(const CharacterEntry& entry, std::string_view word);

}  // namespace tolvara

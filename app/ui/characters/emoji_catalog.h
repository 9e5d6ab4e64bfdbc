// The emoji of the character panel: the catalogue shipped with the application ("emoji.tsv"
// beside the character data), its categories, skin tones and search, the recents list, and what
// this device can draw.
#pragma once

#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "media/emoji_support.h"

namespace tolvara {

enum class EmojiCategory {
  smileysAndEmotion,
  peopleAndBody,
  animalsAndNature,
  foodAndDrink,
  travelAndPlaces,
  activities,
  objects,
  symbols,
  flags,
};

inline constexpr std::array<EmojiCategory, 9> kEmojiCategories{EmojiCategory::smileysAndEmotion,
                                                               EmojiCategory::peopleAndBody,
                                                               EmojiCategory::animalsAndNature,
                                                               EmojiCategory::foodAndDrink,
                                                               EmojiCategory::travelAndPlaces,
                                                               EmojiCategory::activities,
                                                               EmojiCategory::objects,
                                                               EmojiCategory::symbols,
                                                               EmojiCategory::flags};

[[nodiscard]] QString emojiCategoryName(EmojiCategory category);   // "smileysAndEmotion"
[[nodiscard]] QString emojiCategoryLabel(EmojiCategory category);  // "Smileys & Emotion"
[[nodiscard]] QString emojiCategoryIcon(EmojiCategory category);   // a glyph that stands for it

struct EmojiRecord {
  std::string name{};  // lower case: "grinning face"
  std::string emoji{};
  std::string unified{};  // "1F600", code points joined by "-"
  std::vector<std::string> shortNames{};
  std::string text{};  // an emoticon, or empty
  EmojiCategory category = EmojiCategory::smileysAndEmotion;
  std::string subcategory{};
  int sortOrder = 0;
  std::string addedIn{};                      // "12.1"
  std::vector<std::string> skinVariations{};  // glyphs
  std::string obsoletedBy{};
};

inline constexpr std::size_t kMaxEmojiRecents = 32;
inline constexpr const char* kEmojiDataFile = "emoji.tsv";

// Reads the catalogue file; throws std::runtime_error when it is missing or malformed.
[[nodiscard]] std::vector<EmojiRecord> readEmojiCatalog(const std::filesystem::path& file);

// The records not obsoleted, by sort order; read once from the installed character data. A
// catalogue that cannot be read gives no emoji (the reason is in `emojiCatalogError`).
[[nodiscard]] const std::vector<EmojiRecord>& allEmoji();
[[nodiscard]] const std::optional<std::string>& emojiCatalogError();

[[nodiscard]] std::vector<const EmojiRecord*> emojiOf(EmojiCategory category);
// Lets picture warnings name an emoji by its catalogue name instead of its code point.
void installEmojiNames();
[[nodiscard]] const EmojiRecord* emojiByGlyph(std::string_view text);
// The glyph at skin tone 0 to 5; a variation answers only when all its modifiers are the tone's.
[[nodiscard]] std::string emojiAtTone(const EmojiRecord& record, int tone);

using EmojiKeywordSource = std::function<std::vector<std::string>(const std::string& glyph)>;
// Records fitting every word of the query, best first.
[[nodiscard]] std::vector<const EmojiRecord*> searchEmoji(
    std::string_view query, const EmojiKeywordSource& keywords = {},
    const std::vector<EmojiRecord>& from = allEmoji());

// The pick first, then the older entries without it, at most 32.
[[nodiscard]] std::vector<std::string> withRecentEmoji(const std::vector<std::string>& recents,
                                                       const std::string& picked);

// How a text draws in the emoji font here: as one picture, in several pieces, or not at all.
[[nodiscard]] EmojiDraw probeEmojiDraw(const QString& text);

struct EmojiDeviceSupport {
  std::optional<std::set<std::string>> missingVersions{};  // none until measured
  bool flagsDrawnWhole = false;
  bool hasEmojiFont = true;

  [[nodiscard]] bool draws(const EmojiRecord& record) const;
};

// Measured once per process (one probe per emoji version, plus two) and then reused.
[[nodiscard]] const EmojiDeviceSupport& emojiDeviceSupport();
[[nodiscard]] bool emojiDeviceSupportMeasured();
// Measures with `probe` over `records` (for tests).
[[nodiscard]] EmojiDeviceSupport measureEmojiDeviceSupport(
    const std::vector<EmojiRecord>& records, const std::function<EmojiDraw(const QString&)>& probe);

// The family the emoji cells draw with.
inline constexpr const char* kEmojiFontFamily = "Noto Color Emoji";

}  // namespace tolvara

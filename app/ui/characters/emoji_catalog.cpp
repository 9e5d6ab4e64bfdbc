#include "ui/characters/emoji_catalog.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <stdexcept>

#include "characters/query_words.h"
#include "characters/unicode_case.h"
#include "media/emoji_support.h"
#include "state/composer/character_catalog_state.h"
#include "util/utf8.h"

namespace tolvara {

namespace {

struct CategoryInfo {
  const char* name;
  const char* label;
  const char* icon;
};

constexpr std::array<CategoryInfo, 9> kCategoryInfo{{
    {"smileysAndEmotion", "Smileys & Emotion", "\U0001F600"},
    {"peopleAndBody", "People & Body", "\U0001F44B"},
    {"animalsAndNature", "Animals & Nature", "\U0001F43B"},
    {"foodAndDrink", "Food & Drink", "\U0001F354"},
    {"travelAndPlaces", "Travel & Places", "\u2708\uFE0F"},
    {"activities", "Activities", "\u26BD"},
    {"objects", "Objects", "\U0001F4A1"},
    {"symbols", "Symbols", "\u2764\uFE0F"},
    {"flags", "Flags", "\U0001F3C1"},
}};

const CategoryInfo& infoOf(EmojiCategory category) {
  return kCategoryInfo.at(static_cast<std::size_t>(category));
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// "1F44D-1F3FB" to its glyph.
std::string glyphOf(std::string_view unified) {
  std::string glyph;
  for (const auto& part : split(unified, '-')) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value, 16);
    if (error != std::errc() || end != part.data() + part.size() || part.empty() ||
        value > 0x10FFFF)
      throw std::runtime_error("bad code point \"" + part + "\"");
    appendUtf8(glyph, static_cast<char32_t>(value));
  }
  return glyph;
}

bool startsAWord(const std::string& name, const std::string& word) {
  // The case-sensitive "(^|[ -])word" of the names, without building a pattern per record.
  for (std::size_t at = name.find(word); at != std::string::npos; at = name.find(word, at + 1))
    if (at == 0 || name[at - 1] == ' ' || name[at - 1] == '-') return true;
  return false;
}

std::optional<int> fitOf(const EmojiRecord& record, const std::vector<std::string>& names,
                         const std::vector<std::string>& keywords, const std::string& word) {
  const auto has = [&](const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), word) != list.end();
  };
  if (has(record.shortNames) || (!record.text.empty() && lowerCase(record.text) == word) ||
      has(names))
    return 0;
  for (const auto& name : names)
    if (startsAWord(name, word)) return 1;
  for (const auto& name : names)
    if (name.find(word) != std::string::npos) return 2;
  if (has(keywords)) return 2;
  for (const auto& keyword : keywords)
    if (startsAWord(keyword, word)) return 3;
  if (lowerCase(record.subcategory).find(word) != std::string::npos ||
      lowerCase(infoOf(record.category).label).find(word) != std::string::npos)
    return 4;
  return std::nullopt;
}

struct Loaded {
  std::vector<EmojiRecord> records;
  std::optional<std::string> error;
};

const Loaded& loaded() {
  static const Loaded value = [] {
    Loaded out;
    try {
      out.records = readEmojiCatalog(installedCharacterDataFolder() / kEmojiDataFile);
    } catch (const std::exception& e) {
      out.error = e.what();
    }
    std::erase_if(out.records, [](const EmojiRecord& r) { return !r.obsoletedBy.empty(); });
    std::stable_sort(out.records.begin(), out.records.end(),
                     [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
    return out;
  }();
  return value;
}

double versionNumber(const std::string& text) {
  bool ok = false;
  const double value = QString::fromStdString(text).toDouble(&ok);
  return ok ? value : 99;
}

}  // namespace

QString emojiCategoryName(EmojiCategory category) {
  return QString::fromUtf8(infoOf(category).name);
}
QString emojiCategoryLabel(EmojiCategory category) {
  return QString::fromUtf8(infoOf(category).label);
}
QString emojiCategoryIcon(EmojiCategory category) {
  return QString::fromUtf8(infoOf(category).icon);
}

std::vector<EmojiRecord> readEmojiCatalog(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Could not read " + file.filename().string());
  std::vector<EmojiRecord> records;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    const auto fields = split(line, '\t');
    try {
      if (fields.size() != 8) throw std::runtime_error("8 fields expected");
      EmojiRecord record;
      record.unified = fields[0];
      record.emoji = glyphOf(fields[0]);
      const int category = std::stoi(fields[1]);
      if (category < 0 || category >= static_cast<int>(kEmojiCategories.size()))
        throw std::runtime_error("no such category");
      record.category = static_cast<EmojiCategory>(category);
      record.subcategory = fields[2];
      record.addedIn = fields[3];
      record.name = fields[4];
      if (!fields[5].empty()) record.shortNames = split(fields[5], ',');
      record.text = fields[6];
      if (!fields[7].empty())
        for (const auto& variation : split(fields[7], ' '))
          record.skinVariations.push_back(glyphOf(variation));
      record.sortOrder = static_cast<int>(records.size());
      records.push_back(std::move(record));
    } catch (const std::exception& e) {
      throw std::runtime_error(file.filename().string() + " line " + std::to_string(lineNumber) +
                               ": " + e.what());
    }
  }
  return records;
}

const std::vector<EmojiRecord>& allEmoji() {
  return loaded().records;
}

const std::optional<std::string>& emojiCatalogError() {
  return loaded().error;
}

std::vector<const EmojiRecord*> emojiOf(EmojiCategory category) {
  std::vector<const EmojiRecord*> out;
  for (const auto& record : allEmoji())
    if (record.category == category) out.push_back(&record);
  return out;
}

void installEmojiNames() {
  EmojiSupport::setNameLookup([](const QString& bare) -> std::optional<QString> {
    // The catalogue writes some emoji with the presentation selector and the caller strips it.
    const auto withoutSelector = [](const std::string& glyph) {
      QString text = QString::fromStdString(glyph);
      text.remove(QChar(0xFE0F));
      return text;
    };
    for (const auto& record : allEmoji()) {
      if (withoutSelector(record.emoji) == bare) return QString::fromStdString(record.name);
      for (const auto& variation : record.skinVariations)
        if (withoutSelector(variation) == bare) return QString::fromStdString(record.name);
    }
    return std::nullopt;
  });
}

const EmojiRecord* emojiByGlyph(std::string_view text) {
  for (const auto& record : allEmoji()) {
    if (record.emoji == text) return &record;
    for (const auto& variation : record.skinVariations)
      if (variation == text) return &record;
  }
  return nullptr;
}

std::string emojiAtTone(const EmojiRecord& record, int tone) {
  if (tone < 1 || tone > 5 || record.skinVariations.empty()) return record.emoji;
  const char32_t modifier = 0x1F3FA + static_cast<char32_t>(tone);
  for (const auto& variation : record.skinVariations) {
    std::vector<char32_t> modifiers;
    for (const char32_t c : toUtf32(variation))
      if (c >= 0x1F3FB && c <= 0x1F3FF) modifiers.push_back(c);
    if (modifiers.empty()) continue;
    if (std::all_of(modifiers.begin(), modifiers.end(), [&](char32_t c) { return c == modifier; }))
      return variation;
  }
  return record.emoji;
}

std::vector<const EmojiRecord*> searchEmoji(std::string_view query,
                                            const EmojiKeywordSource& keywords,
                                            const std::vector<EmojiRecord>& from) {
  const auto words = splitAtWhitespace(lowerCase(query));
  if (words.empty()) return {};
  std::vector<std::pair<int, const EmojiRecord*>> scored;
  for (const auto& record : from) {
    const auto extra = keywords ? keywords(record.emoji) : std::vector<std::string>{};
    std::vector<std::string> names{record.name};
    for (auto shortName : record.shortNames) {
      std::replace(shortName.begin(), shortName.end(), '_', ' ');
      names.push_back(std::move(shortName));
    }
    int score = 0;
    bool fits = true;
    for (const auto& word : words) {
      const auto fit = fitOf(record, names, extra, word);
      if (!fit) {
        fits = false;
        break;
      }
      score += *fit;
    }
    if (fits) scored.emplace_back(score, &record);
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const EmojiRecord*> out;
  out.reserve(scored.size());
  for (const auto& [score, record] : scored) out.push_back(record);
  return out;
}

std::vector<std::string> withRecentEmoji(const std::vector<std::string>& recents,
                                         const std::string& picked) {
  std::vector<std::string> next{picked};
  for (const auto& old : recents)
    if (old != picked && next.size() < kMaxEmojiRecents) next.push_back(old);
  return next;
}

EmojiDraw probeEmojiDraw(const QString& text) {
  QFont font(QString::fromUtf8(kEmojiFontFamily));
  font.setPixelSize(24);
  // Only the emoji font itself counts: a fallback font drawing a letter box is no emoji.
  font.setStyleStrategy(QFont::NoFontMerging);
  if (QFontInfo(font).family() != font.family()) return EmojiDraw::missing;
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  int visible = 0;
  bool unknown = false;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QRawFont raw = run.rawFont();
    for (const quint32 glyph : run.glyphIndexes()) {
      if (glyph == 0) {
        unknown = true;
        continue;
      }
      if (!raw.boundingRect(glyph).isEmpty()) ++visible;
    }
  }
  if (visible == 0) return EmojiDraw::missing;
  return unknown || visible > 1 ? EmojiDraw::parts : EmojiDraw::whole;
}

bool EmojiDeviceSupport::draws(const EmojiRecord& record) const {
  if (!hasEmojiFont) return false;
  if (record.category == EmojiCategory::flags) return true;
  if (!missingVersions) return versionNumber(record.addedIn) <= 12.1;
  return !missingVersions->contains(record.addedIn);
}

EmojiDeviceSupport measureEmojiDeviceSupport(
    const std::vector<EmojiRecord>& records,
    const std::function<EmojiDraw(const QString&)>& probe) {
  std::vector<const EmojiRecord*> representatives;
  std::set<std::string> seen;
  for (const auto& record : records)
    if (record.category != EmojiCategory::flags && seen.insert(record.addedIn).second)
      representatives.push_back(&record);
  std::set<std::string> missing;
  for (const auto* record : representatives)
    if (probe(QString::fromStdString(record->emoji)) != EmojiDraw::whole)
      missing.insert(record->addedIn);
  EmojiDeviceSupport support;
  support.hasEmojiFont = probe(QStringLiteral("\U0001F600")) != EmojiDraw::missing;
  support.flagsDrawnWhole = probe(QStringLiteral("\U0001F1FA\U0001F1F8")) == EmojiDraw::whole;
  support.missingVersions = support.hasEmojiFont ? missing : std::set<std::string>{};
  return support;
}

namespace {
std::optional<EmojiDeviceSupport>& measuredSupport() {
  static std::optional<EmojiDeviceSupport> support;
  return support;
}
}  // namespace

const EmojiDeviceSupport& emojiDeviceSupport() {
  auto& support = measuredSupport();
  if (!support) support = measureEmojiDeviceSupport(allEmoji(), probeEmojiDraw);
  return *support;
}

bool emojiDeviceSupportMeasured() {
  return measuredSupport().has_value();
}

}  // namespace tolvara

#include "model/text_block_style.h"

#include <algorithm>

#include "util/whitespace.h"

namespace tolvara {

int TextBlockStyle::htmlLevel() const {
  return static_cast<int>(std::clamp<std::int64_t>(level, 1, 6));
}

Json TextBlockStyle::toJson() const {
  Json out = Json::object();
  out["kind"] = enumName(kind);
  if (kind == TextBlockKind::heading) out["level"] = level;
  out["text"] = text;
  return out;
}

namespace text_block_styles {

std::string blockKey(std::string_view block) {
  const std::string trimmed = trimSpace(block);
  std::string out;
  out.reserve(trimmed.size());
  std::size_t start = 0;
  while (start <= trimmed.size()) {
    const std::size_t end = std::min(trimmed.find('\n', start), trimmed.size());
    std::string_view line = std::string_view(trimmed).substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (start > 0) out += '\n';
    out += trimSpaceEnd(line);
    start = end + 1;
  }
  return out;
}

const TextBlockStyle* find(const TextBlockStyles& styles, std::string_view block) {
  if (styles.empty()) return nullptr;
  const std::string key = blockKey(block);
  if (key.empty()) return nullptr;
  const auto found = std::find_if(styles.begin(), styles.end(),
                                  [&](const TextBlockStyle& style) { return style.text == key; });
  return found == styles.end() ? nullptr : &*found;
}

std::optional<ListMarker> listMarker(std::string_view item) {
  constexpr std::string_view bullet = "\u2022";
  std::size_t end = 0;
  std::optional<std::int64_t> number;
  if (item.starts_with(bullet)) {
    end = bullet.size();
  } else {
    std::int64_t value = 0;
    while (end < item.size() && end < 9 && item[end] >= '0' && item[end] <= '9') {
      value = value * 10 + (item[end] - '0');
      ++end;
    }
    if (end > 0) {
      number = value;
    } else if (!item.empty() &&
               ((item[0] >= 'a' && item[0] <= 'z') || (item[0] >= 'A' && item[0] <= 'Z'))) {
      end = 1;
    }
    if (end == 0 || end >= item.size() || (item[end] != '.' && item[end] != ')')) {
      return std::nullopt;
    }
    ++end;
  }
  if (end >= item.size() || (item[end] != ' ' && item[end] != '\t')) return std::nullopt;
  while (end < item.size() && (item[end] == ' ' || item[end] == '\t')) ++end;
  return ListMarker{.length = end, .number = number};
}

bool isNumberedList(const std::vector<std::string>& items) {
  return !items.empty() && std::all_of(items.begin(), items.end(), [](const std::string& item) {
    const auto marker = listMarker(item);
    return marker && marker->number;
  });
}

namespace {

constexpr std::string_view kOpening = "\u201C";
constexpr std::string_view kClosing = "\u201D";

// The length of the quotation marks that open and close `words`, or 0 when they do not stand
// between a pair.
std::size_t enclosingMark(std::string_view words) {
  if (words.size() > kOpening.size() + kClosing.size() && words.starts_with(kOpening) &&
      words.ends_with(kClosing)) {
    return kOpening.size();
  }
  if (words.size() > 2 && words.front() == '"' && words.back() == '"') return 1;
  return 0;
}

}  // namespace

std::string quotationText(std::string_view words) {
  const std::string trimmed = trimSpace(words);
  if (enclosingMark(trimmed) > 0) return trimmed;
  return std::string(kOpening) + trimmed + std::string(kClosing);
}

std::string quotationWords(std::string_view block) {
  const std::string key = blockKey(block);
  const std::size_t mark = enclosingMark(key);
  if (mark == 0) return key;
  return trimSpace(std::string_view(key).substr(mark, key.size() - 2 * mark));
}

Json toJson(const TextBlockStyles& styles) {
  Json out = Json::array();
  for (const TextBlockStyle& style : styles) out.push_back(style.toJson());
  return out;
}

TextBlockStyles fromJson(const Json& json) {
  TextBlockStyles out;
  if (!json.is_array()) return out;
  for (const Json& entry : json) {
    if (!entry.is_object()) continue;
    const auto text = entry.find("text");
    const auto kind = entry.find("kind");
    if (text == entry.end() || !text->is_string() || kind == entry.end() || !kind->is_string())
      continue;
    const auto parsed = enumFromName<TextBlockKind>(kind->get_ref<const std::string&>());
    const std::string key = blockKey(text->get_ref<const std::string&>());
    if (!parsed || key.empty()) continue;
    TextBlockStyle style{.text = key, .kind = *parsed};
    if (*parsed == TextBlockKind::heading) {
      const auto level = entry.find("level");
      if (level != entry.end() && json::isInteger(*level)) style.level = level->get<std::int64_t>();
    }
    out.push_back(std::move(style));
  }
  return out;
}

}  // namespace text_block_styles

}  // namespace tolvara

#include "model/paragraph_media.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

std::string ParagraphSection::toString() const {
  return fmt::format("ParagraphSection({} chars, {} files)", utf16Length(text), media.size());
}

namespace paragraph_media {

namespace {

struct Span {
  std::size_t start;
  std::size_t end;
};

std::size_t leadingSpaceLength(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!isTrimmedSpace(decodeUtf8At(text, next))) break;
    pos = next;
  }
  return pos;
}

// Length of `text` without its trailing white space.
std::size_t lengthWithoutTrailingSpace(std::string_view text) {
  const std::size_t lead = leadingSpaceLength(text);
  if (lead == text.size()) return 0;
  return lead + trimSpaceEnd(text.substr(lead)).size();
}

std::size_t countFences(std::string_view line) {
  std::size_t count = 0;
  for (std::size_t pos = line.find("```"); pos != std::string_view::npos;
       pos = line.find("```", pos + 3)) {
    ++count;
  }
  return count;
}

// Byte offsets of each paragraph; the same cuts as counting in UTF-16 units.
std::vector<Span> paragraphSpans(std::string_view text) {
  std::vector<Span> spans;
  bool inFence = false;
  // Where the open paragraph starts; npos while none is open.
  std::size_t start = std::string_view::npos;
  std::size_t end = 0;
  std::size_t offset = 0;
  while (true) {
    const std::size_t newline = text.find('\n', offset);
    const std::size_t lineEnd = newline == std::string_view::npos ? text.size() : newline;
    std::string_view line = text.substr(offset, lineEnd - offset);
    if (line.ends_with('\r')) line.remove_suffix(1);

    const std::size_t contentLength = lengthWithoutTrailingSpace(line);
    if (!inFence && contentLength == 0) {
      if (start != std::string_view::npos) spans.push_back({start, end});
      start = std::string_view::npos;
    } else {
      const bool nextFence = countFences(line) % 2 == 1 ? !inFence : inFence;
      if (contentLength > 0) {
        if (start == std::string_view::npos) start = offset + leadingSpaceLength(line);
        end = offset + contentLength;
      }
      // A blank line inside a fence continues the paragraph.
      inFence = nextFence;
    }

    if (newline == std::string_view::npos) break;
    offset = newline + 1;
  }
  if (start != std::string_view::npos) spans.push_back({start, end});
  return spans;
}

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Moves, not copies: a medium bound to two paragraphs is shown with the first only.
void takeNamed(std::vector<MediaAttachment>& pool, std::string_view id,
               std::vector<MediaAttachment>& out) {
  auto keep = pool.begin();
  for (auto it = pool.begin(); it != pool.end(); ++it) {
    if (names(id, *it)) {
      out.push_back(std::move(*it));
    } else {
      if (keep != it) *keep = std::move(*it);
      ++keep;
    }
  }
  pool.erase(keep, pool.end());
}

std::optional<std::int64_t> parseIndex(std::string_view name) {
  std::int64_t value = 0;
  const char* first = name.data();
  const char* last = name.data() + name.size();
  if (first != last && *first == '+') ++first;  // "+3" is the decimal 3 as well
  if (first == last) return std::nullopt;
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

std::string ranges(const std::vector<std::int64_t>& positions) {
  std::string out;
  std::size_t i = 0;
  while (i < positions.size()) {
    std::size_t j = i;
    while (j + 1 < positions.size() && positions[j + 1] == positions[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(positions[i]);
    if (j > i) out += "-" + std::to_string(positions[j]);
    i = j + 1;
  }
  return out;
}

std::size_t likeness(const std::u16string& a, const std::u16string& b) {
  const std::size_t shorter = std::min(a.size(), b.size());
  std::size_t prefix = 0;
  while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    ++suffix;
  }
  return prefix + suffix;
}

void appendMissing(std::vector<std::string>& target, const std::vector<std::string>& incoming) {
  for (const auto& id : incoming) {
    if (!contains(target, id)) target.push_back(id);
  }
}

}  // namespace

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> out;
  for (const Span& span : paragraphSpans(text)) {
    out.emplace_back(text.substr(span.start, span.end - span.start));
  }
  return out;
}

ParagraphMedia normalized(const ParagraphMedia& binding, const Limits& limits) {
  ParagraphMedia out;
  std::set<std::string, std::less<>> taken;
  for (const auto& [paragraph, ids] : binding) {
    if (paragraph < 0) continue;
    if (limits.paragraphs && paragraph >= *limits.paragraphs) continue;
    std::vector<std::string> kept;
    for (const auto& id : ids) {
      if (limits.mediaIds && !limits.mediaIds->contains(id)) continue;
      if (!taken.insert(id).second) continue;
      kept.push_back(id);
    }
    if (!kept.empty()) out.emplace(paragraph, std::move(kept));
  }
  return out;
}

Json toJson(const ParagraphMedia& binding) {
  Json out = Json::object();
  for (const auto& [paragraph, ids] : normalized(binding)) out[std::to_string(paragraph)] = ids;
  return out;
}

ParagraphMedia fromJson(const Json& json) {
  ParagraphMedia binding;
  if (!json.is_object()) return binding;
  for (const auto& [name, value] : json.items()) {
    const auto paragraph = parseIndex(name);
    if (!paragraph || !value.is_array()) continue;
    std::vector<std::string> ids;
    for (const auto& element : value) {
      if (element.is_string() && !element.get_ref<const std::string&>().empty()) {
        ids.push_back(element.get<std::string>());
      }
    }
    binding[*paragraph] = std::move(ids);
  }
  return normalized(binding);
}

bool names(std::string_view id, const MediaAttachment& media) {
  return media.id == id || (media.derivedFrom && *media.derivedFrom == id);
}

ParagraphMedia present(const ParagraphMedia& binding, const std::vector<MediaAttachment>& media) {
  ParagraphMedia out;
  for (const auto& [paragraph, ids] : binding) {
    std::vector<std::string> kept;
    for (const auto& id : ids) {
      const bool named = std::any_of(media.begin(), media.end(),
                                     [&](const MediaAttachment& m) { return names(id, m); });
      if (named) kept.push_back(id);
    }
    out.emplace(paragraph, std::move(kept));
  }
  return normalized(out);
}

std::vector<MediaAttachment> ordered(const std::vector<MediaAttachment>& media,
                                     const ParagraphMedia& binding) {
  if (binding.empty() || media.size() < 2) return media;
  std::vector<MediaAttachment> pool = media;
  std::vector<MediaAttachment> result;
  for (const auto& [paragraph, ids] : binding) {
    for (const auto& id : ids) takeNamed(pool, id, result);
  }
  if (result.empty()) return media;
  for (auto& rest : pool) result.push_back(std::move(rest));
  return result;
}

std::vector<ParagraphSection> sections(std::string_view text, const ParagraphMedia& binding,
                                       const std::vector<MediaAttachment>& media) {
  const std::vector<Span> spans = paragraphSpans(text);
  const ParagraphMedia bound = present(binding, media);
  if (bound.empty() || spans.empty()) return {ParagraphSection{trimSpace(text), media}};

  std::vector<ParagraphSection> out;
  std::vector<MediaAttachment> pool = media;
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const auto it = bound.find(static_cast<std::int64_t>(i));
    if (it == bound.end()) continue;
    std::vector<MediaAttachment> collected;
    for (const auto& id : it->second) takeNamed(pool, id, collected);
    const std::size_t from = spans[cursor].start;
    out.push_back({std::string(text.substr(from, spans[i].end - from)), std::move(collected)});
    cursor = i + 1;
  }
  if (cursor < spans.size()) {
    const std::size_t from = spans[cursor].start;
    out.push_back({std::string(text.substr(from, spans.back().end - from)), {}});
  }
  for (auto& rest : pool) out.back().media.push_back(std::move(rest));
  return out;
}

std::map<std::string, std::string> wordsByMedia(std::string_view text,
                                                const ParagraphMedia& binding,
                                                const std::vector<MediaAttachment>& media) {
  if (present(binding, media).empty()) return {};
  std::map<std::string, std::string> words;
  std::optional<std::string> last;
  for (const auto& section : sections(text, binding, media)) {
    if (!section.media.empty()) {
      last = section.media.front().id;
      words[*last] = section.text;
    } else if (last && !section.text.empty()) {
      words[*last] = trimSpace(words[*last] + "\n\n" + section.text);
    }
  }
  std::erase_if(words, [](const auto& entry) { return isBlank(entry.second); });
  return words;
}

std::string withMarkers(std::string_view text, const ParagraphMedia& binding,
                        const std::vector<MediaAttachment>& media) {
  const std::size_t n = media.size();
  if (n < 2) return std::string(text);
  const std::vector<Span> spans = paragraphSpans(text);
  std::string out;
  std::size_t cursor = 0;
  bool marked = false;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const auto it = binding.find(static_cast<std::int64_t>(i));
    if (it == binding.end()) continue;
    std::vector<std::int64_t> positions;
    for (std::size_t j = 0; j < n; ++j) {
      const bool named = std::any_of(it->second.begin(), it->second.end(),
                                     [&](const std::string& id) { return names(id, media[j]); });
      if (named) positions.push_back(static_cast<std::int64_t>(j + 1));
    }
    if (positions.empty()) continue;
    out += text.substr(cursor, spans[i].end - cursor);
    out += fmt::format(" ({}/{})", ranges(positions), n);
    cursor = spans[i].end;
    marked = true;
  }
  if (!marked) return std::string(text);
  out += text.substr(cursor);
  return out;
}

ParagraphMedia link(const ParagraphMedia& binding, std::int64_t paragraph,
                    const std::vector<std::string>& ids) {
  ParagraphMedia out;
  for (const auto& [index, list] : binding) {
    if (index == paragraph) continue;
    std::vector<std::string> kept;
    for (const auto& id : list) {
      if (!contains(ids, id)) kept.push_back(id);
    }
    out.emplace(index, std::move(kept));
  }
  if (!ids.empty()) out[paragraph] = ids;
  return normalized(out);
}

ParagraphMedia withoutMedia(const ParagraphMedia& binding, std::string_view id) {
  ParagraphMedia out = binding;
  for (auto& [paragraph, list] : out) std::erase(list, id);
  return normalized(out);
}

std::optional<std::int64_t> paragraphOf(const ParagraphMedia& binding, std::string_view id) {
  for (const auto& [paragraph, list] : binding) {
    if (contains(list, id)) return paragraph;
  }
  return std::nullopt;
}

ParagraphMedia remap(std::string_view oldText, std::string_view newText,
                     const ParagraphMedia& binding) {
  if (binding.empty() || oldText == newText) return binding;
  const std::vector<std::string> a = split(oldText);
  const std::vector<std::string> b = split(newText);
  const auto lengthA = static_cast<std::int64_t>(a.size());
  const auto lengthB = static_cast<std::int64_t>(b.size());

  std::int64_t p = 0;
  while (p < lengthA && p < lengthB && a[p] == b[p]) ++p;
  std::int64_t s = 0;
  while (p + s < lengthA && p + s < lengthB && a[lengthA - 1 - s] == b[lengthB - 1 - s]) ++s;
  const std::int64_t newMid = lengthB - p - s;

  std::vector<std::u16string> middle;  // the new paragraphs in the changed stretch
  for (std::int64_t j = 0; j < newMid; ++j) middle.push_back(toUtf16(b[p + j]));

  ParagraphMedia moved;
  for (const auto& [k, ids] : binding) {
    if (k < 0 || k >= lengthA) continue;
    std::int64_t target = 0;
    if (k < p) {
      target = k;
    } else if (k >= lengthA - s) {
      target = k - lengthA + lengthB;
    } else {
      if (newMid <= 0) continue;
      std::int64_t best = std::min(k - p, newMid - 1);
      std::size_t bestScore = 0;
      const std::u16string old = toUtf16(a[k]);
      for (std::int64_t j = 0; j < newMid; ++j) {
        const std::size_t score = likeness(old, middle[j]);
        if (score > bestScore) {
          bestScore = score;
          best = j;
        }
      }
      target = p + best;
    }
    appendMissing(moved[target], ids);
  }
  return normalized(moved, {.paragraphs = lengthB});
}

}  // namespace paragraph_media
}  // namespace tolvara

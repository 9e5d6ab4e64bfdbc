#include "text/emphasis.h"

#include <functional>
#include <unordered_map>

#include "text/icu_pattern.h"
#include "util/shared_text_memo.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

// Opening run of one to three "*" not glued to a word; content starting and ending with a
// non-space, never crossing a blank line; a closing run of as many "*" not glued to a word.
const IcuPattern& emphasisPattern() {
  static const IcuPattern pattern(
      "(?<![\\p{L}\\p{N}_*])(\\*{1,3})"
      "([^\\s*](?:(?:(?!\\n[ \\t]*\\n)[\\s\\S])*?[^\\s*])?)"
      "\\1(?![\\p{L}\\p{N}_*])");
  return pattern;
}

void addPiece(std::vector<EmphasisRun>& runs, std::u16string_view piece, bool bold, bool italic) {
  if (piece.empty()) return;
  if (!runs.empty() && runs.back().bold == bold && runs.back().italic == italic) {
    runs.back().text += toUtf8(piece);
  } else {
    runs.push_back({toUtf8(piece), bold, italic});
  }
}

void scan(std::vector<EmphasisRun>& runs, std::u16string_view text, bool bold, bool italic) {
  size_t previous = 0;
  emphasisPattern().forEachMatchGroup(
      text, 2, [&](size_t start, size_t end, size_t contentStart, size_t contentEnd) {
        addPiece(runs, text.substr(previous, start - previous), bold, italic);
        const size_t stars = contentStart - start;
        scan(runs, text.substr(contentStart, contentEnd - contentStart), bold || stars >= 2,
             italic || stars == 1 || stars == 3);
        previous = end;
      });
  addPiece(runs, text.substr(previous), bold, italic);
}

std::vector<EmphasisRun> parseWhole(std::string_view text) {
  std::vector<EmphasisRun> runs;
  if (text.find('*') == std::string_view::npos) {
    if (!text.empty()) runs.push_back({std::string(text), false, false});
    return runs;
  }
  const std::u16string text16 = toUtf16(text);
  scan(runs, text16, false, false);
  return runs;
}

// Emphasis never crosses a blank line (a line feed, spaces or tabs, a line feed), so a text is
// parsed in pieces cut before each line feed that starts one: no run or its stars reach across
// such a cut, and the characters around a piece's ends are never letters.
std::vector<std::string_view> blankLinePieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    size_t next = at + 1;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
    if (next < text.size() && text[next] == '\n' && at > start) {
      pieces.push_back(text.substr(start, at - start));
      start = at;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Runs of the pieces of long texts, remembered per thread: the same article is read for every
// network, and typing changes one paragraph of it at a time.
const std::vector<EmphasisRun>& rememberedRuns(std::string_view piece) {
  struct Memory {
    std::unordered_map<std::string, std::vector<EmphasisRun>> runs;
    size_t bytes = 0;
  };
  thread_local Memory memory;
  std::string key(piece);
  if (const auto found = memory.runs.find(key); found != memory.runs.end()) return found->second;
  constexpr size_t kMostBytes = 4 << 20;
  if (memory.bytes + key.size() > kMostBytes) {
    memory.runs.clear();
    memory.bytes = 0;
  }
  memory.bytes += key.size();
  std::vector<EmphasisRun> runs = parseWhole(piece);
  return memory.runs.emplace(std::move(key), std::move(runs)).first->second;
}

}  // namespace

std::string EmphasisRun::toString() const {
  std::string out = "EmphasisRun(";
  if (bold) out += "bold ";
  if (italic) out += "italic ";
  return out + "\"" + text + "\")";
}

std::vector<EmphasisRun> parseEmphasis(std::string_view text) {
  if (text.find('*') == std::string_view::npos) return parseWhole(text);
  const std::vector<std::string_view> pieces = blankLinePieces(text);
  if (pieces.size() == 1) return parseWhole(text);
  std::vector<EmphasisRun> runs;
  for (const std::string_view piece : pieces) {
    const bool starred = piece.find('*') != std::string_view::npos;
    const std::vector<EmphasisRun> plain = starred ? std::vector<EmphasisRun>{} : parseWhole(piece);
    for (const EmphasisRun& run : starred ? rememberedRuns(piece) : plain) {
      if (!runs.empty() && runs.back().bold == run.bold && runs.back().italic == run.italic) {
        runs.back().text += run.text;
      } else {
        runs.push_back(run);
      }
    }
  }
  return runs;
}

std::string stripEmphasis(std::string_view text) {
  if (text.find('*') == std::string_view::npos) return std::string(text);
  const auto strip = [](std::string_view words) {
    std::string out;
    for (const EmphasisRun& run : parseEmphasis(words)) out += run.text;
    return out;
  };
  // One long text is stripped for many networks at once, on several threads: the last answers
  // are kept for all of them.
  constexpr size_t kLong = 4096;
  if (text.size() < kLong) return strip(text);
  static SharedTextMemo<std::string> recent(2);
  return recent.get(text, strip);
}

bool hasEmphasis(std::string_view text) {
  if (text.find('*') == std::string_view::npos) return false;
  for (const EmphasisRun& run : parseEmphasis(text)) {
    if (run.bold || run.italic) return true;
  }
  return false;
}

}  // namespace tolvara

size_t std::hash<tolvara::EmphasisRun>::operator()(const tolvara::EmphasisRun& run) const noexcept {
  size_t h = std::hash<std::string>{}(run.text);
  h = h * 31 + (run.bold ? 1 : 0);
  return h * 31 + (run.italic ? 1 : 0);
}

#include "text/emphasis.h"

#include <functional>

#include "text/icu_pattern.h"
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

}  // namespace

std::string EmphasisRun::toString() const {
  std::string out = "EmphasisRun(";
  if (bold) out += "bold ";
  if (italic) out += "italic ";
  return out + "\"" + text + "\")";
}

std::vector<EmphasisRun> parseEmphasis(std::string_view text) {
  std::vector<EmphasisRun> runs;
  const std::u16string text16 = toUtf16(text);
  scan(runs, text16, false, false);
  return runs;
}

std::string stripEmphasis(std::string_view text) {
  if (text.find('*') == std::string_view::npos) return std::string(text);
  std::string out;
  for (const EmphasisRun& run : parseEmphasis(text)) out += run.text;
  return out;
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

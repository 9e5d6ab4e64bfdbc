#include "documents/text_normalization.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "documents/document_budget.h"
#include "util/control_characters.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr char32_t kSoftHyphen = 0x00AD;
constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;

bool isWideSpace(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isInvisible(char32_t c) {
  return c == kSoftHyphen || c == 0x200B || c == kZeroWidthNonJoiner || c == kZeroWidthJoiner ||
         c == 0x2060 || c == 0xFEFF || isRemovedControlCharacter(c);
}

bool isLetter(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}
bool isMark(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}
bool isLowerCaseLetter(char32_t c) {
  return u_charType(static_cast<UChar32>(c)) == U_LOWERCASE_LETTER;
}

// Scripts whose words use U+200C and U+200D to choose the joined or separate forms of letters.
bool isJoiningScript(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  switch (uscript_getScript(static_cast<UChar32>(c), &status)) {
    case USCRIPT_ARABIC:
    case USCRIPT_DEVANAGARI:
    case USCRIPT_BENGALI:
    case USCRIPT_GURMUKHI:
    case USCRIPT_GUJARATI:
    case USCRIPT_ORIYA:
    case USCRIPT_TAMIL:
    case USCRIPT_TELUGU:
    case USCRIPT_KANNADA:
    case USCRIPT_MALAYALAM:
    case USCRIPT_SINHALA:
      return true;
    default:
      return false;
  }
}

bool isJoiner(char32_t c) {
  return c == kZeroWidthJoiner || c == kZeroWidthNonJoiner;
}

// A joiner stays when the letter before it (past its vowel signs and viramas) and the letter
// after it both belong to such a script.
bool keepsJoiner(const std::u32string& text, size_t at) {
  size_t before = at;
  while (before > 0 && isMark(text[before - 1])) --before;
  if (before == 0 || !isLetter(text[before - 1]) || !isJoiningScript(text[before - 1])) {
    return false;
  }
  size_t after = at + 1;
  while (after < text.size() && isJoiner(text[after])) ++after;
  return after < text.size() && isLetter(text[after]) && isJoiningScript(text[after]);
}

constexpr const char* kLigatureExpansions[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};

void appendLigature(std::string& out, char32_t c) {
  out += kLigatureExpansions[c - 0xFB00];
}

bool isLigature(char32_t c) {
  return c >= 0xFB00 && c <= 0xFB06;
}

// The code points of `text`, ligatures written out.
std::u32string codePointsWithLigaturesExpanded(std::string_view text, DeadlineTicker& ticker) {
  std::u32string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    ticker.tick();
    const char32_t c = decodeUtf8At(text, pos);
    if (isLigature(c)) {
      for (const char* letter = kLigatureExpansions[c - 0xFB00]; *letter; ++letter)
        out += static_cast<char32_t>(*letter);
    } else {
      out += c;
    }
  }
  return out;
}

std::u32string withoutInvisibles(const std::u32string& text, DeadlineTicker& ticker) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    ticker.tick();
    const char32_t c = text[i];
    if (!isInvisible(c)) {
      out += c;
    } else if (isJoiner(c) && keepsJoiner(text, i)) {
      out += c;
    }
  }
  return out;
}

std::string utf8FromCodePoints(std::u32string_view text, DeadlineTicker* ticker = nullptr) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    if (ticker) ticker->tick();
    appendUtf8(out, c);
  }
  return out;
}

// One line with its wide-space runs made one space, trimmed.
std::string cleanLine(std::u32string_view line, DeadlineTicker& ticker) {
  std::u32string collapsed;
  bool inSpace = false;
  for (const char32_t c : line) {
    ticker.tick();
    if (isWideSpace(c)) {
      if (!inSpace) collapsed += U' ';
      inSpace = true;
    } else {
      collapsed += c;
      inSpace = false;
    }
  }
  return trimSpace(utf8FromCodePoints(collapsed, &ticker));
}

}  // namespace

std::string expandLigatures(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    const char32_t c = decodeUtf8At(text, pos);
    if (isLigature(c)) {
      appendLigature(out, c);
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

std::string normalizeParagraph(std::string_view text, const DocumentDeadline* deadline) {
  // A paragraph may be megabytes: every pass over it looks at the deadline as it goes.
  DeadlineTicker ticker(deadline);
  const std::u32string visible =
      withoutInvisibles(codePointsWithLigaturesExpanded(text, ticker), ticker);
  std::string out;
  size_t lineStart = 0;
  while (lineStart <= visible.size()) {
    ticker.tick();
    size_t lineEnd = visible.find_first_of(U"\r\n", lineStart);
    if (lineEnd == std::u32string::npos) lineEnd = visible.size();
    const std::string line =
        cleanLine(std::u32string_view(visible).substr(lineStart, lineEnd - lineStart), ticker);
    if (!line.empty()) {
      if (!out.empty()) out += '\n';
      out += line;
    }
    // "\r\n" is one line end; a lone "\r" is one too.
    if (lineEnd + 1 < visible.size() && visible[lineEnd] == U'\r' &&
        visible[lineEnd + 1] == U'\n') {
      ++lineEnd;
    }
    lineStart = lineEnd + 1;
  }
  return out;
}

std::string singleLine(std::string_view text, const DocumentDeadline* deadline) {
  std::string out = normalizeParagraph(text, deadline);
  for (char& c : out) {
    if (c == '\n') c = ' ';
  }
  return out;
}

std::string joinWrappedLines(const std::vector<std::string>& lines) {
  std::u32string result;
  bool started = false;
  for (const auto& raw : lines) {
    const std::u32string line = toUtf32(trimSpace(raw));
    if (line.empty()) continue;
    if (!started) {
      result = line;
      started = true;
      continue;
    }
    const size_t n = result.size();
    const bool brokenWord =
        n >= 2 && (result[n - 1] == U'-' || result[n - 1] == 0x2010) && isLetter(result[n - 2]);
    if (brokenWord && isLowerCaseLetter(line.front())) {
      result.pop_back();
      result += line;
    } else if (result.back() == kSoftHyphen) {
      result.pop_back();
      result += line;
    } else {
      result += U' ';
      result += line;
    }
  }
  return utf8FromCodePoints(result);
}

}  // namespace tolvara

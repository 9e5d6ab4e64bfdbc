#include "text/markdown_to_portable_text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "text/icu_pattern.h"
#include "text/network_text_transforms.h"
#include "text/url_detector.h"
#include "util/joined.h"
#include "util/json.h"
#include "util/safe_link.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

using Marks = std::vector<std::string>;

Marks withMark(const Marks& marks, const std::string& name) {
  Marks out = marks;
  if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  return out;
}

char32_t codePointBefore(std::u16string_view text, size_t i) {
  if (i == 0) return U' ';  // text boundaries count as white space
  char32_t c = text[i - 1];
  if (c >= 0xDC00 && c <= 0xDFFF && i >= 2 && text[i - 2] >= 0xD800 && text[i - 2] <= 0xDBFF) {
    c = 0x10000 + ((text[i - 2] - 0xD800) << 10) + (c - 0xDC00);
  }
  return c;
}

char32_t codePointAt(std::u16string_view text, size_t i) {
  if (i >= text.size()) return U' ';
  return decodeUtf16At(text, i);
}

bool isWhite(char32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isPunctuationOrSymbol(char32_t c) {
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

bool isLetterOrNumber(char32_t c) {
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

size_t runLength(std::u16string_view text, size_t i, char16_t c) {
  size_t end = i;
  while (end < text.size() && text[end] == c) ++end;
  return end - i;
}

// The position of the next backtick run of exactly `length` from `from`, or nothing.
std::optional<size_t> matchingBackticks(std::u16string_view text, size_t from, size_t length) {
  size_t i = from;
  while (i < text.size()) {
    if (text[i] != u'`') {
      ++i;
      continue;
    }
    const size_t run = runLength(text, i, u'`');
    if (run == length) return i;
    i += run;
  }
  return std::nullopt;
}

struct InlineLink {
  std::u16string label;
  std::u16string address;
  size_t end = 0;  // after ")"
};

// An inline link "[label](address "title")" read at a "[".
std::optional<InlineLink> parseLink(std::u16string_view text, size_t open) {
  size_t i = open + 1;
  int depth = 1;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'\\') {
      i += 2;
      continue;
    }
    if (c == u'`') {
      const size_t run = runLength(text, i, u'`');
      const auto close = matchingBackticks(text, i + run, run);
      i = close ? *close + run : i + run;
      continue;
    }
    if (c == u'[') ++depth;
    if (c == u']' && --depth == 0) break;
    ++i;
  }
  if (i >= text.size() || i + 1 >= text.size() || text[i + 1] != u'(') return std::nullopt;
  InlineLink link;
  link.label = std::u16string(text.substr(open + 1, i - open - 1));
  size_t k = i + 2;
  const auto skipBlanks = [&] {
    while (k < text.size() && (text[k] == u' ' || text[k] == u'\t')) ++k;
  };
  skipBlanks();
  if (k < text.size() && text[k] == u'<') {
    const size_t close = text.find_first_of(u">\n", k + 1);
    if (close == std::u16string_view::npos || text[close] != u'>') return std::nullopt;
    link.address = std::u16string(text.substr(k + 1, close - k - 1));
    k = close + 1;
  } else {
    const size_t start = k;
    int parens = 0;
    while (k < text.size() && !isWhite(text[k])) {
      if (text[k] == u'(') ++parens;
      if (text[k] == u')') {
        if (parens == 0) break;
        --parens;
      }
      ++k;
    }
    link.address = std::u16string(text.substr(start, k - start));
  }
  skipBlanks();
  if (k < text.size() && (text[k] == u'"' || text[k] == u'\'' || text[k] == u'(')) {
    const char16_t closer = text[k] == u'(' ? u')' : text[k];
    const size_t close = text.find(closer, k + 1);
    if (close == std::u16string_view::npos) return std::nullopt;
    k = close + 1;
    skipBlanks();
  }
  if (k >= text.size() || text[k] != u')') return std::nullopt;
  link.end = k + 1;
  return link;
}

bool leftFlanking(std::u16string_view text, size_t i, size_t run) {
  const char32_t before = codePointBefore(text, i);
  const char32_t after = codePointAt(text, i + run);
  return !isWhite(after) &&
         (!isPunctuationOrSymbol(after) || isWhite(before) || isPunctuationOrSymbol(before));
}

bool rightFlanking(std::u16string_view text, size_t i, size_t run) {
  const char32_t before = codePointBefore(text, i);
  const char32_t after = codePointAt(text, i + run);
  return !isWhite(before) &&
         (!isPunctuationOrSymbol(before) || isWhite(after) || isPunctuationOrSymbol(after));
}

bool canOpen(std::u16string_view text, size_t i, size_t run) {
  return leftFlanking(text, i, run) &&
         (text[i] != u'_' || !isLetterOrNumber(codePointBefore(text, i)));
}

bool canClose(std::u16string_view text, size_t i, size_t run) {
  return rightFlanking(text, i, run) &&
         (text[i] != u'_' || !isLetterOrNumber(codePointAt(text, i + run)));
}

size_t usedLength(char16_t c, size_t run) {
  return c == u'~' ? 2 : (run >= 2 ? 2 : 1);
}

// Where emphasis opened with `c` closes, for one text. The search for a closer looks, at every
// opener it passes, for that opener's own closer first; searched anew each time, nested openers
// without closers took time exponential in their number. The search only moves forward, so what
// it finds from each position is worked out once, from the end of the text back.
class Closers {
 public:
  explicit Closers(std::u16string_view text) : text_(text) {}

  // The closer of at least `needed` characters for an opener ending at `from`.
  std::optional<size_t> find(size_t from, char16_t c, size_t needed) {
    if (from >= text_.size()) return std::nullopt;
    const Tables& tables = tablesFor(c);
    const std::vector<size_t>& found = needed >= 2 ? tables.two : tables.one;
    size_t next = from;
    if (text_[from] == c) {
      // A run at the start itself is never the closer, but may open emphasis of its own.
      const size_t run = runLength(text_, from, c);
      next = from + run;
      if (canOpen(text_, from, run)) {
        const size_t length = usedLength(c, run);
        const size_t inner = at(length >= 2 ? tables.two : tables.one, from + run);
        if (inner != kNone) next = inner + length;
      }
    }
    const size_t closer = at(found, next);
    return closer == kNone ? std::nullopt : std::optional<size_t>(closer);
  }

 private:
  static constexpr size_t kNone = std::u16string_view::npos;
  // For each position: the closer a search passing through it finds, needing one or two.
  struct Tables {
    std::vector<size_t> one;
    std::vector<size_t> two;
  };

  static size_t at(const std::vector<size_t>& found, size_t i) {
    return i < found.size() ? found[i] : kNone;
  }

  const Tables& tablesFor(char16_t c) {
    const auto known = tables_.find(c);
    if (known != tables_.end()) return known->second;
    Tables& tables = tables_[c];
    const size_t n = text_.size();
    tables.one.assign(n, kNone);
    tables.two.assign(n, kNone);
    for (size_t i = n; i-- > 0;) {
      const char16_t ch = text_[i];
      size_t next = i + 1;  // where the search goes on, the same for both tables
      if (ch == u'\\') {
        next = i + 2;
      } else if (ch == u'`') {
        const size_t run = runLength(text_, i, u'`');
        const auto close = matchingBackticks(text_, i + run, run);
        next = close ? *close + run : i + run;
      } else if (ch == u'[') {
        const auto link = parseLink(text_, i);
        next = link ? link->end : i + 1;
      } else if (ch == c) {
        const size_t run = runLength(text_, i, c);
        const bool closes = canClose(text_, i, run);
        next = i + run;
        if (canOpen(text_, i, run)) {
          const size_t length = usedLength(c, run);
          const size_t inner = at(length >= 2 ? tables.two : tables.one, i + run);
          if (inner != kNone) next = inner + length;
        }
        tables.one[i] = closes && run >= 1 ? i : at(tables.one, next);
        tables.two[i] = closes && run >= 2 ? i : at(tables.two, next);
        continue;
      }
      tables.one[i] = at(tables.one, next);
      tables.two[i] = at(tables.two, next);
    }
    return tables;
  }

  std::u16string_view text_;
  std::map<char16_t, Tables> tables_;
};

// Schemes in any case, as an autolink's scheme is case-insensitive.
bool startsWithScheme(std::u16string_view text, size_t i) {
  const auto lower = [](char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  };
  for (std::u16string_view scheme : {u"http://", u"https://", u"mailto:"}) {
    const std::u16string_view written = text.substr(i, scheme.size());
    if (std::equal(written.begin(), written.end(), scheme.begin(), scheme.end(),
                   [&](char16_t a, char16_t b) { return lower(a) == b; })) {
      return true;
    }
  }
  return false;
}

// The shared link rule, plus a refusal of what a URI cannot hold unescaped after the scheme
// (white space, "<", ">", '"'): composer Markdown is read from what the user typed.
std::optional<std::string> composerHref(std::u16string_view address) {
  auto href = safeHref(toUtf8(address));
  if (!href || href->front() == '/') return href;
  const std::string_view rest = std::string_view(*href).substr(href->find(':') + 1);
  if (rest.find_first_of(" \t\n<>\"") != std::string_view::npos) return std::nullopt;
  return href;
}

class InlineParser {
 public:
  explicit InlineParser(std::string blockKey) : blockKey_(std::move(blockKey)) {}

  void parse(std::u16string_view text, const Marks& marks, bool insideLink) {
    Closers closers(text);
    std::vector<UrlMatch> links;
    if (!insideLink) {
      for (UrlMatch& m : UrlDetector::find(text)) {
        if (m.hasScheme) links.push_back(std::move(m));
      }
    }
    size_t nextLink = 0;
    std::u16string buffer;
    const auto emit = [&] {
      if (!buffer.empty()) add(buffer, marks);
      buffer.clear();
    };
    size_t pos = 0;
    while (pos < text.size()) {
      while (nextLink < links.size() && links[nextLink].start < pos) ++nextLink;
      const char16_t c = text[pos];
      if (c == u'\\' && pos + 1 < text.size() &&
          (NetworkTextTransforms::isAsciiPunctuation(text[pos + 1]) || text[pos + 1] == u'\n')) {
        buffer += text[pos + 1];
        pos += 2;
        continue;
      }
      if (c == u'`') {
        const size_t run = runLength(text, pos, u'`');
        const auto close = matchingBackticks(text, pos + run, run);
        if (!close) {
          buffer.append(run, u'`');
          pos += run;
          continue;
        }
        std::u16string code(text.substr(pos + run, *close - pos - run));
        std::replace(code.begin(), code.end(), u'\n', u' ');
        const bool allSpace =
            std::all_of(code.begin(), code.end(), [](char16_t u) { return isWhite(u); });
        if (code.size() > 2 && code.front() == u' ' && code.back() == u' ' && !allSpace) {
          code = code.substr(1, code.size() - 2);
        }
        emit();
        add(code, withMark(marks, "code"));
        pos = *close + run;
        continue;
      }
      if (nextLink < links.size() && links[nextLink].start == pos) {
        emit();
        const UrlMatch& link = links[nextLink];
        add(text.substr(link.start, link.end - link.start), withMark(marks, linkKey(link.text)));
        pos = link.end;
        continue;
      }
      if (c == u'<' && !insideLink && startsWithScheme(text, pos + 1)) {
        size_t end = pos + 1;
        while (end < text.size() && !isWhite(text[end]) && text[end] != u'<' && text[end] != u'>') {
          ++end;
        }
        if (end < text.size() && text[end] == u'>') {
          emit();
          const std::u16string_view address = text.substr(pos + 1, end - pos - 1);
          add(address, withMark(marks, linkKey(toUtf8(address))));
          pos = end + 1;
          continue;
        }
      }
      if (c == u'[' || (c == u'!' && pos + 1 < text.size() && text[pos + 1] == u'[')) {
        const size_t open = c == u'[' ? pos : pos + 1;
        if (const auto link = parseLink(text, open)) {
          emit();
          const auto href = composerHref(link->address);
          if (href && !insideLink) {
            const std::u16string& label = link->label.empty() ? link->address : link->label;
            parse(label, withMark(marks, linkKey(*href)), true);
          } else {
            parse(link->label, marks, insideLink);
          }
          pos = link->end;
          continue;
        }
      }
      if (c == u'*' || c == u'_' || c == u'~') {
        const size_t run = runLength(text, pos, c);
        if (c != u'~' || run == 2) {
          const size_t used = usedLength(c, run);
          if (canOpen(text, pos, run)) {
            if (const auto closer = closers.find(pos + used, c, used)) {
              emit();
              const std::string name = c == u'~' ? "strike-through" : (used == 2 ? "strong" : "em");
              parse(text.substr(pos + used, *closer - pos - used), withMark(marks, name),
                    insideLink);
              pos = *closer + used;
              continue;
            }
          }
        }
        buffer += c;
        ++pos;
        continue;
      }
      buffer += c;
      ++pos;
    }
    emit();
  }

  [[nodiscard]] Json spans() const {
    Json children = Json::array();
    for (const auto& [text, marks] : pieces_) {
      if (!children.empty() && children.back()["marks"] == Json(marks)) {
        children.back()["text"] = children.back()["text"].get<std::string>() + text;
        continue;
      }
      Json span;
      span["_type"] = "span";
      span["_key"] = blockKey_ + "s" + std::to_string(children.size());
      span["text"] = text;
      span["marks"] = marks;
      children.push_back(std::move(span));
    }
    return children;
  }

  [[nodiscard]] const Json& markDefs() const { return markDefs_; }

 private:
  void add(std::u16string_view text, const Marks& marks) {
    if (!text.empty()) pieces_.emplace_back(toUtf8(text), marks);
  }

  std::string linkKey(const std::string& address) {
    const auto found = keys_.find(address);
    if (found != keys_.end()) return found->second;
    std::string key = blockKey_ + "m" + std::to_string(markDefs_.size());
    Json def;
    def["_type"] = "link";
    def["_key"] = key;
    def["href"] = address;
    markDefs_.push_back(std::move(def));
    keys_.emplace(address, key);
    return key;
  }

  std::string blockKey_;
  std::vector<std::pair<std::string, Marks>> pieces_;
  Json markDefs_ = Json::array();
  std::map<std::string, std::string> keys_;
};

struct ListFrame {
  int indent = 0;
  std::string type;  // "bullet" or "number"
  std::optional<std::string> listId;
  long start = 1;
};

struct OpenItem {
  std::vector<std::string> lines;
  int level = 1;
  std::string type;
  std::optional<std::string> listId;
  long start = 1;
};

struct ListItemLine {
  int indent = 0;
  bool numbered = false;
  long number = 1;
  std::string text;
};

int columns(std::string_view indentation) {
  int n = 0;
  for (char c : indentation) n += c == '\t' ? 4 : 1;
  return n;
}

int leadingColumns(std::string_view line) {
  int n = 0;
  for (char c : line) {
    if (c == ' ') {
      n += 1;
    } else if (c == '\t') {
      n += 4;
    } else {
      break;
    }
  }
  return n;
}

size_t upToThreeSpaces(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && i < 3 && line[i] == ' ') ++i;
  return i;
}

std::optional<ListItemLine> listItem(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  ListItemLine item;
  item.indent = columns(line.substr(0, i));
  if (i < line.size() && (line[i] == '-' || line[i] == '*' || line[i] == '+')) {
    ++i;
  } else {
    const size_t digits = i;
    while (i < line.size() && i - digits < 10 && std::isdigit(static_cast<unsigned char>(line[i])))
      ++i;
    if (i == digits || i - digits > 9 || i >= line.size() || (line[i] != '.' && line[i] != ')')) {
      return std::nullopt;
    }
    item.numbered = true;
    item.number = std::stol(std::string(line.substr(digits, i - digits)));
    ++i;
  }
  if (i == line.size()) return item;
  if (line[i] != ' ' && line[i] != '\t') return std::nullopt;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  item.text = std::string(line.substr(i));
  return item;
}

bool thematicBreak(std::string_view line) {
  size_t i = upToThreeSpaces(line);
  if (i >= line.size() || (line[i] != '-' && line[i] != '*' && line[i] != '_')) return false;
  const char mark = line[i];
  int count = 0;
  for (; i < line.size(); ++i) {
    if (line[i] == mark) {
      ++count;
    } else if (line[i] != ' ' && line[i] != '\t') {
      return false;
    }
  }
  return count >= 3;
}

struct Fence {
  char mark;
  size_t length;
  std::string language;
};

std::optional<Fence> fenceOpening(std::string_view line) {
  size_t i = upToThreeSpaces(line);
  if (i >= line.size() || (line[i] != '`' && line[i] != '~')) return std::nullopt;
  const char mark = line[i];
  const size_t start = i;
  while (i < line.size() && line[i] == mark) ++i;
  const size_t length = i - start;
  if (length < 3) return std::nullopt;
  const std::string_view rest = line.substr(i);
  if (rest.find('`') != std::string_view::npos) return std::nullopt;
  size_t w = 0;
  while (w < rest.size() && std::isspace(static_cast<unsigned char>(rest[w]))) ++w;
  size_t end = w;
  while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) ++end;
  std::string language;
  for (char c : rest.substr(w, end - w)) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '+' || c == '#' ||
        c == '.' || c == '-') {
      language += c;
    }
  }
  return Fence{mark, length, language};
}

bool fenceClosing(std::string_view raw, const Fence& fence) {
  const std::string trimmed = trimSpace(raw);
  return trimmed.size() >= fence.length &&
         std::all_of(trimmed.begin(), trimmed.end(), [&](char c) { return c == fence.mark; });
}

// "#" heading: level and text, or nothing.
std::optional<std::pair<int, std::string>> heading(std::string_view line) {
  size_t i = upToThreeSpaces(line);
  const size_t start = i;
  while (i < line.size() && line[i] == '#') ++i;
  const size_t level = i - start;
  if (level < 1 || level > 6) return std::nullopt;
  if (i == line.size()) return std::pair<int, std::string>{static_cast<int>(level), ""};
  if (line[i] != ' ' && line[i] != '\t') return std::nullopt;
  std::string text(line.substr(i));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  size_t hashes = text.size();
  while (hashes > 0 && text[hashes - 1] == '#') --hashes;
  if (hashes < text.size() && hashes > 0 && (text[hashes - 1] == ' ' || text[hashes - 1] == '\t')) {
    text.resize(hashes);
  }
  return std::pair<int, std::string>{static_cast<int>(level), trimSpace(text)};
}

std::optional<std::string> quoteRest(std::string_view line) {
  size_t i = upToThreeSpaces(line);
  if (i >= line.size() || line[i] != '>') return std::nullopt;
  ++i;
  if (i < line.size() && line[i] == ' ') ++i;
  return std::string(line.substr(i));
}

const IcuPattern& imageLine() {
  static const IcuPattern pattern(
      "^ {0,3}!\\[([^\\]]*)\\]\\(\\s*<?((?:https?://|/)[^\\s>)]*)>?"
      "(?:\\s*(?:\"[^\"]*\"|'[^']*'))?\\s*\\)\\s*$");
  return pattern;
}

const IcuPattern& quoteBreaks() {
  static const IcuPattern pattern("\\n[ \\t]*\\n+");
  return pattern;
}

class BlockParser {
 public:
  explicit BlockParser(std::string_view prefix) : prefix_(prefix) {}

  std::vector<Json> parse(std::string_view markdown) {
    std::string text(markdown);
    for (size_t pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", pos)) {
      text.erase(pos, 1);
    }
    std::replace(text.begin(), text.end(), '\r', '\n');
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
      const size_t end = text.find('\n', start);
      lines.push_back(
          text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }

    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string line = trimSpaceEnd(lines[i]);
      if (const auto fence = fenceOpening(line)) {
        flushParagraph();
        flushItem();
        lists_.clear();
        std::vector<std::string> code;
        size_t j = i + 1;
        while (j < lines.size() && !fenceClosing(lines[j], *fence)) code.push_back(lines[j++]);
        Json block;
        block["_type"] = "code";
        block["_key"] = nextKey();
        block["code"] = joined(code, "\n");
        if (!fence->language.empty()) block["language"] = fence->language;
        out_.push_back(std::move(block));
        i = j;  // the closing line (or the end) is consumed
        continue;
      }
      if (isBlank(line)) {
        flushParagraph();
        if (item_ || !lists_.empty()) {
          flushItem();
          size_t j = i + 1;
          while (j < lines.size() && isBlank(lines[j])) ++j;
          if (j == lines.size()) {
            lists_.clear();
          } else if (!listItem(trimSpaceEnd(lines[j])) && leadingColumns(lines[j]) == 0) {
            lists_.clear();
          }
        }
        continue;
      }
      const auto item = listItem(line);
      if (item && (paragraph_.empty() || !item->numbered || item->number == 1) &&
          !thematicBreak(line)) {
        openItem(*item);
        continue;
      }
      if (thematicBreak(line)) {
        flushParagraph();
        flushItem();
        lists_.clear();
        Json block;
        block["_type"] = "break";
        block["_key"] = nextKey();
        block["style"] = "lineBreak";
        out_.push_back(std::move(block));
        continue;
      }
      if (const auto head = heading(line)) {
        flushParagraph();
        flushItem();
        lists_.clear();
        textBlock(head->second, "h" + std::to_string(head->first), nullptr);
        continue;
      }
      if (quoteRest(line)) {
        flushParagraph();
        flushItem();
        lists_.clear();
        std::vector<std::string> rests;
        size_t j = i;
        while (j < lines.size()) {
          const auto rest = quoteRest(trimSpaceEnd(lines[j]));
          if (!rest) break;
          rests.push_back(*rest);
          ++j;
        }
        quoteBlocks(joined(rests, "\n"));
        i = j - 1;
        continue;
      }
      if (imageBlock(line)) continue;
      if (item_) {
        item_->lines.push_back(trimSpaceStart(line));
      } else {
        lists_.clear();
        paragraph_.push_back(trimSpaceStart(line));
      }
    }
    flushParagraph();
    flushItem();
    return std::move(out_);
  }

 private:
  std::string nextKey() { return prefix_ + std::to_string(blockNumber_++); }

  void flushParagraph() {
    if (paragraph_.empty()) return;
    textBlock(joined(paragraph_, "\n"), "normal", nullptr);
    paragraph_.clear();
  }

  void flushItem() {
    if (!item_) return;
    const OpenItem item = std::move(*item_);
    item_.reset();
    textBlock(joined(item.lines, "\n"), "normal", &item);
  }

  void openItem(const ListItemLine& line) {
    flushParagraph();
    flushItem();
    const std::string type = line.numbered ? "number" : "bullet";
    while (!lists_.empty() && lists_.back().indent > line.indent) lists_.pop_back();
    if (!lists_.empty() && lists_.back().indent == line.indent && lists_.back().type != type) {
      lists_.pop_back();
    }
    if (lists_.empty() || lists_.back().indent < line.indent) {
      ListFrame frame{line.indent, type, std::nullopt, line.numbered ? line.number : 1};
      if (line.numbered) frame.listId = prefix_ + "l" + std::to_string(listNumber_++);
      lists_.push_back(std::move(frame));
    }
    const ListFrame& top = lists_.back();
    item_ = OpenItem{{line.text}, static_cast<int>(lists_.size()), top.type, top.listId, top.start};
  }

  void quoteBlocks(const std::string& joined) {
    const std::u16string text = toUtf16(joined);
    size_t previous = 0;
    std::vector<std::string> pieces;
    quoteBreaks().forEachMatch(text, [&](size_t start, size_t end) {
      pieces.push_back(toUtf8(std::u16string_view(text).substr(previous, start - previous)));
      previous = end;
    });
    pieces.push_back(toUtf8(std::u16string_view(text).substr(previous)));
    for (const std::string& piece : pieces) {
      const std::string trimmed = trimSpace(piece);
      if (!trimmed.empty()) textBlock(trimmed, "blockquote", nullptr);
    }
  }

  bool imageBlock(const std::string& line) {
    const std::u16string text = toUtf16(line);
    bool matched = false;
    std::string alt;
    std::string address;
    imageLine().forEachMatchGroup(text, 1, [&](size_t, size_t, size_t altStart, size_t altEnd) {
      matched = true;
      alt = trimSpace(toUtf8(std::u16string_view(text).substr(altStart, altEnd - altStart)));
    });
    if (!matched) return false;
    imageLine().forEachMatchGroup(text, 2, [&](size_t, size_t, size_t start, size_t end) {
      address = toUtf8(std::u16string_view(text).substr(start, end - start));
    });
    flushParagraph();
    flushItem();
    lists_.clear();
    Json block;
    block["_type"] = "image";
    block["_key"] = nextKey();
    block["asset"] = Json{{"_ref", address}, {"url", address}};
    if (!alt.empty()) block["alt"] = alt;
    out_.push_back(std::move(block));
    return true;
  }

  void textBlock(const std::string& text, const std::string& style, const OpenItem* item) {
    const std::string key = nextKey();
    InlineParser inline_(key);
    inline_.parse(toUtf16(text), {}, false);
    Json children = inline_.spans();
    if (children.empty() && !item) {
      --blockNumber_;  // nothing written: the number is given back
      return;
    }
    Json block;
    block["_type"] = "block";
    block["_key"] = key;
    block["style"] = style;
    if (item) {
      block["listItem"] = item->type;
      block["level"] = item->level;
      if (item->listId) {
        block["listId"] = *item->listId;
        block["listStart"] = item->start;
      }
    }
    block["markDefs"] = inline_.markDefs();
    if (children.empty()) {
      Json span;
      span["_type"] = "span";
      span["_key"] = key + "s0";
      span["text"] = "";
      span["marks"] = Json::array();
      children.push_back(std::move(span));
    }
    block["children"] = std::move(children);
    out_.push_back(std::move(block));
  }

  std::string prefix_;
  std::vector<Json> out_;
  long blockNumber_ = 0;
  long listNumber_ = 0;
  std::vector<std::string> paragraph_;
  std::optional<OpenItem> item_;
  std::vector<ListFrame> lists_;
};

}  // namespace

std::vector<Json> markdownToPortableText(std::string_view markdown, std::string_view keyPrefix) {
  return BlockParser(keyPrefix).parse(markdown);
}

}  // namespace tolvara

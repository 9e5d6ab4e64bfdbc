#include "text/text_block_markdown.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "text/url_detector.h"
#include "util/ascii.h"
#include "util/replace_all.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool isSpaceOrTab(char c) {
  return c == ' ' || c == '\t';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Where Markdown would read the line as the start of a heading, a list item, a quote, a rule,
// a heading underline or a code fence: the byte a backslash goes in front of, else kNone.
std::size_t blockStartAt(std::string_view line) {
  std::size_t lead = 0;
  while (lead < line.size() && isSpaceOrTab(line[lead])) ++lead;
  const std::string_view rest = line.substr(lead);
  if (rest.empty()) return kNone;
  const auto spaceOrEndAt = [&](std::size_t at) {
    return at >= rest.size() || isSpaceOrTab(rest[at]);
  };
  const char first = rest.front();
  if (first == '#') {
    std::size_t hashes = 0;
    while (hashes < rest.size() && rest[hashes] == '#') ++hashes;
    return hashes <= 6 && spaceOrEndAt(hashes) ? lead : kNone;
  }
  if (first == '>') return lead;
  if ((first == '-' || first == '+' || first == '*') && spaceOrEndAt(1)) return lead;
  if (first == '-' || first == '*' || first == '_' || first == '=') {
    std::size_t count = 0;
    bool onlyThat = true;
    for (const char c : rest) {
      if (c == first) {
        ++count;
      } else if (!isSpaceOrTab(c)) {
        onlyThat = false;
        break;
      }
    }
    // "-" and "=" underline the line above at any length; a rule needs three.
    if (onlyThat && (first == '-' || first == '=' || count >= 3)) return lead;
  }
  if ((first == '`' || first == '~') && rest.starts_with(std::string(3, first))) return lead;
  std::size_t digits = 0;
  while (digits < rest.size() && digits < 10 && isDigit(rest[digits])) ++digits;
  if (digits >= 1 && digits <= 9 && digits < rest.size() &&
      (rest[digits] == '.' || rest[digits] == ')') && spaceOrEndAt(digits + 1)) {
    return lead + digits;
  }
  return kNone;
}

// Characters that open an inline construct anywhere in a line: code spans, emphasis and
// strike-through, links, images, footnote references, HTML and autolinks, table cells, and a
// backslash that would escape the next character itself.
bool opensInline(char c) {
  switch (c) {
    case '\\':
    case '`':
    case '*':
    case '_':
    case '~':
    case '[':
    case ']':
    case '<':
    case '|':
      return true;
    default:
      return false;
  }
}

bool isLetterOrDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "&amp;", "&#38;", "&#x26;": Markdown would show the character the entity names.
bool startsEntity(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '#') ++i;
  const std::size_t nameStart = i;
  while (i < text.size() && isLetterOrDigit(text[i])) ++i;
  return i > nameStart && i < text.size() && text[i] == ';';
}

// The byte ranges of the http(s) addresses in a line. A reader sees an address and follows it,
// so these stay links to exactly what they show, written as "<address>" so that nothing in them
// is read as Markdown. (GFM links e-mail addresses by itself, also to exactly what they show.)
std::vector<std::pair<std::size_t, std::size_t>> webAddresses(std::string_view line) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (line.find("://") == std::string_view::npos || !isValidUtf8(line)) return out;
  std::size_t cursor = 0;
  for (const UrlMatch& match : UrlDetector::find(line)) {
    if (!match.hasScheme || match.text.find_first_of("<> \t") != std::string::npos) continue;
    const std::size_t at = line.find(match.text, cursor);
    if (at == std::string_view::npos) continue;
    out.emplace_back(at, at + match.text.size());
    cursor = at + match.text.size();
  }
  return out;
}

// Text that Markdown shows as written: a backslash before every character that would start
// something else, and before the block marker at `blockStart` (kNone for none).
void appendLiteral(std::string& out, std::string_view text, std::size_t blockStart) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool escape = opensInline(c) || i == blockStart || (c == '&' && startsEntity(text, i)) ||
                        // "ftp://…" and the like, which GFM links by themselves.
                        (c == ':' && text.substr(i + 1, 2) == "//") ||
                        // "www.example.com", which GFM links by itself.
                        (c == '.' && i >= 3 && equalsIgnoreAsciiCase(text.substr(i - 3, 3), "www"));
    if (escape) out += '\\';
    out += c;
  }
}

// One line of words as Markdown that shows exactly those words: http(s) addresses become
// links to themselves, everything else is literal.
std::string escapedLine(std::string_view line) {
  std::string out;
  out.reserve(line.size() + line.size() / 8);
  const std::size_t blockStart = blockStartAt(line);
  std::size_t cursor = 0;
  for (const auto& [start, end] : webAddresses(line)) {
    appendLiteral(out, line.substr(cursor, start - cursor),
                  blockStart >= cursor && blockStart < start ? blockStart - cursor : kNone);
    out += '<';
    out += line.substr(start, end - start);
    out += '>';
    cursor = end;
  }
  appendLiteral(out, line.substr(cursor), blockStart >= cursor ? blockStart - cursor : kNone);
  return out;
}

// A heading's words: a run of "#" at the end would be read as the heading's closing marks.
std::string headingWords(const std::string& words) {
  std::size_t run = words.size();
  while (run > 0 && words[run - 1] == '#') --run;
  std::string out = escapedLine(words.substr(0, run));
  if (run < words.size() && (run == 0 || isSpaceOrTab(words[run - 1]))) out += "\\";
  return out + words.substr(run);
}

std::string headingMarkdown(const std::vector<std::string_view>& lines, int level) {
  std::string words;
  for (const auto line : lines) {
    const std::string trimmed = trimSpace(line);
    if (trimmed.empty()) continue;
    words += (words.empty() ? "" : " ") + trimmed;
  }
  return std::string(static_cast<std::size_t>(level), '#') + " " + headingWords(words);
}

std::string listMarkdown(const std::vector<std::string_view>& lines) {
  std::vector<std::string> items;
  items.reserve(lines.size());
  for (const auto line : lines) items.push_back(trimSpace(line));
  std::optional<std::int64_t> number;
  if (text_block_styles::isNumberedList(items)) {
    number = text_block_styles::listMarker(items.front())->number;
  }
  std::string out;
  for (const auto& item : items) {
    const auto marker = text_block_styles::listMarker(item);
    if (!out.empty()) out += '\n';
    out += number ? std::to_string((*number)++) + ". " : std::string("- ");
    out += escapedLine(trimSpace(std::string_view(item).substr(marker ? marker->length : 0)));
  }
  return out;
}

// A quotation without the marks that set it apart in plain text: the block quote stands for them.
std::string quoteMarkdown(std::string_view block) {
  const std::string words = text_block_styles::quotationWords(block);
  std::string out;
  std::size_t start = 0;
  while (start <= words.size()) {
    const std::size_t end = std::min(words.find('\n', start), words.size());
    const std::string line = trimSpace(std::string_view(words).substr(start, end - start));
    if (!out.empty()) out += '\n';
    out += line.empty() ? std::string(">") : "> " + escapedLine(line);
    start = end + 1;
  }
  return out;
}

std::string blockMarkdown(const std::vector<std::string_view>& lines,
                          const TextBlockStyles& styles) {
  std::string block;
  for (const auto line : lines) {
    if (!block.empty()) block += '\n';
    block += line;
  }
  if (const TextBlockStyle* style = text_block_styles::find(styles, block)) {
    if (style->kind == TextBlockKind::quote) return quoteMarkdown(block);
    return style->kind == TextBlockKind::heading ? headingMarkdown(lines, style->htmlLevel())
                                                 : listMarkdown(lines);
  }
  // Leading blanks of a paragraph are dropped by Markdown, or, from four on, make it code, or
  // after a list, part of the list's last item.
  std::string out;
  for (const auto line : lines) {
    if (out.empty()) {
      std::size_t lead = 0;
      while (lead < line.size() && isSpaceOrTab(line[lead])) ++lead;
      out += escapedLine(line.substr(lead));
    } else {
      out += '\n' + escapedLine(line);
    }
  }
  return out;
}

}  // namespace

std::string textBlocksToMarkdown(std::string_view text, const TextBlockStyles& styles) {
  std::string normalized = replaceAll(std::string(text), "\r\n", "\n");
  normalized = replaceAll(std::move(normalized), "\r", "\n");
  std::string out;
  std::vector<std::string_view> block;
  bool firstLine = true;
  const auto flush = [&] {
    if (block.empty()) return;
    if (!firstLine) out += '\n';
    out += blockMarkdown(block, styles);
    firstLine = false;
    block.clear();
  };
  const std::string_view all(normalized);
  std::size_t start = 0;
  while (start <= all.size()) {
    const std::size_t end = std::min(all.find('\n', start), all.size());
    const std::string_view line = all.substr(start, end - start);
    if (isBlank(line)) {
      flush();
      if (!firstLine) out += '\n';
      out += line;
      firstLine = false;
    } else {
      block.push_back(line);
    }
    start = end + 1;
  }
  flush();
  return out;
}

}  // namespace tolvara

#include "documents/plain_readers.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <memory>

#include "documents/html_reader.h"
#include "documents/text_normalization.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

std::string decodeUtf16(const QByteArray& bytes, bool littleEndian) {
  std::u16string units;
  units.reserve(static_cast<size_t>(bytes.size() / 2));
  for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(
        static_cast<char16_t>(littleEndian ? first | (second << 8) : (first << 8) | second));
  }
  return toUtf8(units);
}

std::string decodeLatin1(const QByteArray& bytes) {
  std::string out;
  out.reserve(static_cast<size_t>(bytes.size()));
  for (const char c : bytes) appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    lines.push_back(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Chunks between blank lines: a "\n", any spaces and tabs, and a "\n".
std::vector<std::string_view> splitAtBlankLines(std::string_view text) {
  std::vector<std::string_view> chunks;
  size_t chunkStart = 0;
  size_t pos = 0;
  while ((pos = text.find('\n', pos)) != std::string_view::npos) {
    size_t next = pos + 1;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
    if (next < text.size() && text[next] == '\n') {
      chunks.push_back(text.substr(chunkStart, pos - chunkStart));
      chunkStart = next + 1;
      pos = next + 1;
    } else {
      pos += 1;
    }
  }
  chunks.push_back(text.substr(chunkStart));
  return chunks;
}

bool isHardWrapped(const std::vector<std::string>& lines) {
  if (lines.size() < 4) return false;
  size_t longest = 0;
  std::vector<size_t> lengths;
  for (const auto& line : lines) {
    lengths.push_back(utf16Length(line));
    longest = std::max(longest, lengths.back());
  }
  if (longest < 50 || longest > 110) return false;
  size_t full = 0;
  for (const size_t length : lengths) {
    if (static_cast<double>(length) >= 0.7 * static_cast<double>(longest)) ++full;
  }
  return full * 2 >= lines.size();
}

IngestedDocument fromReader(const HtmlBlockReader& reader) {
  IngestedDocument document;
  document.blocks = reader.blocks();
  document.warnings = reader.warnings();
  return document;
}

struct ParserDeleter {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct CharsDeleter {
  void operator()(char* text) const { free(text); }  // NOLINT: cmark allocates with malloc
};

std::string markdownToHtml(const std::string& markdown, const DocumentDeadline* deadline) {
  cmark_gfm_core_extensions_ensure_registered();
  // Raw HTML is kept: the result is only read for its text and pictures, never shown.
  const int options = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES;
  const std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(options));
  for (const char* name : {"table", "tasklist", "strikethrough", "autolink"}) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
  }
  // Fed in pieces (the parser takes lines across them), so a Cancel is seen while it reads.
  constexpr std::size_t kPiece = 256 << 10;
  for (std::size_t at = 0; at < markdown.size(); at += kPiece) {
    if (deadline) deadline->check();
    cmark_parser_feed(parser.get(), markdown.data() + at, std::min(kPiece, markdown.size() - at));
  }
  if (deadline) deadline->check();
  const std::unique_ptr<cmark_node, NodeDeleter> root(cmark_parser_finish(parser.get()));
  if (deadline) deadline->check();
  if (!root) return {};
  const std::unique_ptr<char, CharsDeleter> html(
      cmark_render_html(root.get(), options, cmark_parser_get_syntax_extensions(parser.get())));
  return html ? std::string(html.get()) : std::string();
}

// The width of a container marker at `pos` of a line ("-", "+", "*" or up to 9 digits and "." or
// ")", followed by a space, a tab or the line's end); 0 when there is none.
size_t markerWidth(std::string_view line, size_t pos) {
  size_t end = pos;
  if (end < line.size() && (line[end] == '-' || line[end] == '+' || line[end] == '*')) {
    ++end;
  } else {
    while (end < line.size() && end - pos < 9 && line[end] >= '0' && line[end] <= '9') ++end;
    if (end == pos || end >= line.size() || (line[end] != '.' && line[end] != ')')) return 0;
    ++end;
  }
  if (end < line.size() && line[end] != ' ' && line[end] != '\t') return 0;
  return end - pos;
}

void boundLine(std::string_view line, std::string& out) {
  size_t pos = 0;
  int markers = 0;
  int indent = 0;
  // The leading run of white space and container markers.
  while (pos < line.size()) {
    const char c = line[pos];
    if (c == ' ' || c == '\t') {
      if (++indent <= kMarkdownMaxIndent) out += c;
      ++pos;
    } else if (c == '>') {
      if (++markers <= kMarkdownMaxLineMarkers) out += c;
      ++pos;
    } else if (const size_t width = markerWidth(line, pos); width > 0) {
      if (++markers <= kMarkdownMaxLineMarkers) out.append(line.substr(pos, width));
      pos += width;
    } else {
      break;
    }
  }
  const std::string_view rest = line.substr(pos);
  if (static_cast<int>(std::count(rest.begin(), rest.end(), '|')) <= kMarkdownMaxTableCells) {
    out.append(rest);
    return;
  }
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '|' && (i == 0 || rest[i - 1] != '\\')) out += '\\';
    out += rest[i];
  }
}

}  // namespace

std::string boundMarkdownShapes(std::string_view markdown, const DocumentDeadline* deadline) {
  std::string out;
  out.reserve(markdown.size());
  size_t start = 0;
  std::size_t lines = 0;
  while (start <= markdown.size()) {
    if (deadline && (++lines & 4095) == 0) deadline->check();
    size_t end = markdown.find('\n', start);
    if (end == std::string_view::npos) end = markdown.size();
    boundLine(markdown.substr(start, end - start), out);
    if (end < markdown.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

std::string decodeDocumentText(const QByteArray& bytes) {
  if (bytes.size() >= 2 && bytes.startsWith("\xFF\xFE")) return decodeUtf16(bytes, true);
  if (bytes.size() >= 2 && bytes.startsWith("\xFE\xFF")) return decodeUtf16(bytes, false);
  const std::string_view raw(bytes.constData(), static_cast<size_t>(bytes.size()));
  if (isValidUtf8(raw)) return std::string(raw);
  return decodeLatin1(bytes);
}

IngestedDocument readPlainText(const QByteArray& bytes, const DocumentDeadline* deadline) {
  std::string text;
  {
    const std::string decoded = decodeDocumentText(bytes);
    text.reserve(decoded.size());
    for (size_t i = 0; i < decoded.size(); ++i) {
      if (decoded[i] != '\r') {
        text += decoded[i];
      } else {
        text += '\n';
        if (i + 1 < decoded.size() && decoded[i + 1] == '\n') ++i;
      }
    }
  }
  if (deadline) deadline->check();
  std::vector<std::string> nonBlank;
  std::size_t steps = 0;
  for (const auto line : splitLines(text)) {
    if (deadline && (++steps & 4095) == 0) deadline->check();
    std::string trimmed = trimSpaceEnd(line);
    if (!isBlank(trimmed)) nonBlank.push_back(std::move(trimmed));
  }
  const bool wrapped = isHardWrapped(nonBlank);

  IngestedDocument document;
  DocumentOutputBudget budget;
  std::size_t chunks = 0;
  for (const auto chunk : splitAtBlankLines(text)) {
    if (deadline && (++chunks & 255) == 0) deadline->check();
    // A paragraph past what a document hands on is gathered only that far.
    std::vector<std::string> lines;
    std::size_t gathered = 0;
    bool cutWhileReading = false;
    for (const auto line : splitLines(chunk)) {
      if (isBlank(line)) continue;
      if (gathered >= kDocumentParagraphReadBytes) {
        cutWhileReading = true;
        break;
      }
      lines.emplace_back(line.substr(0, kDocumentParagraphReadBytes + 1));
      gathered += lines.back().size() + 1;
    }
    if (lines.empty()) continue;
    std::string joined;
    if (wrapped) {
      joined = joinWrappedLines(lines);
    } else {
      for (const auto& line : lines) {
        if (!joined.empty()) joined += '\n';
        joined += line;
      }
    }
    if (cutToParagraphReadBytes(joined)) cutWhileReading = true;
    if (deadline) deadline->check();
    std::string paragraph = normalizeParagraph(joined);
    if (!paragraph.empty()) {
      DocumentBlock block = DocumentParagraph{std::move(paragraph), false};
      if (budget.admit(block)) document.blocks.push_back(std::move(block));
    }
    if (cutWhileReading) budget.markCut();
    if (budget.cut()) {
      warnCut(document.warnings);
      break;
    }
  }
  return document;
}

IngestedDocument readMarkdown(const QByteArray& bytes, const ImageLoader& loader,
                              const DocumentDeadline* deadline) {
  HtmlBlockReader reader;
  std::string html =
      markdownToHtml(boundMarkdownShapes(decodeDocumentText(bytes), deadline), deadline);
  if (deadline) deadline->check();
  reader.read("<html><body>" + html + "</body></html>", loader, deadline);
  return fromReader(reader);
}

IngestedDocument readHtml(const QByteArray& bytes, const ImageLoader& loader,
                          const DocumentDeadline* deadline) {
  HtmlBlockReader reader;
  reader.read(decodeDocumentText(bytes), loader, deadline);
  return fromReader(reader);
}

}  // namespace tolvara

#include "documents/plain_readers.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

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

std::string markdownToHtml(const std::string& markdown) {
  cmark_gfm_core_extensions_ensure_registered();
  // Raw HTML is kept: the result is only read for its text and pictures, never shown.
  const int options = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES;
  const std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(options));
  for (const char* name : {"table", "tasklist", "strikethrough", "autolink"}) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
  }
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  const std::unique_ptr<cmark_node, NodeDeleter> root(cmark_parser_finish(parser.get()));
  if (!root) return {};
  const std::unique_ptr<char, CharsDeleter> html(
      cmark_render_html(root.get(), options, cmark_parser_get_syntax_extensions(parser.get())));
  return html ? std::string(html.get()) : std::string();
}

}  // namespace

std::string decodeDocumentText(const QByteArray& bytes) {
  if (bytes.size() >= 2 && bytes.startsWith("\xFF\xFE")) return decodeUtf16(bytes, true);
  if (bytes.size() >= 2 && bytes.startsWith("\xFE\xFF")) return decodeUtf16(bytes, false);
  const std::string_view raw(bytes.constData(), static_cast<size_t>(bytes.size()));
  if (isValidUtf8(raw)) return std::string(raw);
  return decodeLatin1(bytes);
}

IngestedDocument readPlainText(const QByteArray& bytes) {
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
  std::vector<std::string> nonBlank;
  for (const auto line : splitLines(text)) {
    std::string trimmed = trimSpaceEnd(line);
    if (!isBlank(trimmed)) nonBlank.push_back(std::move(trimmed));
  }
  const bool wrapped = isHardWrapped(nonBlank);

  IngestedDocument document;
  for (const auto chunk : splitAtBlankLines(text)) {
    std::vector<std::string> lines;
    for (const auto line : splitLines(chunk)) {
      if (!isBlank(line)) lines.emplace_back(line);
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
    std::string paragraph = normalizeParagraph(joined);
    if (!paragraph.empty())
      document.blocks.emplace_back(DocumentParagraph{std::move(paragraph), false});
  }
  return document;
}

IngestedDocument readMarkdown(const QByteArray& bytes, const ImageLoader& loader) {
  HtmlBlockReader reader;
  reader.read("<html><body>" + markdownToHtml(decodeDocumentText(bytes)) + "</body></html>",
              loader);
  return fromReader(reader);
}

IngestedDocument readHtml(const QByteArray& bytes, const ImageLoader& loader) {
  HtmlBlockReader reader;
  reader.read(decodeDocumentText(bytes), loader);
  return fromReader(reader);
}

}  // namespace tolvara

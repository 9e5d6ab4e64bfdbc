#include "documents/plain_readers.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <limits>
#include <optional>

#include "documents/html_reader.h"
#include "documents/text_normalization.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

// Pieces of this many bytes are converted between looks at the deadline.
constexpr std::size_t kDecodePiece = 1 << 20;

std::string decodeUtf16(const QByteArray& bytes, bool littleEndian,
                        const DocumentDeadline* deadline) {
  std::string out;
  out.reserve(static_cast<size_t>(bytes.size()));
  std::u16string units;
  for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(
        static_cast<char16_t>(littleEndian ? first | (second << 8) : (first << 8) | second));
    // A piece never ends between the two halves of a surrogate pair.
    if (units.size() >= kDecodePiece / 2 && (units.back() < 0xD800 || units.back() > 0xDBFF)) {
      if (deadline) deadline->check();
      out += toUtf8(units);
      units.clear();
    }
  }
  out += toUtf8(units);
  return out;
}

std::string decodeLatin1(const QByteArray& bytes, const DocumentDeadline* deadline) {
  std::string out;
  out.reserve(static_cast<size_t>(bytes.size()));
  DeadlineTicker ticker(deadline);
  for (const char c : bytes) {
    ticker.tick();
    appendUtf8(out, static_cast<unsigned char>(c));
  }
  return out;
}

// Every line end ("\r\n", "\r" or "\n") made "\n".
std::string withNewlineEnds(std::string_view text, const DocumentDeadline* deadline) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  std::size_t nextCheck = 0;
  while (at < text.size()) {
    if (deadline && at >= nextCheck) {
      deadline->check();
      nextCheck = at + kDecodePiece;
    }
    const std::size_t until = std::min(text.size(), at + kDecodePiece);
    const std::size_t found = text.substr(at, until - at).find('\r');
    const std::size_t cr = found == std::string_view::npos ? until : at + found;
    if (cr >= until) {
      out.append(text.substr(at, until - at));
      at = until;
      continue;
    }
    out.append(text.substr(at, cr - at));
    out += '\n';
    at = cr + 1;
    if (at < text.size() && text[at] == '\n') ++at;
  }
  return out;
}

// Calls `take` with each line of `text` (split at each "\n") until it answers false. A text
// of millions of short lines is walked without a list of them, which would cost far more than
// the text itself.
template <typename Take>
void forEachLine(std::string_view text, Take&& take) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!take(line) || end == std::string_view::npos) return;
    start = end + 1;
  }
}

// Calls `take` with each chunk between blank lines (a "\n", any spaces and tabs, and a "\n")
// until it answers false.
template <typename Take>
void forEachChunk(std::string_view text, Take&& take) {
  size_t chunkStart = 0;
  size_t pos = 0;
  while ((pos = text.find('\n', pos)) != std::string_view::npos) {
    size_t next = pos + 1;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
    if (next < text.size() && text[next] == '\n') {
      if (!take(text.substr(chunkStart, pos - chunkStart))) return;
      chunkStart = next + 1;
      pos = next + 1;
    } else {
      pos += 1;
    }
  }
  take(text.substr(chunkStart));
}

// Whether the text's lines are wrapped at a fixed width: at least four lines that are not blank,
// the longest 50 to 110 characters long, and half of them at least 0.7 of it.
bool isHardWrapped(std::string_view text, const DocumentDeadline* deadline) {
  std::size_t lines = 0;
  std::size_t longest = 0;
  std::size_t steps = 0;
  const auto eachNonBlank = [&](auto&& take) {
    forEachLine(text, [&](std::string_view line) {
      if (deadline && (++steps & 4095) == 0) deadline->check();
      const std::string trimmed = trimSpaceEnd(line);
      if (!isBlank(trimmed)) take(utf16Length(trimmed));
      return true;
    });
  };
  eachNonBlank([&](std::size_t length) {
    ++lines;
    longest = std::max(longest, length);
  });
  if (lines < 4 || longest < 50 || longest > 110) return false;
  std::size_t full = 0;
  eachNonBlank([&](std::size_t length) {
    if (static_cast<double>(length) >= 0.7 * static_cast<double>(longest)) ++full;
  });
  return full * 2 >= lines;
}

IngestedDocument fromReader(const HtmlBlockReader& reader) {
  IngestedDocument document;
  document.blocks = reader.blocks();
  document.warnings = reader.warnings();
  return document;
}

// What the Markdown library may hold for one conversion. It makes a node of over a hundred bytes
// for every paragraph, line break and mark, so 20 MB of one-letter paragraphs would take
// gigabytes; prose of the most a document hands on takes a fraction of this.
constexpr std::size_t kMarkdownConversionBytes = 128 << 20;

// The Markdown library's memory for one conversion, each allocation linked behind a small header.
// The library has no way to stop, and 20 MB takes it seconds to parse: its allocator is where a
// Cancel, and a conversion past kMarkdownConversionBytes, is seen. Then the conversion is left
// with longjmp (its frames are C, and render's hold nothing to undo) and everything it had
// allocated is freed here. The library's allocator has no context of its own, so the conversion
// on this thread is found through a thread-local.
class MarkdownConversion {
 public:
  explicit MarkdownConversion(const DocumentDeadline* deadline) : deadline_(deadline) {}
  MarkdownConversion(const MarkdownConversion&) = delete;
  MarkdownConversion& operator=(const MarkdownConversion&) = delete;
  ~MarkdownConversion() { freeAll(); }

  // The HTML of `markdown`; throws what the deadline says when it stopped the conversion, and
  // gives nothing when the library needed more than kMarkdownConversionBytes.
  std::optional<std::string> toHtml(std::string_view markdown) {
    current_ = this;
    // Nothing with a destructor lives between here and the allocator's longjmp.
    if (setjmp(abort_) != 0) {
      current_ = nullptr;
      freeAll();
      if (overBudget_) return std::nullopt;
      deadline_->check();  // throws what stopped the conversion
      return std::string();
    }
    char* html = render(markdown.data(), markdown.size());
    current_ = nullptr;
    std::string out = html ? std::string(html) : std::string();
    release(html);
    return out;
  }

 private:
  struct alignas(std::max_align_t) Header {
    Header* previous;
    Header* next;
    std::size_t size;
  };

  static constexpr int kOptions = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES;

  char* render(const char* markdown, std::size_t size) {
    cmark_gfm_core_extensions_ensure_registered();
    // Raw HTML is kept: the result is only read for its text and pictures, never shown.
    cmark_parser* parser = cmark_parser_new_with_mem(kOptions, &memory_);
    for (const char* name : {"table", "tasklist", "strikethrough", "autolink"}) {
      if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
        cmark_parser_attach_syntax_extension(parser, extension);
    }
    // Fed in pieces (the parser takes lines across them).
    constexpr std::size_t kPiece = 256 << 10;
    for (std::size_t at = 0; at < size; at += kPiece) {
      stopWhenPassed();
      cmark_parser_feed(parser, markdown + at, std::min(kPiece, size - at));
    }
    stopWhenPassed();
    cmark_node* root = cmark_parser_finish(parser);
    char* html = nullptr;
    if (root) {
      stopWhenPassed();
      html = cmark_render_html_with_mem(root, kOptions, cmark_parser_get_syntax_extensions(parser),
                                        &memory_);
      cmark_node_free(root);
    }
    cmark_parser_free(parser);
    return html;
  }

  void stopWhenPassed() {
    if (deadline_ && deadline_->passed()) std::longjmp(abort_, 1);
  }

  // Leaves the conversion once it would hold more than its budget.
  void hold(std::size_t more) {
    if (more > kMarkdownConversionBytes - std::min(held_, kMarkdownConversionBytes)) {
      overBudget_ = true;
      std::longjmp(abort_, 1);
    }
    held_ += more;
  }

  static void* allocate(std::size_t count, std::size_t size) {
    MarkdownConversion* self = current_;
    if (self->deadline_ && (++self->calls_ & 1023) == 0) self->stopWhenPassed();
    if (size != 0 && count > (std::numeric_limits<std::size_t>::max() - sizeof(Header)) / size)
      std::abort();  // as the library's own allocator does on exhaustion
    self->hold(sizeof(Header) + count * size);
    auto* header = static_cast<Header*>(std::calloc(1, sizeof(Header) + count * size));
    if (!header) std::abort();
    header->size = sizeof(Header) + count * size;
    self->link(header);
    return header + 1;
  }

  static void* reallocate(void* pointer, std::size_t size) {
    if (!pointer) return allocate(1, size);
    MarkdownConversion* self = current_;
    if (self->deadline_ && (++self->calls_ & 1023) == 0) self->stopWhenPassed();
    auto* header = static_cast<Header*>(pointer) - 1;
    if (sizeof(Header) + size > header->size) self->hold(sizeof(Header) + size - header->size);
    self->unlink(header);
    const std::size_t before = header->size;
    auto* moved = static_cast<Header*>(std::realloc(header, sizeof(Header) + size));
    if (!moved) std::abort();
    moved->size = sizeof(Header) + size;
    if (moved->size < before) self->held_ -= before - moved->size;
    self->link(moved);
    return moved + 1;
  }

  static void deallocate(void* pointer) {
    if (pointer) current_->release(pointer);
  }

  void release(void* pointer) {
    if (!pointer) return;
    auto* header = static_cast<Header*>(pointer) - 1;
    unlink(header);
    held_ -= std::min(held_, header->size);
    std::free(header);
  }

  void link(Header* header) {
    header->previous = nullptr;
    header->next = live_;
    if (live_) live_->previous = header;
    live_ = header;
  }

  void unlink(Header* header) {
    if (header->previous)
      header->previous->next = header->next;
    else
      live_ = header->next;
    if (header->next) header->next->previous = header->previous;
  }

  void freeAll() {
    while (live_) {
      Header* next = live_->next;
      std::free(live_);
      live_ = next;
    }
    held_ = 0;
  }

  static thread_local MarkdownConversion* current_;
  static cmark_mem memory_;
  const DocumentDeadline* deadline_;
  Header* live_ = nullptr;
  std::size_t calls_ = 0;
  std::size_t held_ = 0;
  bool overBudget_ = false;
  std::jmp_buf abort_;
};

thread_local MarkdownConversion* MarkdownConversion::current_ = nullptr;
cmark_mem MarkdownConversion::memory_{&MarkdownConversion::allocate,
                                      &MarkdownConversion::reallocate,
                                      &MarkdownConversion::deallocate};

// The HTML of the Markdown; nothing when the library would need more than its budget for it.
std::optional<std::string> markdownToHtml(const std::string& markdown,
                                          const DocumentDeadline* deadline) {
  return MarkdownConversion(deadline).toHtml(markdown);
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

void boundLine(std::string_view line, std::string& out, DeadlineTicker& ticker) {
  size_t pos = 0;
  int markers = 0;
  int indent = 0;
  // The leading run of white space and container markers.
  while (pos < line.size()) {
    ticker.tick();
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
    ticker.tick();
    if (rest[i] == '|' && (i == 0 || rest[i - 1] != '\\')) out += '\\';
    out += rest[i];
  }
}

}  // namespace

std::string boundMarkdownShapes(std::string_view markdown, const DocumentDeadline* deadline) {
  std::string out;
  out.reserve(markdown.size());
  size_t start = 0;
  DeadlineTicker ticker(deadline, 4096);
  while (start <= markdown.size()) {
    ticker.tick();
    size_t end = markdown.find('\n', start);
    if (end == std::string_view::npos) end = markdown.size();
    boundLine(markdown.substr(start, end - start), out, ticker);
    if (end < markdown.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

std::string decodeDocumentText(const QByteArray& bytes, const DocumentDeadline* deadline) {
  if (bytes.size() >= 2 && bytes.startsWith("\xFF\xFE")) return decodeUtf16(bytes, true, deadline);
  if (bytes.size() >= 2 && bytes.startsWith("\xFE\xFF")) return decodeUtf16(bytes, false, deadline);
  const std::string_view raw(bytes.constData(), static_cast<size_t>(bytes.size()));
  if (isValidUtf8(raw)) return std::string(raw);
  return decodeLatin1(bytes, deadline);
}

IngestedDocument readPlainText(const QByteArray& bytes, const DocumentDeadline* deadline) {
  const std::string text = withNewlineEnds(decodeDocumentText(bytes, deadline), deadline);
  const bool wrapped = isHardWrapped(text, deadline);

  IngestedDocument document;
  DocumentOutputBudget budget;
  std::size_t chunks = 0;
  forEachChunk(text, [&](std::string_view chunk) {
    if (deadline && (++chunks & 255) == 0) deadline->check();
    // A paragraph past what a document hands on is gathered only that far.
    std::vector<std::string> lines;
    std::size_t gathered = 0;
    bool cutWhileReading = false;
    forEachLine(chunk, [&](std::string_view line) {
      if (isBlank(line)) return true;
      if (gathered >= kDocumentParagraphReadBytes) {
        cutWhileReading = true;
        return false;
      }
      lines.emplace_back(line.substr(0, kDocumentParagraphReadBytes + 1));
      gathered += lines.back().size() + 1;
      return true;
    });
    if (lines.empty()) return true;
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
    std::string paragraph = normalizeParagraph(joined, deadline);
    if (!paragraph.empty()) {
      DocumentBlock block = DocumentParagraph{std::move(paragraph), false};
      if (budget.admit(block)) document.blocks.push_back(std::move(block));
    }
    if (cutWhileReading) budget.markCut();
    if (budget.cut()) {
      warnCut(document.warnings);
      return false;
    }
    return true;
  });
  return document;
}

IngestedDocument readMarkdown(const QByteArray& bytes, const ImageLoader& loader,
                              const DocumentDeadline* deadline) {
  const std::optional<std::string> html =
      markdownToHtml(boundMarkdownShapes(decodeDocumentText(bytes, deadline), deadline), deadline);
  if (deadline) deadline->check();
  // Markdown the library would need more than its budget for is read for its words alone, as
  // plain text, as far as a document's budget goes.
  if (!html) {
    IngestedDocument document = readPlainText(bytes, deadline);
    warnCut(document.warnings);
    return document;
  }
  HtmlBlockReader reader;
  reader.read("<html><body>" + *html + "</body></html>", loader, deadline);
  return fromReader(reader);
}

IngestedDocument readHtml(const QByteArray& bytes, const ImageLoader& loader,
                          const DocumentDeadline* deadline) {
  HtmlBlockReader reader;
  reader.read(decodeDocumentText(bytes, deadline), loader, deadline);
  return fromReader(reader);
}

}  // namespace tolvara

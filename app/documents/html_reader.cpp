#include "documents/html_reader.h"

#include <gumbo.h>

#include <algorithm>
#include <charconv>
#include <csetjmp>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>
#include <unordered_set>

#include "documents/document_images.h"
#include "documents/text_normalization.h"
#include "util/ascii.h"
#include "util/percent_encoding.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

// Pictures asked of the loader in one document; the rest count as left out.
constexpr int kMaxPictureLoads = 2 * static_cast<int>(kDocumentMaxPictures);

// Deeper elements are read for their text alone, so a hostile nesting cannot exhaust the stack.
constexpr int kMaxHtmlElementDepth = 256;

using Node = const GumboNode*;

// Gumbo's memory for one parse, each allocation linked behind a small header. The HTML library
// has no way to stop a parse, and a large page takes it seconds: its allocator is where a Cancel
// is seen. Then the parse is left with longjmp (its frames are C and hold nothing to undo) and
// everything it had allocated is freed here.
class GumboParse {
 public:
  explicit GumboParse(const DocumentDeadline* deadline) : deadline_(deadline) {
    options_ = kGumboDefaultOptions;
    options_.max_errors = 0;  // the parse errors of a page are of no use here
    options_.allocator = &GumboParse::allocate;
    options_.deallocator = &GumboParse::deallocate;
    options_.userdata = this;
  }
  GumboParse(const GumboParse&) = delete;
  GumboParse& operator=(const GumboParse&) = delete;
  ~GumboParse() {
    if (output_) gumbo_destroy_output(&options_, output_);
    freeAll();
  }

  // The tree, or null when the deadline stopped the parse (then `stopped()` says so).
  const GumboOutput* parse(const std::string& html) {
    // Nothing with a destructor lives between here and the allocator's longjmp.
    if (setjmp(abort_) != 0) {
      freeAll();
      return nullptr;
    }
    output_ = gumbo_parse_with_options(&options_, html.data(), html.size());
    return output_;
  }
  [[nodiscard]] bool stopped() const { return stopped_; }

 private:
  struct alignas(std::max_align_t) Header {
    Header* previous;
    Header* next;
  };

  static void* allocate(void* userdata, size_t size) {
    auto* self = static_cast<GumboParse*>(userdata);
    if (self->deadline_ && (++self->calls_ & 1023) == 0 && self->deadline_->passed()) {
      self->stopped_ = true;
      std::longjmp(self->abort_, 1);
    }
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!header) std::abort();  // as Gumbo's own allocator does on exhaustion
    header->previous = nullptr;
    header->next = self->live_;
    if (self->live_) self->live_->previous = header;
    self->live_ = header;
    return header + 1;
  }

  static void deallocate(void* userdata, void* pointer) {
    if (!pointer) return;
    auto* self = static_cast<GumboParse*>(userdata);
    auto* header = static_cast<Header*>(pointer) - 1;
    if (header->previous)
      header->previous->next = header->next;
    else
      self->live_ = header->next;
    if (header->next) header->next->previous = header->previous;
    std::free(header);
  }

  void freeAll() {
    while (live_) {
      Header* next = live_->next;
      std::free(live_);
      live_ = next;
    }
    output_ = nullptr;
  }

  const DocumentDeadline* deadline_;
  GumboOptions options_;
  GumboOutput* output_ = nullptr;
  Header* live_ = nullptr;
  std::size_t calls_ = 0;
  bool stopped_ = false;
  std::jmp_buf abort_;
};

std::span<void* const> childrenOf(Node node) {
  const GumboVector* children = nullptr;
  if (node->type == GUMBO_NODE_DOCUMENT) {
    children = &node->v.document.children;
  } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
    children = &node->v.element.children;
  }
  if (children == nullptr || children->length == 0) return {};
  return {children->data, children->length};
}

bool isElement(Node node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool isText(Node node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
         node->type == GUMBO_NODE_CDATA;
}

std::string localName(Node node) {
  if (!isElement(node)) return {};
  const GumboElement& element = node->v.element;
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece original = element.original_tag;
  if (original.data == nullptr || original.length == 0) return {};
  gumbo_tag_from_original_text(&original);
  std::string name = asciiLower(std::string_view(original.data, original.length));
  if (const auto colon = name.rfind(':'); colon != std::string::npos) name.erase(0, colon + 1);
  return name;
}

std::optional<std::string> attribute(Node node, const char* name) {
  if (!isElement(node)) return std::nullopt;
  const GumboAttribute* found = gumbo_get_attribute(&node->v.element.attributes, name);
  if (found == nullptr) return std::nullopt;
  return std::string(found->value);
}

// The "xlink:href" of an SVG picture, or its plain "href".
std::optional<std::string> linkOf(Node node) {
  const GumboVector& attributes = node->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto* attr = static_cast<const GumboAttribute*>(attributes.data[i]);
    if ((attr->attr_namespace == GUMBO_ATTR_NAMESPACE_XLINK &&
         std::string_view(attr->name) == "href") ||
        std::string_view(attr->name) == "xlink:href") {
      return std::string(attr->value);
    }
  }
  return attribute(node, "href");
}

// Every element below `root` in document order (not `root` itself), without recursion.
template <typename Visit>
void forEachDescendant(Node root, Visit&& visit) {
  std::vector<std::pair<Node, size_t>> stack{{root, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    const auto children = childrenOf(node);
    if (next >= children.size()) {
      stack.pop_back();
      continue;
    }
    Node child = static_cast<Node>(children[next++]);
    visit(child);
    if (isElement(child)) stack.emplace_back(child, 0);
  }
}

// `text` with every run of white space made one space, up to just past `limit` bytes.
std::string collapseWhiteSpace(std::string_view text, std::size_t limit,
                               const DocumentDeadline* deadline) {
  std::string out;
  out.reserve(std::min(text.size(), limit + 4));
  bool inSpace = false;
  size_t pos = 0;
  DeadlineTicker ticker(deadline);
  while (pos < text.size() && out.size() <= limit) {
    ticker.tick();
    const size_t start = pos;
    const char32_t c = decodeUtf8At(text, pos);
    if (isEcmaScriptSpace(c)) {
      if (!inSpace) out += ' ';
      inSpace = true;
    } else {
      out.append(text.substr(start, pos - start));
      inSpace = false;
    }
  }
  return out;
}

bool isOnlyListMarker(const std::string& text) {
  if (text == "\u2022") return true;
  if (text.size() < 2 || text.back() != '.') return false;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (!isAsciiDigit(text[i])) return false;
  }
  return true;
}

std::optional<std::int64_t> integerOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
    return std::nullopt;
  return value;
}

const std::unordered_set<std::string>& skippedElements() {
  static const std::unordered_set<std::string> names{
      "script", "style", "head",   "nav",    "noscript", "template", "iframe", "object",
      "embed",  "form",  "button", "select", "textarea", "input",    "canvas"};
  return names;
}

const std::unordered_set<std::string>& blockElements() {
  static const std::unordered_set<std::string> names{
      "p",     "div",        "section", "article", "main",   "header", "footer",
      "aside", "blockquote", "pre",     "address", "center", "dl",     "dd",
      "dt",    "ul",         "ol",      "hr",      "body",   "html"};
  return names;
}

std::string base64WithoutWhiteSpace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') out += c;
  }
  return out;
}

std::optional<QByteArray> strictBase64(std::string_view text) {
  auto result =
      QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                     QByteArray::AbortOnBase64DecodingErrors);
  if (!result) return std::nullopt;
  return *result;
}

}  // namespace

namespace {

bool isTagNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isTagNameChar(char c) {
  return isTagNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_' ||
         c == '.';
}

// Elements that never hold their own kind: void elements, and those an opening sibling closes.
bool neverNests(std::string_view name) {
  static const std::unordered_set<std::string_view> names{
      "area", "base",  "br",     "col",      "embed",    "hr",      "img",      "input",
      "link", "meta",  "param",  "source",   "track",    "wbr",     "p",        "li",
      "dt",   "dd",    "tr",     "td",       "th",       "option",  "optgroup", "rp",
      "rt",   "tbody", "thead",  "tfoot",    "colgroup", "caption", "html",     "head",
      "body", "frame", "keygen", "basefont", "bgsound",  "image"};
  return names.contains(name);
}

// Elements whose content is text up to their own end tag.
bool holdsRawText(std::string_view name) {
  return name == "script" || name == "style" || name == "textarea" || name == "title" ||
         name == "xmp" || name == "iframe" || name == "noembed" || name == "noframes" ||
         name == "noscript";
}

// Where the tag that starts at `pos` ('<') ends, one past its '>'; quoted attribute values may
// hold '>'.
size_t tagEnd(std::string_view html, size_t pos) {
  char quote = 0;
  for (size_t i = pos + 1; i < html.size(); ++i) {
    const char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      size_t before = i;
      while (before > pos && (html[before - 1] == ' ' || html[before - 1] == '\t' ||
                              html[before - 1] == '\n' || html[before - 1] == '\r'))
        --before;
      if (before > pos && html[before - 1] == '=') quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return html.size();
}

// Where the end tag "</name" that ends raw text starts, or the end of the text.
size_t rawTextEnd(std::string_view html, size_t from, std::string_view name) {
  size_t pos = from;
  while ((pos = html.find("</", pos)) != std::string_view::npos) {
    if (html.size() - pos - 2 >= name.size() &&
        asciiLower(html.substr(pos + 2, name.size())) == name) {
      const size_t after = pos + 2 + name.size();
      if (after >= html.size() || !isTagNameChar(html[after])) return pos;
    }
    pos += 2;
  }
  return html.size();
}

}  // namespace

std::string boundHtmlNesting(std::string_view html, int maxDepth,
                             const DocumentDeadline* deadline) {
  const auto limit = static_cast<size_t>(std::max(maxDepth, 1));
  // Text without enough tags to go deep needs no second look.
  if (static_cast<size_t>(std::count(html.begin(), html.end(), '<')) <= limit)
    return std::string(html);
  std::string out;
  out.reserve(html.size());
  std::vector<std::string> open;     // counted elements as the text nests them
  std::vector<std::string> dropped;  // start tags left out, innermost last
  size_t copied = 0;                 // html before this is in `out` or left out
  size_t pos = 0;
  const auto keepUpTo = [&](size_t end) {
    out.append(html.substr(copied, end - copied));
    copied = end;
  };
  const auto leaveOut = [&](size_t start, size_t end) {
    keepUpTo(start);
    copied = end;
  };
  std::size_t steps = 0;
  while ((pos = html.find('<', pos)) != std::string_view::npos) {
    if (deadline && (++steps & 4095) == 0) deadline->check();
    if (html.substr(pos, 4) == "<!--") {
      const size_t close = html.find("-->", pos + 4);
      pos = close == std::string_view::npos ? html.size() : close + 3;
      continue;
    }
    if (pos + 1 >= html.size()) break;
    const char next = html[pos + 1];
    if (next == '!' || next == '?') {
      pos = tagEnd(html, pos);
      continue;
    }
    const bool closing = next == '/';
    const size_t nameStart = pos + (closing ? 2 : 1);
    if (nameStart >= html.size() || !isTagNameStart(html[nameStart])) {
      ++pos;
      continue;
    }
    size_t nameEnd = nameStart;
    while (nameEnd < html.size() && isTagNameChar(html[nameEnd])) ++nameEnd;
    const std::string name = asciiLower(html.substr(nameStart, nameEnd - nameStart));
    const size_t end = tagEnd(html, pos);
    if (closing) {
      if (neverNests(name)) {
        // Kept: they do not nest, and pictures and line breaks stay wherever they are.
      } else if (!dropped.empty() && dropped.back() == name) {
        dropped.pop_back();
        leaveOut(pos, end);
      } else if (const auto found = std::find(open.rbegin(), open.rend(), name);
                 found != open.rend()) {
        open.erase(std::prev(found.base()), open.end());
        dropped.clear();
      } else if (!dropped.empty()) {
        leaveOut(pos, end);
      }
      pos = end;
      continue;
    }
    if (name == "plaintext") break;  // everything after it is text
    if (holdsRawText(name)) {
      // Kept whole with its end tag: what it holds is not markup.
      const size_t rawEnd = rawTextEnd(html, end, name);
      pos = rawEnd < html.size() ? tagEnd(html, rawEnd) : html.size();
      continue;
    }
    if (neverNests(name)) {
      // Kept, as above.
    } else if (open.size() >= limit) {
      dropped.push_back(name);
      leaveOut(pos, end);
    } else {
      open.push_back(name);
    }
    pos = end;
  }
  keepUpTo(html.size());
  return out;
}

std::optional<QByteArray> decodeDataUri(std::string_view uri) {
  if (uri.size() < 5 || asciiLower(uri.substr(0, 5)) != "data:") return std::nullopt;
  const auto comma = uri.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string meta = asciiLower(uri.substr(5, comma - 5));
  const std::string content = percentDecode(uri.substr(comma + 1), false);
  if (meta.size() >= 7 && meta.ends_with(";base64")) {
    if (auto strict = strictBase64(content)) return strict;
    // Line-wrapped Base64 is refused by a strict reader but is what editors write.
    return strictBase64(base64WithoutWhiteSpace(content));
  }
  return QByteArray(content.data(), static_cast<qsizetype>(content.size()));
}

// One call of read: the walk over one parsed text, writing into the reader's blocks and counts.
struct HtmlBlockReader::Walk {
  HtmlBlockReader& reader;
  const ImageLoader& loader;
  std::string text;
  std::vector<DocumentImage> pending;
  bool listItem = false;
  // Pictures a figure has already taken, so walking its other children does not add them twice.
  std::unordered_set<Node> taken;
  size_t flushes = 0;
  const DocumentDeadline* deadline = nullptr;
  size_t steps = 0;

  // The paragraph being gathered went past what a document hands on and was cut.
  bool textCut = false;

  // Past the document's budget nothing more is read.
  bool full() const { return textCut || reader.budget_.cut(); }

  void keepTextWithinReadBytes() {
    if (cutToParagraphReadBytes(text)) textCut = true;
  }

  void add(DocumentBlock block) {
    if (reader.budget_.admit(block)) reader.blocks_.push_back(std::move(block));
  }

  void tick() {
    if (deadline && (++steps & 255) == 0) deadline->check();
  }

  // The text of an element (as textContent), gathered only as far as a paragraph is read.
  std::string textOf(Node root) {
    if (isText(root)) {
      std::string gathered = root->v.text.text;
      if (cutToParagraphReadBytes(gathered)) textCut = true;
      return gathered;
    }
    std::string gathered;
    forEachDescendant(root, [&](Node node) {
      tick();
      if (gathered.size() > kDocumentParagraphReadBytes) return;
      if (isText(node)) {
        gathered += node->v.text.text;
      } else if (isElement(node) && node->v.element.tag == GUMBO_TAG_BR) {
        gathered += '\n';
      }
    });
    if (cutToParagraphReadBytes(gathered)) textCut = true;
    return gathered;
  }

  Node firstNamed(Node root, std::string_view name) {
    Node found = nullptr;
    forEachDescendant(root, [&](Node node) {
      tick();
      if (found == nullptr && localName(node) == name) found = node;
    });
    return found;
  }

  void flush() {
    ++flushes;
    std::string paragraph = normalizeParagraph(text, deadline);
    text.clear();
    if (!paragraph.empty() && !(listItem && isOnlyListMarker(paragraph))) {
      add(DocumentParagraph{std::move(paragraph), listItem});
    }
    if (textCut) reader.budget_.markCut();
    listItem = false;
    emitPending();
  }

  void emitPending() {
    for (auto& image : pending) add(std::move(image));
    pending.clear();
  }

  void image(const std::optional<std::string>& source, const std::optional<std::string>& alt) {
    const std::string trimmed = trimSpace(source.value_or(""));
    if (trimmed.empty() || full()) return;
    tick();
    std::optional<QByteArray> bytes;
    std::optional<std::string> name;
    if (trimmed.starts_with("data:")) {
      bytes = decodeDataUri(trimmed);
    } else if (++reader.loads_ > kMaxPictureLoads) {
      // Thousands of references would each be looked for on disk or in the book.
      ++reader.missingPictures_;
      return;
    } else {
      bytes = loadImageSafely(loader, trimmed);
      if (const auto parts = UrlParts::split(trimmed)) {
        const auto slash = parts->path.rfind('/');
        std::string last = percentDecode(
            slash == std::string_view::npos ? parts->path : parts->path.substr(slash + 1), false);
        if (!last.empty()) name = std::move(last);
      }
    }
    const auto postable = bytes ? postableImage(*bytes) : std::nullopt;
    if (!postable) {
      ++reader.missingPictures_;
      return;
    }
    std::optional<std::string> description;
    if (alt) {
      std::string line = singleLine(*alt);
      if (!line.empty()) description = std::move(line);
    }
    DocumentImage picture{postable->bytes, postable->mimeType, std::move(description),
                          std::move(name)};
    if (isBlank(text)) {
      add(std::move(picture));
    } else {
      pending.push_back(std::move(picture));
    }
  }

  void imagesIn(Node root, const std::optional<std::string>& caption) {
    forEachDescendant(root, [&](Node node) {
      tick();
      // A picture inside nested rows or figures is taken by the first of them only.
      if (taken.contains(node)) return;
      const std::string name = localName(node);
      if (name == "img") {
        const auto alt = attribute(node, "alt");
        image(attribute(node, "src"), alt && !isBlank(*alt) ? alt : caption);
        taken.insert(node);
      } else if (name == "image") {
        image(linkOf(node), caption);
        taken.insert(node);
      }
    });
  }

  void walkChildren(Node node, bool pre, int depth) {
    for (void* child : childrenOf(node))
      walk(static_cast<Node>(child), std::nullopt, pre, depth + 1);
  }

  void walk(Node node, std::optional<std::int64_t> listCounter, bool pre, int depth) {
    if (full()) return;
    tick();
    if (isText(node)) {
      // Only what a paragraph reads of a text of tens of megabytes is looked at.
      const std::string_view raw = node->v.text.text;
      if (pre)
        text += raw.substr(0, kDocumentParagraphReadBytes + 1);
      else
        text += collapseWhiteSpace(raw, kDocumentParagraphReadBytes, deadline);
      keepTextWithinReadBytes();
      return;
    }
    if (!isElement(node)) return;
    if (depth > kMaxHtmlElementDepth) {
      text += pre ? textOf(node)
                  : collapseWhiteSpace(textOf(node), kDocumentParagraphReadBytes, deadline);
      keepTextWithinReadBytes();
      return;
    }
    const std::string name = localName(node);
    if (skippedElements().contains(name)) return;
    if (name == "video" || name == "audio") {
      ++reader.mediaClips_;
      return;
    }
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
      flush();
      std::string heading = singleLine(textOf(node), deadline);
      if (!heading.empty()) add(DocumentHeading{std::move(heading), name[1] - '0'});
      imagesIn(node, std::nullopt);
      emitPending();
      return;
    }
    if (name == "br") {
      text += '\n';
      return;
    }
    if (name == "img") {
      if (!taken.contains(node)) image(attribute(node, "src"), attribute(node, "alt"));
      return;
    }
    if (name == "image") {
      if (!taken.contains(node)) image(linkOf(node), std::nullopt);
      return;
    }
    if (name == "svg") {
      forEachDescendant(node, [&](Node inner) {
        tick();
        if (localName(inner) == "image" && !taken.contains(inner))
          image(linkOf(inner), std::nullopt);
      });
      return;
    }
    if (name == "figure") {
      figure(node, pre, depth);
      return;
    }
    if (name == "table") {
      table(node);
      return;
    }
    if (name == "li") {
      flush();
      text += listCounter ? std::to_string(*listCounter) + "." : std::string("\u2022");
      text += ' ';
      listItem = true;
      for (void* child : childrenOf(node)) {
        const auto childNode = static_cast<Node>(child);
        const std::string childName = localName(childNode);
        if (childName == "ul" || childName == "ol") flush();
        walk(childNode, std::nullopt, pre, depth + 1);
      }
      flush();
      return;
    }
    if (name == "ol") {
      flush();
      std::int64_t counter = integerOf(attribute(node, "start")).value_or(1);
      for (void* child : childrenOf(node)) {
        const auto childNode = static_cast<Node>(child);
        if (localName(childNode) == "li") {
          walk(childNode, counter, pre, depth + 1);
          if (counter < std::numeric_limits<std::int64_t>::max()) ++counter;
        } else {
          walk(childNode, std::nullopt, pre, depth + 1);
        }
      }
      flush();
      return;
    }
    if (name == "a") {
      const size_t before = text.size();
      const size_t flushesBefore = flushes;
      walkChildren(node, pre, depth);
      // A block inside the link ended the paragraph: its text is no longer in `text` to compare.
      if (flushes != flushesBefore) return;
      const std::string address = trimSpace(attribute(node, "href").value_or(""));
      const std::string linkText = trimSpace(std::string_view(text).substr(before));
      if ((address.starts_with("http://") || address.starts_with("https://")) &&
          !linkText.empty() && linkText.find(address) == std::string::npos &&
          address.find(linkText) == std::string::npos) {
        text += " (" + address + ")";
      }
      return;
    }
    const bool block = blockElements().contains(name);
    if (block) flush();
    walkChildren(node, pre || name == "pre", depth);
    if (block) flush();
  }

  void figure(Node node, bool pre, int depth) {
    flush();
    std::optional<std::string> caption;
    if (Node captionNode = firstNamed(node, "figcaption"))
      caption = singleLine(textOf(captionNode), deadline);
    const size_t blocksBefore = reader.blocks_.size();
    imagesIn(node, caption);
    emitPending();
    if (reader.blocks_.size() == blocksBefore && caption && !caption->empty()) {
      add(DocumentParagraph{*caption, false});
    }
    for (void* child : childrenOf(node)) {
      const auto childNode = static_cast<Node>(child);
      const std::string childName = localName(childNode);
      if (childName == "figcaption" || childName == "img" || childName == "picture" ||
          childName == "svg") {
        continue;
      }
      walk(childNode, std::nullopt, pre, depth + 1);
    }
    flush();
  }

  void table(Node node) {
    flush();
    ++reader.tables_;
    forEachDescendant(node, [&](Node row) {
      if (full() || localName(row) != "tr") return;
      tick();
      std::string line;
      for (void* child : childrenOf(row)) {
        const auto cell = static_cast<Node>(child);
        const std::string cellName = localName(cell);
        if (cellName != "td" && cellName != "th") continue;
        std::string cellText = normalizeParagraph(textOf(cell), deadline);
        for (char& c : cellText) {
          if (c == '\n') c = ' ';
        }
        if (cellText.empty()) continue;
        if (!line.empty()) line += " | ";
        line += cellText;
      }
      if (!line.empty()) add(DocumentParagraph{std::move(line), false});
      imagesIn(row, std::nullopt);
      emitPending();
    });
  }
};

bool cutAtElementCount(std::string& html, std::size_t maxElements) {
  std::size_t elements = 0;
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    if (at + 1 >= html.size() || asciiLower(html[at + 1]) < 'a' || asciiLower(html[at + 1]) > 'z')
      continue;
    if (++elements > maxElements) {
      html.resize(at);
      return true;
    }
  }
  return false;
}

void HtmlBlockReader::read(std::string_view html, const ImageLoader& loader,
                           const DocumentDeadline* deadline) {
  if (budget_.cut()) return;
  if (deadline) deadline->check();
  std::string valid =
      boundHtmlNesting(sanitizeUtf8WithDeadline(html, deadline), kHtmlMaxNesting, deadline);
  if (cutAtElementCount(valid)) elementsCut_ = true;
  if (deadline) deadline->check();
  GumboParse parse(deadline);
  const GumboOutput* output = parse.parse(valid);
  if (deadline) deadline->check();  // throws what stopped the parse
  if (!output) return;
  Walk walk{*this, loader, {}, {}, false, {}, 0, deadline, 0};
  Node start = output->root;
  if (Node body = walk.firstNamed(output->root, "body")) start = body;
  walk.walk(start, std::nullopt, false, 0);
  walk.flush();
  walk.emitPending();
}

std::vector<std::string> HtmlBlockReader::warnings() const {
  std::vector<std::string> out;
  if (missingPictures_ > 0) {
    out.push_back(std::to_string(missingPictures_) +
                  (missingPictures_ == 1 ? " picture was left out" : " pictures were left out") +
                  " (missing, on the web, or in a format that cannot be posted)");
  }
  if (tables_ > 0) {
    out.push_back(std::to_string(tables_) + (tables_ == 1 ? " table was turned into plain text"
                                                          : " tables were turned into plain text"));
  }
  if (mediaClips_ > 0) {
    out.push_back(std::to_string(mediaClips_) + (mediaClips_ == 1
                                                     ? " video or sound clip was left out"
                                                     : " video or sound clips were left out"));
  }
  if (budget_.cut() || elementsCut_) warnCut(out);
  return out;
}

}  // namespace tolvara

#include "documents/html_reader.h"

#include <gumbo.h>

#include <charconv>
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

// Deeper elements are read for their text alone, so a hostile nesting cannot exhaust the stack.
constexpr int kMaxDepth = 256;

using Node = const GumboNode*;

struct OutputDeleter {
  void operator()(GumboOutput* output) const {
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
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

// The text of an element; a line break counts as one, so words on either side stay apart.
std::string textContent(Node root) {
  if (isText(root)) return root->v.text.text;
  std::string text;
  forEachDescendant(root, [&](Node node) {
    if (isText(node)) {
      text += node->v.text.text;
    } else if (isElement(node) && node->v.element.tag == GUMBO_TAG_BR) {
      text += '\n';
    }
  });
  return text;
}

Node firstDescendantNamed(Node root, std::string_view name) {
  Node found = nullptr;
  forEachDescendant(root, [&](Node node) {
    if (found == nullptr && localName(node) == name) found = node;
  });
  return found;
}

std::string collapseWhiteSpace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inSpace = false;
  size_t pos = 0;
  while (pos < text.size()) {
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

  void flush() {
    ++flushes;
    std::string paragraph = normalizeParagraph(text);
    text.clear();
    if (!paragraph.empty() && !(listItem && isOnlyListMarker(paragraph))) {
      reader.blocks_.emplace_back(DocumentParagraph{std::move(paragraph), listItem});
    }
    listItem = false;
    emitPending();
  }

  void emitPending() {
    for (auto& image : pending) reader.blocks_.emplace_back(std::move(image));
    pending.clear();
  }

  void image(const std::optional<std::string>& source, const std::optional<std::string>& alt) {
    const std::string trimmed = trimSpace(source.value_or(""));
    if (trimmed.empty()) return;
    std::optional<QByteArray> bytes;
    std::optional<std::string> name;
    if (trimmed.starts_with("data:")) {
      bytes = decodeDataUri(trimmed);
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
      reader.blocks_.emplace_back(std::move(picture));
    } else {
      pending.push_back(std::move(picture));
    }
  }

  void imagesIn(Node root, const std::optional<std::string>& caption) {
    forEachDescendant(root, [&](Node node) {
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
    if (isText(node)) {
      text += pre ? std::string(node->v.text.text) : collapseWhiteSpace(node->v.text.text);
      return;
    }
    if (!isElement(node)) return;
    if (depth > kMaxDepth) {
      text += pre ? textContent(node) : collapseWhiteSpace(textContent(node));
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
      std::string heading = singleLine(textContent(node));
      if (!heading.empty())
        reader.blocks_.emplace_back(DocumentHeading{std::move(heading), name[1] - '0'});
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
    if (Node captionNode = firstDescendantNamed(node, "figcaption"))
      caption = singleLine(textContent(captionNode));
    const size_t blocksBefore = reader.blocks_.size();
    imagesIn(node, caption);
    emitPending();
    if (reader.blocks_.size() == blocksBefore && caption && !caption->empty()) {
      reader.blocks_.emplace_back(DocumentParagraph{*caption, false});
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
      if (localName(row) != "tr") return;
      std::string line;
      for (void* child : childrenOf(row)) {
        const auto cell = static_cast<Node>(child);
        const std::string cellName = localName(cell);
        if (cellName != "td" && cellName != "th") continue;
        std::string cellText = normalizeParagraph(textContent(cell));
        for (char& c : cellText) {
          if (c == '\n') c = ' ';
        }
        if (cellText.empty()) continue;
        if (!line.empty()) line += " | ";
        line += cellText;
      }
      if (!line.empty()) reader.blocks_.emplace_back(DocumentParagraph{std::move(line), false});
      imagesIn(row, std::nullopt);
      emitPending();
    });
  }
};

void HtmlBlockReader::read(std::string_view html, const ImageLoader& loader) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // the parse errors of a page are of no use here
  const std::string valid = sanitizeUtf8(html);
  const std::unique_ptr<GumboOutput, OutputDeleter> output(
      gumbo_parse_with_options(&options, valid.data(), valid.size()));
  if (!output) return;
  Node start = output->root;
  if (Node body = firstDescendantNamed(output->root, "body")) start = body;
  Walk walk{*this, loader, {}, {}, false, {}, 0};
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
  return out;
}

}  // namespace tolvara

#include "documents/docx_reader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <pugixml.hpp>

#include "documents/document_budget.h"
#include "documents/document_images.h"
#include "documents/text_normalization.h"
#include "documents/zip_package.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

// Runs, containers and content controls nest; a document nested deeper than any editor writes
// is read only this far, so the walk's recursion stays bounded.
constexpr int kMaxWordElementDepth = 200;
constexpr std::size_t kMaxCaptionLength = 300;

const char* const kNotZip = "This Word file is damaged: it is not a ZIP package.";
const char* const kNoDocument = "This Word file has no readable word/document.xml.";
const char* const kWordFileTooLarge = "This Word file is too large to read.";

std::string_view localName(const char* name) {
  std::string_view n(name);
  const auto colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

bool named(const pugi::xml_node& node, std::string_view name) {
  return node.type() == pugi::node_element && localName(node.name()) == name;
}

pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
  for (auto c = node.first_child(); c; c = c.next_sibling())
    if (named(c, name)) return c;
  return {};
}

// An attribute by its local name (w:val, r:embed and o:title alike).
std::optional<std::string> attribute(const pugi::xml_node& node, std::string_view name) {
  for (auto a = node.first_attribute(); a; a = a.next_attribute())
    if (localName(a.name()) == name) return std::string(a.value());
  return std::nullopt;
}

// The "val" of the child element `name`: how Word writes a property's value.
std::optional<std::string> valueOf(const pugi::xml_node& node, std::string_view name) {
  const auto c = child(node, name);
  if (!c) return std::nullopt;
  return attribute(c, "val");
}

std::optional<int> parseInt(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view s(*text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// Every element below `root` in document order, without recursion.
template <typename Visit>
void forEachDescendant(const pugi::xml_node& root, Visit&& visit) {
  auto node = root.first_child();
  while (node) {
    if (node.type() == pugi::node_element) visit(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    if (!node || node == root) break;
    node = node.next_sibling();
  }
}

pugi::xml_node firstDescendant(const pugi::xml_node& root, std::string_view name) {
  pugi::xml_node found;
  forEachDescendant(root, [&](const pugi::xml_node& n) {
    if (!found && named(n, name)) found = n;
  });
  return found;
}

// "word" joined with a relative target and normalised; "." and ".." resolve, and a path that
// climbs above the package root stays at the root.
std::string resolveAgainstWord(std::string_view target) {
  std::vector<std::string> parts{"word"};
  std::size_t start = 0;
  while (start <= target.size()) {
    auto end = target.find('/', start);
    if (end == std::string_view::npos) end = target.size();
    const std::string_view seg = target.substr(start, end - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.emplace_back(seg);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

bool asciiEqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::size_t skipSpaces(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!isEcmaScriptSpace(decodeUtf8At(text, next))) break;
    pos = next;
  }
  return pos;
}

// "Figure 3:", "Fig. 12 –", "photo 2." at the start of the text, without regard to case.
bool startsLikeCaption(std::string_view text) {
  static const char* const kWords[] = {"figure", "fig",   "fig.",    "image",       "picture",
                                       "photo",  "chart", "diagram", "illustration"};
  for (const char* word : kWords) {
    const std::string_view w(word);
    if (text.size() < w.size() || !asciiEqualNoCase(text.substr(0, w.size()), w)) continue;
    std::size_t pos = skipSpaces(text, w.size());
    const std::size_t digits = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == digits) continue;
    pos = skipSpaces(text, pos);
    const std::string_view rest = text.substr(pos);
    if (!rest.empty() && (rest.front() == ':' || rest.front() == '.' || rest.front() == '-'))
      return true;
    if (rest.rfind("\u2013", 0) == 0 || rest.rfind("\u2014", 0) == 0) return true;
  }
  return false;
}

struct Style {
  std::string name;
  std::optional<int> outline;
  std::optional<std::string> basedOn;
  // The numbering the style gives its paragraphs (Word's "List Bullet", "List Number").
  std::optional<std::string> numId;
  std::optional<int> listLevel;
};

// Where a paragraph stands in a list: its numbering and level.
struct ListPlace {
  std::string numId;
  int level = 0;
};

class DocxReader {
 public:
  DocxReader(std::string_view bytes, const DocumentDeadline* deadline)
      : package_(open(bytes, deadline)), deadline_(deadline) {}

  IngestedDocument read() {
    pugi::xml_document document;
    std::string documentXml;
    if (!xml("word/document.xml", document, documentXml)) throw DocumentReadException(kNoDocument);
    readRelationships();
    readStyles();
    readNumbering();
    pugi::xml_node body = firstDescendant(document, "body");
    if (!body) body = document.document_element();
    container(body, 0);
    attachCaptions();

    IngestedDocument result;
    result.blocks = std::move(blocks_);
    if (cut_) warnCut(result.warnings);
    if (unsupported_ > 0)
      result.warnings.push_back(std::to_string(unsupported_) + " picture" +
                                (unsupported_ == 1 ? " is" : "s are") +
                                " in a format that cannot be posted (such as a Word drawing) and " +
                                (unsupported_ == 1 ? "was" : "were") + " left out");
    if (linked_ > 0)
      result.warnings.push_back(std::to_string(linked_) + " linked picture" +
                                (linked_ == 1 ? " was" : "s were") +
                                " left out: they are not inside the file");
    if (tables_ > 0)
      result.warnings.push_back(std::to_string(tables_) + " table" +
                                (tables_ == 1 ? " was" : "s were") + " turned into plain text");
    return result;
  }

 private:
  static std::unique_ptr<ZipPackage> open(std::string_view bytes,
                                          const DocumentDeadline* deadline) {
    try {
      return std::make_unique<ZipPackage>(bytes, ZipLimits{}, deadline);
    } catch (const ZipPackageError& e) {
      throw DocumentReadException(e.kind() == ZipPackageError::Kind::notZip ? kNotZip
                                                                            : kWordFileTooLarge);
    }
  }

  // A part that is missing, is not XML, or declares a document type (no Word part does; its
  // entities are where expansion attacks live) counts as absent.
  // The part is parsed in place in `buffer`, which must outlive `into`: a main document of tens of
  // megabytes is then held once, not three times.
  bool xml(const std::string& name, pugi::xml_document& into, std::string& buffer) {
    {
      ZipPart part;
      try {
        part = package_->readPart(name);
      } catch (const ZipPackageError&) {
        throw DocumentReadException(kWordFileTooLarge);
      }
      // A part that inflates past what a Word part may be is a file too large, not a missing part.
      if (part.status == ZipPart::Status::tooLarge) throw DocumentReadException(kWordFileTooLarge);
      if (part.status != ZipPart::Status::ok) return false;
      buffer = sanitizeUtf8WithDeadline(part.bytes, deadline_);
    }
    const auto parsed = into.load_buffer_inplace(
        buffer.data(), buffer.size(),
        pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype,
        pugi::encoding_utf8);
    if (!parsed) return false;
    for (auto n = into.first_child(); n; n = n.next_sibling())
      if (n.type() == pugi::node_doctype) return false;
    return static_cast<bool>(into.document_element());
  }

  void readRelationships() {
    pugi::xml_document part;
    std::string buffer;
    if (!xml("word/_rels/document.xml.rels", part, buffer)) return;
    forEachDescendant(part, [&](const pugi::xml_node& n) {
      if (!named(n, "Relationship")) return;
      const auto id = n.attribute("Id");
      const auto target = n.attribute("Target");
      if (!id || !target) return;
      const std::string mode = n.attribute("TargetMode").value();
      const std::string_view t = target.value();
      if (mode == "External")
        relationships_[id.value()] = std::string();
      else if (!t.empty() && t.front() == '/')
        relationships_[id.value()] = std::string(t.substr(1));
      else
        relationships_[id.value()] = resolveAgainstWord(t);
    });
  }

  void readStyles() {
    pugi::xml_document part;
    std::string buffer;
    if (!xml("word/styles.xml", part, buffer)) return;
    forEachDescendant(part, [&](const pugi::xml_node& n) {
      if (!named(n, "style")) return;
      const auto id = attribute(n, "styleId");
      if (!id) return;
      Style style;
      std::string name = valueOf(n, "name").value_or(std::string());
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      style.name = std::move(name);
      if (const auto pPr = child(n, "pPr")) {
        style.outline = parseInt(valueOf(pPr, "outlineLvl"));
        if (const auto numPr = child(pPr, "numPr")) {
          style.numId = valueOf(numPr, "numId");
          style.listLevel = parseInt(valueOf(numPr, "ilvl"));
        }
      }
      style.basedOn = valueOf(n, "basedOn");
      styles_[*id] = std::move(style);
    });
  }

  void readNumbering() {
    pugi::xml_document part;
    std::string buffer;
    if (!xml("word/numbering.xml", part, buffer)) return;
    std::map<std::string, std::map<int, std::string>> abstracts;
    forEachDescendant(part, [&](const pugi::xml_node& n) {
      if (!named(n, "abstractNum")) return;
      const auto id = attribute(n, "abstractNumId");
      if (!id) return;
      auto& levels = abstracts[*id];
      for (auto lvl = n.first_child(); lvl; lvl = lvl.next_sibling()) {
        if (!named(lvl, "lvl")) continue;
        levels[parseInt(attribute(lvl, "ilvl")).value_or(0)] =
            valueOf(lvl, "numFmt").value_or("bullet");
      }
    });
    forEachDescendant(part, [&](const pugi::xml_node& n) {
      if (!named(n, "num")) return;
      const auto id = attribute(n, "numId");
      if (!id) return;
      const auto abstractId = valueOf(n, "abstractNumId");
      if (!abstractId) return;
      const auto found = abstracts.find(*abstractId);
      if (found != abstracts.end()) numbering_[*id] = found->second;
    });
  }

  void container(const pugi::xml_node& node, int depth) {
    if (depth > kMaxWordElementDepth) return;
    for (auto c = node.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      if (pastBudget()) return;
      if (deadline_ && (++steps_ & 255) == 0) deadline_->check();
      const auto name = localName(c.name());
      if (name == "p") {
        paragraph(c);
      } else if (name == "tbl") {
        table(c);
      } else if (name == "sdt") {
        if (const auto content = child(c, "sdtContent")) container(content, depth + 1);
      } else if (name == "customXml" || name == "smartTag") {
        container(c, depth + 1);
      }
    }
  }

  std::optional<int> headingLevel(const std::optional<std::string>& styleId, int depth) const {
    if (!styleId || depth > 8) return std::nullopt;
    const auto found = styles_.find(*styleId);
    const Style* style = found == styles_.end() ? nullptr : &found->second;
    if (style) {
      std::string_view name(style->name);
      if (name.rfind("heading", 0) == 0) {
        const auto rest = name.substr(skipSpaces(name, 7));
        if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') return rest[0] - '0';
      }
    }
    const std::string_view id(*styleId);
    if (id.size() == 8 && id.rfind("Heading", 0) == 0 && id[7] >= '0' && id[7] <= '9')
      return id[7] - '0';
    if ((style && style->name == "title") || id == "Title") return 1;
    if ((style && style->name == "subtitle") || id == "Subtitle") return 2;
    if (!style) return std::nullopt;
    if (style->outline && *style->outline < 9) return *style->outline + 1;
    if (!style->basedOn) return std::nullopt;
    return headingLevel(style->basedOn, depth + 1);
  }

  bool isCaptionStyle(const std::optional<std::string>& styleId) const {
    if (!styleId) return false;
    if (*styleId == "Caption") return true;
    const auto found = styles_.find(*styleId);
    return found != styles_.end() && found->second.name == "caption";
  }

  // Word's quotation styles, LibreOffice's, and the styles based on them (a style is known by its
  // name, which Word keeps in English whatever the id; the ids for a package without styles).
  bool isQuoteStyle(const std::optional<std::string>& styleId) const {
    std::optional<std::string> id = styleId;
    for (int depth = 0; id && depth <= 8; ++depth) {
      if (*id == "Quote" || *id == "IntenseQuote") return true;
      const auto found = styles_.find(*id);
      if (found == styles_.end()) return false;
      const std::string& name = found->second.name;
      if (name == "quote" || name == "intense quote" || name == "quotations") return true;
      id = found->second.basedOn;
    }
    return false;
  }

  // The paragraph's own numbering, completed from its style and the styles that one is based
  // on, as Word reads it: a list style carries the numbering, the paragraph at most its level.
  // Numbering 0 takes a paragraph out of the list its style would put it in.
  std::optional<ListPlace> listPlace(const pugi::xml_node& pPr,
                                     const std::optional<std::string>& styleId) const {
    const auto numPr = pPr ? child(pPr, "numPr") : pugi::xml_node();
    std::optional<std::string> numId = numPr ? valueOf(numPr, "numId") : std::nullopt;
    // A plain level and a flag, not an optional: GCC's optimiser takes an optional<int> read
    // here for an uninitialised one.
    int level = 0;
    bool leveled = false;
    if (const auto own = numPr ? parseInt(valueOf(numPr, "ilvl")) : std::nullopt) {
      level = *own;
      leveled = true;
    }
    bool fromStyle = false;
    std::optional<std::string> id = styleId;
    for (int depth = 0; id && depth <= 8 && (!numId || !leveled); ++depth) {
      const auto found = styles_.find(*id);
      if (found == styles_.end()) break;
      const Style& style = found->second;
      if (!numId && style.numId) {
        numId = style.numId;
        fromStyle = true;
      }
      if (!leveled && style.listLevel) {
        level = *style.listLevel;
        leveled = true;
      }
      id = style.basedOn;
    }
    if (!numPr && !fromStyle) return std::nullopt;
    if (numId == "0") return std::nullopt;
    return ListPlace{numId.value_or(std::string()), level};
  }

  std::string listMarker(const ListPlace& place) {
    const std::string& numId = place.numId;
    const int level = place.level;
    std::string format = "bullet";
    if (const auto list = numbering_.find(numId); list != numbering_.end()) {
      if (const auto lvl = list->second.find(level); lvl != list->second.end())
        format = lvl->second;
    }
    if (format == "bullet" || format == "none") return "\u2022";
    const int n = ++counters_[{numId, level}];
    for (auto it = counters_.upper_bound({numId, level});
         it != counters_.end() && it->first.first == numId;)
      it = counters_.erase(it);
    if (format == "lowerLetter") return std::string(1, static_cast<char>('a' + (n - 1) % 26)) + ".";
    if (format == "upperLetter") return std::string(1, static_cast<char>('A' + (n - 1) % 26)) + ".";
    return std::to_string(n) + ".";
  }

  void paragraph(const pugi::xml_node& p) {
    const auto pPr = child(p, "pPr");
    const auto styleId = pPr ? valueOf(pPr, "pStyle") : std::nullopt;
    // An outline level below 9 makes a heading (9 is body text).
    constexpr int kNoOutline = std::numeric_limits<int>::max();
    const int outline =
        pPr ? parseInt(valueOf(pPr, "outlineLvl")).value_or(kNoOutline) : kNoOutline;
    auto level = headingLevel(styleId, 0);
    if (!level && outline < 9) level = outline + 1;
    std::string buffer;
    std::vector<DocumentImage> pictures;
    runs(p, buffer, pictures, 0);
    if (deadline_) deadline_->check();
    std::string text = normalizeParagraph(buffer, deadline_);
    if (!text.empty()) {
      if (level) {
        blocks_.emplace_back(DocumentHeading{singleLine(text, deadline_), *level});
      } else {
        const auto place = listPlace(pPr, styleId);
        if (place) text = listMarker(*place) + " " + text;
        if (isCaptionStyle(styleId)) captions_.insert(blocks_.size());
        const bool quote = !place && isQuoteStyle(styleId);
        blocks_.emplace_back(DocumentParagraph{std::move(text), place.has_value(), quote});
      }
    }
    for (auto& picture : pictures) blocks_.emplace_back(std::move(picture));
    checkBlockCount(blocks_.size());
  }

  void runs(const pugi::xml_node& node, std::string& buffer, std::vector<DocumentImage>& pictures,
            int depth) {
    if (depth > kMaxWordElementDepth) return;
    for (auto c = node.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      if (deadline_ && (++steps_ & 255) == 0) deadline_->check();
      if (buffer.size() >= kDocumentParagraphReadBytes) {
        cut_ = true;
        return;
      }
      const auto name = localName(c.name());
      if (name == "t") {
        for (auto t = c.first_child(); t; t = t.next_sibling())
          if (t.type() == pugi::node_pcdata || t.type() == pugi::node_cdata)
            appendWithin(buffer, t.value());
      } else if (name == "tab") {
        if (named(c.parent(), "r")) buffer += ' ';
      } else if (name == "br" || name == "cr") {
        const std::string type = attribute(c, "type").value_or(std::string());
        if (type != "page" && type != "column") buffer += '\n';
      } else if (name == "noBreakHyphen") {
        buffer += '-';
      } else if (name == "del" || name == "delText" || name == "instrText" || name == "pPr" ||
                 name == "rPr" || name == "footnoteReference" || name == "endnoteReference" ||
                 name == "commentReference" || name == "txbxContent") {
        continue;
      } else if (name == "drawing") {
        drawing(c, pictures);
      } else if (name == "pict" || name == "object") {
        forEachDescendant(c, [&](const pugi::xml_node& n) {
          if (named(n, "imagedata")) image(attribute(n, "id"), attribute(n, "title"), pictures);
        });
      } else if (name == "AlternateContent") {
        auto chosen = child(c, "Choice");
        if (!chosen) chosen = child(c, "Fallback");
        if (chosen) runs(chosen, buffer, pictures, depth + 1);
      } else if (name == "sym" || name == "softHyphen") {
        continue;
      } else {
        runs(c, buffer, pictures, depth + 1);
      }
    }
  }

  void drawing(const pugi::xml_node& node, std::vector<DocumentImage>& pictures) {
    const auto docPr = firstDescendant(node, "docPr");
    std::string descr, title;
    if (docPr) {
      descr = trimSpace(docPr.attribute("descr").value());
      title = trimSpace(docPr.attribute("title").value());
    }
    forEachDescendant(node, [&](const pugi::xml_node& n) {
      if (!named(n, "blip")) return;
      auto id = attribute(n, "embed");
      if (!id) id = attribute(n, "link");
      image(id, descr.empty() ? title : descr, pictures);
    });
  }

  void image(const std::optional<std::string>& id, const std::optional<std::string>& description,
             std::vector<DocumentImage>& pictures) {
    if (!id) return;
    const auto target = relationships_.find(*id);
    if (target == relationships_.end()) return;
    if (target->second.empty()) {
      ++linked_;
      return;
    }
    if (picturesFull_) return;
    // A picture inflates only into the room the document's pictures have left: past it the
    // document is cut here, so inflating it further would cost memory for nothing.
    const auto budget = static_cast<std::uint64_t>(kDocumentMaxPictureBytes);
    const std::uint64_t room = pictureBytes_ < budget ? budget - pictureBytes_ : 0;
    ZipPart part;
    try {
      part = package_->readPart(target->second, room);
    } catch (const ZipPackageError&) {
      throw DocumentReadException(kWordFileTooLarge);
    }
    if (part.status == ZipPart::Status::tooLarge && room < ZipLimits{}.maxEntryBytes) {
      picturesFull_ = true;
      cut_ = true;
      return;
    }
    const std::optional<std::string> data =
        part.status == ZipPart::Status::ok ? std::optional(std::move(part.bytes)) : std::nullopt;
    std::optional<PostableImage> postable;
    if (data) {
      const QByteArray bytes(data->data(), static_cast<qsizetype>(data->size()));
      if (withinPixelBudget(bytes)) postable = postableImage(bytes);
    }
    if (!postable) {
      ++unsupported_;
      return;
    }
    DocumentImage picture;
    picture.bytes = std::move(postable->bytes);
    picture.mimeType = std::move(postable->mimeType);
    if (description) {
      std::string alt = singleLine(*description);
      if (!alt.empty()) picture.alt = std::move(alt);
    }
    const auto slash = target->second.rfind('/');
    picture.name = slash == std::string::npos ? target->second : target->second.substr(slash + 1);
    pictureBytes_ += static_cast<std::uint64_t>(picture.bytes.size());
    pictures.push_back(std::move(picture));
  }

  void table(const pugi::xml_node& tbl) {
    ++tables_;
    for (auto tr = tbl.first_child(); tr; tr = tr.next_sibling()) {
      if (!named(tr, "tr")) continue;
      if (pastBudget()) return;
      if (deadline_) deadline_->check();
      std::vector<std::string> cells;
      std::vector<DocumentImage> pictures;
      for (auto tc = tr.first_child(); tc; tc = tc.next_sibling()) {
        if (!named(tc, "tc")) continue;
        std::string buffer;
        forEachDescendant(tc, [&](const pugi::xml_node& n) {
          if (!named(n, "p")) return;
          if (!buffer.empty()) buffer += ' ';
          runs(n, buffer, pictures, 0);
        });
        std::string text = normalizeParagraph(buffer, deadline_);
        std::replace(text.begin(), text.end(), '\n', ' ');
        if (!text.empty()) cells.push_back(std::move(text));
      }
      if (!cells.empty()) {
        std::string row;
        for (const auto& cell : cells) {
          if (!row.empty()) row += " | ";
          row += cell;
        }
        blocks_.emplace_back(DocumentParagraph{std::move(row), false});
      }
      for (auto& picture : pictures) blocks_.emplace_back(std::move(picture));
      checkBlockCount(blocks_.size());
    }
  }

  // A paragraph of tens of megabytes is never gathered and cleaned whole.
  void appendWithin(std::string& buffer, std::string_view text) {
    buffer.append(text.substr(0, std::min(text.size(), kDocumentParagraphReadBytes + 1)));
    if (cutToParagraphReadBytes(buffer)) cut_ = true;
  }

  // True once what was read is well past what the document may hand on (the margin covers the
  // paragraphs that later become pictures' captions): the rest would only be cut, after costing
  // its memory.
  bool pastBudget() {
    for (; counted_ < blocks_.size(); ++counted_) {
      std::visit(
          [this](const auto& block) {
            if constexpr (std::is_same_v<std::decay_t<decltype(block)>, DocumentImage>)
              ++pictures_;
            else
              textBytes_ += block.text.size();
          },
          blocks_[counted_]);
    }
    return textBytes_ > kDocumentMaxTextBytes + kBudgetMargin || pictures_ > kDocumentMaxPictures ||
           picturesFull_;
  }

  // Removals take effect at once: the block before a caption is the last one kept.
  void attachCaptions() {
    std::vector<DocumentBlock> kept;
    kept.reserve(blocks_.size());
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      const auto* paragraph = std::get_if<DocumentParagraph>(&blocks_[i]);
      const bool caption = paragraph && (captions_.count(i) > 0 ||
                                         (utf16Length(paragraph->text) <= kMaxCaptionLength &&
                                          startsLikeCaption(paragraph->text)));
      if (caption) {
        DocumentImage* picture = kept.empty() ? nullptr : std::get_if<DocumentImage>(&kept.back());
        if (!picture && i + 1 < blocks_.size())
          picture = std::get_if<DocumentImage>(&blocks_[i + 1]);
        if (picture) {
          if (!picture->alt || picture->alt->empty()) picture->alt = paragraph->text;
          continue;
        }
      }
      kept.push_back(std::move(blocks_[i]));
    }
    blocks_ = std::move(kept);
  }

  std::unique_ptr<ZipPackage> package_;
  std::map<std::string, std::string> relationships_;
  std::map<std::string, Style> styles_;
  std::map<std::string, std::map<int, std::string>> numbering_;
  std::map<std::pair<std::string, int>, int> counters_;
  std::vector<DocumentBlock> blocks_;
  const DocumentDeadline* deadline_ = nullptr;
  std::size_t steps_ = 0;
  std::set<std::size_t> captions_;
  static constexpr std::size_t kBudgetMargin = 1 << 20;
  bool cut_ = false;
  std::size_t counted_ = 0;
  std::size_t textBytes_ = 0;
  std::size_t pictures_ = 0;
  std::uint64_t pictureBytes_ = 0;  // of the pictures kept
  bool picturesFull_ = false;       // a picture did not fit the pictures' budget
  int unsupported_ = 0;
  int linked_ = 0;
  int tables_ = 0;
};

}  // namespace

IngestedDocument readDocx(std::string_view bytes, const DocumentDeadline* deadline) {
  IngestedDocument document = DocxReader(bytes, deadline).read();
  keepWithinBudget(document);
  return document;
}

}  // namespace tolvara

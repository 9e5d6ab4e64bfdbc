// Turns HTML (web pages, EPUB chapters, converted Markdown) into document blocks: headings,
// paragraphs and list items as plain text, and the pictures that can be posted, counting what
// was not carried over (pictures, tables, video and sound) for the document's warnings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "documents/document_budget.h"
#include "documents/document_model.h"

namespace tolvara {

// Elements nested deeper than this are left out (their text stays, joined to the text around
// them) before the HTML library sees the text: its tree is freed recursively, and its scope
// scans grow with the depth, so a hostile nesting would exhaust the stack or take hours.
inline constexpr int kHtmlMaxNesting = 100;

// The HTML with every tag nested deeper than `maxDepth` removed. Elements whose end tag may be
// left out (p, li, td, ...) and void elements do not count, as they never nest inside their own
// kind; raw text (script, style, comments) is copied unread.
// `deadline`, when given, is checked as the text is scanned.
[[nodiscard]] std::string boundHtmlNesting(std::string_view html, int maxDepth = kHtmlMaxNesting,
                                           const DocumentDeadline* deadline = nullptr);

// Elements of one text the HTML library is given: its tree costs about a kilobyte for each, so a
// page of more is read up to here, and the reader says the document was cut.
inline constexpr std::size_t kHtmlMaxElements = 150'000;

// Cuts `html` before its start tag number `maxElements` + 1; true when it was cut.
bool cutAtElementCount(std::string& html, std::size_t maxElements = kHtmlMaxElements);

class HtmlBlockReader {
 public:
  HtmlBlockReader() = default;

  // Reads one HTML text; each call continues the same blocks and counts (one reader per book).
  // Pictures that are not data addresses are asked of `loader`.
  // `deadline`, when given, is checked as the text is walked; once the blocks reach the
  // document's budget the rest is left out and warnings() says so.
  void read(std::string_view html, const ImageLoader& loader = {},
            const DocumentDeadline* deadline = nullptr);

  [[nodiscard]] std::vector<DocumentBlock> blocks() const { return blocks_; }
  [[nodiscard]] std::vector<std::string> warnings() const;

 private:
  struct Walk;

  std::vector<DocumentBlock> blocks_;
  DocumentOutputBudget budget_;
  int missingPictures_ = 0;
  int tables_ = 0;
  int mediaClips_ = 0;
  int loads_ = 0;             // pictures asked of the loader
  bool elementsCut_ = false;  // a text had more elements than are read
};

// The bytes of a data address ("data:image/png;base64,..."), or nothing when it is malformed.
// Base64 content may hold white space, as editors wrap long lines.
[[nodiscard]] std::optional<QByteArray> decodeDataUri(std::string_view uri);

}  // namespace tolvara

#include "documents/thread_builder.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

// The number a list item carries, if any.
std::optional<std::int64_t> itemNumber(std::string_view text) {
  const auto marker = text_block_styles::listMarker(text);
  return marker ? marker->number : std::nullopt;
}

class ThreadCutter {
 public:
  void add(const std::string& text, bool listItem) {
    const bool joins = listItem && continuesList(text);
    const std::string separator = !hasPieces_ ? "" : (joins ? "\n" : "\n\n");
    if (joins) {
      list_ += "\n" + text;
    } else {
      endList();
      if (listItem) list_ = text;
    }
    pieces_ += separator;
    pieces_ += text;
    length_ += separator.size() + utf16Length(text);
    hasPieces_ = true;
    lastListItem_ = listItem;
    lastNumber_ = listItem ? itemNumber(text) : std::nullopt;
  }

  void close() {
    endList();
    if (!hasPieces_ && pictures_.empty()) return;
    parts_.push_back(
        DocumentThreadPart{std::move(pieces_), std::move(pictures_), std::move(styles_)});
    pieces_.clear();
    pictures_.clear();
    styles_.clear();
    hasPieces_ = false;
    length_ = 0;
    lastHeading_ = false;
    lastListItem_ = false;
    lastNumber_.reset();
  }

  void heading(const DocumentHeading& heading) {
    if (hasPieces_) close();
    add(heading.text, false);
    lastHeading_ = true;
    styles_.push_back({.text = text_block_styles::blockKey(heading.text),
                       .kind = TextBlockKind::heading,
                       .level = heading.level});
  }

  void paragraph(const DocumentParagraph& block, std::size_t maxLength) {
    const bool listItem = block.listItem;
    // A quotation reads as one where quote blocks are not shown, as an article's quote does.
    const std::string text =
        block.quote && !listItem ? text_block_styles::quotationText(block.text) : block.text;
    if (hasPieces_ && !lastHeading_) {
      const std::size_t separator = listItem && continuesList(text) ? 1 : 2;
      if (length_ + separator + utf16Length(text) > maxLength) close();
    }
    add(text, listItem);
    lastHeading_ = false;
    if (block.quote && !listItem) {
      styles_.push_back({.text = text_block_styles::blockKey(text), .kind = TextBlockKind::quote});
    }
  }

  void picture(const DocumentImage& image) { pictures_.push_back(image); }

  // The list items just added in a row make one list block.
  void endList() {
    if (list_.empty()) return;
    styles_.push_back({.text = text_block_styles::blockKey(list_), .kind = TextBlockKind::list});
    list_.clear();
  }

  std::vector<DocumentThreadPart> finish() {
    close();
    return std::move(parts_);
  }

 private:
  // A numbered list and a bulleted one are two lists even with nothing between them, and so are
  // two numbered lists where the numbers start again: each keeps its kind and its numbers.
  [[nodiscard]] bool continuesList(std::string_view item) const {
    if (!hasPieces_ || !lastListItem_) return false;
    const auto number = itemNumber(item);
    if (number.has_value() != lastNumber_.has_value()) return false;
    return !number || *number == *lastNumber_ + 1;
  }

  std::vector<DocumentThreadPart> parts_;
  std::string pieces_;
  bool hasPieces_ = false;
  std::vector<DocumentImage> pictures_;
  std::size_t length_ = 0;
  bool lastHeading_ = false;
  bool lastListItem_ = false;
  std::optional<std::int64_t> lastNumber_;  // of the last list item
  TextBlockStyles styles_;
  std::string list_;  // the list block being added to
};

}  // namespace

std::size_t DocumentThread::imageCount() const {
  std::size_t count = 0;
  for (const auto& part : parts) count += part.pictures.size();
  return count;
}

DocumentThread buildDocumentThread(const IngestedDocument& document, int maxLength) {
  const auto limit = static_cast<std::size_t>(std::max(maxLength, 1));
  ThreadCutter cutter;
  for (const auto& block : document.blocks) {
    if (const auto* heading = std::get_if<DocumentHeading>(&block)) {
      if (!isBlank(heading->text)) cutter.heading(*heading);
    } else if (const auto* paragraph = std::get_if<DocumentParagraph>(&block)) {
      if (!isBlank(paragraph->text)) cutter.paragraph(*paragraph, limit);
    } else {
      cutter.picture(std::get<DocumentImage>(block));
    }
  }
  return DocumentThread{cutter.finish()};
}

}  // namespace tolvara

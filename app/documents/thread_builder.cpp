#include "documents/thread_builder.h"

#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

class ThreadCutter {
 public:
  void add(const std::string& text, bool listItem) {
    const std::string separator = !hasPieces_ ? "" : (listItem && lastListItem_ ? "\n" : "\n\n");
    if (listItem && lastListItem_ && hasPieces_) {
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
  }

  void heading(const DocumentHeading& heading) {
    if (hasPieces_) close();
    add(heading.text, false);
    lastHeading_ = true;
    styles_.push_back({.text = text_block_styles::blockKey(heading.text),
                       .kind = TextBlockKind::heading,
                       .level = heading.level});
  }

  void paragraph(const std::string& text, bool listItem, std::size_t maxLength) {
    if (hasPieces_ && !lastHeading_) {
      const std::size_t separator = listItem && lastListItem_ ? 1 : 2;
      if (length_ + separator + utf16Length(text) > maxLength) close();
    }
    add(text, listItem);
    lastHeading_ = false;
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
  std::vector<DocumentThreadPart> parts_;
  std::string pieces_;
  bool hasPieces_ = false;
  std::vector<DocumentImage> pictures_;
  std::size_t length_ = 0;
  bool lastHeading_ = false;
  bool lastListItem_ = false;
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
      if (!isBlank(paragraph->text)) cutter.paragraph(paragraph->text, paragraph->listItem, limit);
    } else {
      cutter.picture(std::get<DocumentImage>(block));
    }
  }
  return DocumentThread{cutter.finish()};
}

}  // namespace tolvara

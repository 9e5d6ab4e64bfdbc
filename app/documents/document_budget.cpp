#include "documents/document_budget.h"

#include <algorithm>

#include "util/cancellation_signal.h"

namespace tolvara {

DocumentDeadline::DocumentDeadline(const CancellationSignal* cancel,
                                   std::chrono::steady_clock::duration budget)
    : cancel_(cancel), until_(std::chrono::steady_clock::now() + budget) {}

bool DocumentDeadline::cancelled() const {
  return cancel_ && cancel_->isCancelled();
}

bool DocumentDeadline::passed() const {
  return cancelled() || std::chrono::steady_clock::now() > until_;
}

void DocumentDeadline::check() const {
  if (cancel_) cancel_->throwIfCancelled();
  if (std::chrono::steady_clock::now() > until_)
    throw DocumentReadException(kDocumentTooSlowMessage);
}

namespace {

// The text cut to at most `room` bytes, at a space near the end where there is one, never inside
// a character.
void cutText(std::string& text, std::size_t room) {
  if (text.size() <= room) return;
  std::size_t end = room;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  const std::size_t space = text.find_last_of(" \n", end);
  if (space != std::string::npos && space > 0 && end - space < 200) end = space;
  text.resize(end);
}

}  // namespace

bool DocumentOutputBudget::admit(DocumentBlock& block) {
  if (cut_) return false;
  if (const auto* picture = std::get_if<DocumentImage>(&block)) {
    if (pictures_ + 1 > kDocumentMaxPictures ||
        pictureBytes_ + picture->bytes.size() > kDocumentMaxPictureBytes) {
      cut_ = true;
      return false;
    }
    ++pictures_;
    pictureBytes_ += picture->bytes.size();
    return true;
  }
  std::string& text = std::visit(
      [](auto& b) -> std::string& {
        if constexpr (std::is_same_v<std::decay_t<decltype(b)>, DocumentImage>) {
          static std::string none;  // never reached: pictures are counted above
          return none;
        } else {
          return b.text;
        }
      },
      block);
  if (textBytes_ + text.size() > kDocumentMaxTextBytes) {
    cut_ = true;
    cutText(text, kDocumentMaxTextBytes - textBytes_);
    textBytes_ += text.size();
    return !text.empty();
  }
  textBytes_ += text.size();
  return true;
}

void warnCut(std::vector<std::string>& warnings) {
  if (std::find(warnings.begin(), warnings.end(), kDocumentCutWarning) == warnings.end())
    warnings.emplace_back(kDocumentCutWarning);
}

void keepWithinBudget(IngestedDocument& document) {
  DocumentOutputBudget budget;
  std::size_t kept = 0;
  while (kept < document.blocks.size() && budget.admit(document.blocks[kept])) ++kept;
  if (!budget.cut()) return;
  document.blocks.erase(document.blocks.begin() + static_cast<std::ptrdiff_t>(kept),
                        document.blocks.end());
  warnCut(document.warnings);
}

}  // namespace tolvara

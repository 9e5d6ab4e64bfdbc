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

bool DocumentOutputBudget::admit(const DocumentBlock& block) {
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
  const std::size_t size = std::visit(
      [](const auto& b) -> std::size_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(b)>, DocumentImage>) {
          return 0;
        } else {
          return b.text.size();
        }
      },
      block);
  if (textBytes_ + size > kDocumentMaxTextBytes) {
    cut_ = true;
    return false;
  }
  textBytes_ += size;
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
  if (kept == document.blocks.size()) return;
  document.blocks.erase(document.blocks.begin() + static_cast<std::ptrdiff_t>(kept),
                        document.blocks.end());
  warnCut(document.warnings);
}

}  // namespace tolvara

#include "documents/document_budget.h"

#include <algorithm>

#include "util/cancellation_signal.h"
#include "util/utf8.h"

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

std::string sanitizeUtf8WithDeadline(std::string_view text, const DocumentDeadline* deadline) {
  constexpr std::size_t kPiece = 1 << 20;
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (deadline) deadline->check();
    // Pieces end where a character starts, so each is made valid as the whole would be.
    std::size_t end = std::min(text.size(), at + kPiece);
    while (end < text.size() && end > at && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      --end;
    if (end == at) end = std::min(text.size(), at + kPiece);
    out += sanitizeUtf8(text.substr(at, end - at));
    at = end;
  }
  return out;
}

bool cutToParagraphReadBytes(std::string& text) {
  if (text.size() <= kDocumentParagraphReadBytes) return false;
  std::size_t end = kDocumentParagraphReadBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return true;
}

void checkBlockCount(std::size_t blocks) {
  if (blocks > kDocumentMaxBlocks) throw DocumentReadException(kDocumentTooManyBlocksMessage);
}

bool DocumentOutputBudget::admit(DocumentBlock& block) {
  if (cut_) return false;
  checkBlockCount(++blocks_);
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

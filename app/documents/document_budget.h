// What reading one document may cost: the time it may take (and a way to stop it), and how much
// text and how many pictures it may hand on. A document past its budget is cut with a warning
// rather than refused; one that takes too long is refused with a sentence.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "documents/document_model.h"

namespace tolvara {

class CancellationSignal;

// Text-based files (plain text, Markdown, web pages) larger than this are refused unread.
inline constexpr std::int64_t kDocumentTextFileMaxBytes = 20 * 1024 * 1024;
// Any document file larger than this is refused unread.
inline constexpr std::int64_t kDocumentFileMaxBytes = 512 * 1024 * 1024;
// What one document may hand on: thousands of posts' worth of text, and its pictures.
inline constexpr std::size_t kDocumentMaxTextBytes = 4'000'000;
inline constexpr std::size_t kDocumentMaxPictures = 400;
inline constexpr std::int64_t kDocumentMaxPictureBytes = 120 * 1024 * 1024;
// Headings, paragraphs and pictures one document may hold: at the text budget, blocks of 40
// bytes on average. Each block costs far more than its text while it is read and laid out, so a
// document of millions of one-letter blocks would take gigabytes within the text budget.
inline constexpr std::size_t kDocumentMaxBlocks = 100'000;
// How long reading one document may take.
inline constexpr std::chrono::seconds kDocumentTimeBudget{120};

inline constexpr const char* kDocumentCutWarning =
    "This document is longer than TOLVARA reads at once, so only its beginning was read.";
inline constexpr const char* kDocumentTooSlowMessage =
    "This document takes too long to read, so TOLVARA stopped reading it.";
inline constexpr const char* kDocumentTooManyBlocksMessage =
    "This document is split into more than 100,000 headings, paragraphs and pictures, more than "
    "TOLVARA reads.";

// Throws DocumentReadException (kDocumentTooManyBlocksMessage) once a reader has made more than
// kDocumentMaxBlocks blocks.
void checkBlockCount(std::size_t blocks);

// Checked often by a reader: throws OperationCancelledException once `cancel` fires and
// DocumentReadException (kDocumentTooSlowMessage) once the time is up. Thread-compatible.
class DocumentDeadline {
 public:
  explicit DocumentDeadline(const CancellationSignal* cancel = nullptr,
                            std::chrono::steady_clock::duration budget = kDocumentTimeBudget);
  void check() const;
  // The same without throwing: true when the reader should stop.
  [[nodiscard]] bool passed() const;
  [[nodiscard]] bool cancelled() const;

 private:
  const CancellationSignal* cancel_;
  std::chrono::steady_clock::time_point until_;
};

// Checks a deadline (when there is one) once every `every` steps of a loop, so that a loop over
// megabytes can look at it on every step for next to nothing.
class DeadlineTicker {
 public:
  explicit DeadlineTicker(const DocumentDeadline* deadline, std::size_t every = 1 << 14)
      : deadline_(deadline), every_(every) {}
  void tick() {
    if (deadline_ && ++steps_ % every_ == 0) deadline_->check();
  }

 private:
  const DocumentDeadline* deadline_;
  std::size_t every_;
  std::size_t steps_ = 0;
};

// The raw text of one paragraph a reader gathers and cleans: a little past what a whole document
// may hand on, so a paragraph of tens of megabytes is cut while it is read, not after.
inline constexpr std::size_t kDocumentParagraphReadBytes = kDocumentMaxTextBytes + (64 << 10);
// Cuts `text` to kDocumentParagraphReadBytes, never inside a character; true when it was longer.
bool cutToParagraphReadBytes(std::string& text);

// sanitizeUtf8 a megabyte at a time, with `deadline` (when given) checked between.
[[nodiscard]] std::string sanitizeUtf8WithDeadline(std::string_view text,
                                                   const DocumentDeadline* deadline);

// Counts what a reader hands on. `admit` cuts the text block that reaches the budget to the room
// left (so a document of one huge paragraph still gives its beginning) and answers false for
// every block after it, and for a picture past the budget; past the block bound it refuses the
// document (checkBlockCount).
class DocumentOutputBudget {
 public:
  DocumentOutputBudget() = default;
  [[nodiscard]] bool admit(DocumentBlock& block);
  [[nodiscard]] bool cut() const { return cut_; }
  // Something was left out before it reached the budget (a paragraph cut while it was read):
  // nothing more is admitted.
  void markCut() { cut_ = true; }

 private:
  std::size_t textBytes_ = 0;
  std::size_t blocks_ = 0;
  std::size_t pictures_ = 0;
  std::int64_t pictureBytes_ = 0;
  bool cut_ = false;
};

// Cuts a read document to the budget; adds kDocumentCutWarning when anything was left out (once).
// Refuses one of more blocks than the bound.
void keepWithinBudget(IngestedDocument& document);
// Adds kDocumentCutWarning unless it is there already.
void warnCut(std::vector<std::string>& warnings);

}  // namespace tolvara

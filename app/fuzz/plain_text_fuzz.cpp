// Plain-text documents in any encoding: the reader never fails, every paragraph is clean and
// non-empty, nothing is a list item or a picture, and what it hands on stays within the
// document's budget (with the sentence that says so when it cut).
#include <cstdint>
#include <variant>

#include "documents/document_budget.h"
#include "documents/plain_readers.h"
#include "documents/text_normalization.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvara;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const IngestedDocument document = readPlainText(bytes);
  std::size_t text = 0;
  for (const auto& block : document.blocks) {
    const auto* paragraph = std::get_if<DocumentParagraph>(&block);
    FUZZ_CHECK(paragraph != nullptr);
    FUZZ_CHECK(!paragraph->listItem);
    FUZZ_CHECK(!paragraph->text.empty() && normalizeParagraph(paragraph->text) == paragraph->text);
    text += paragraph->text.size();
  }
  FUZZ_CHECK(text <= kDocumentMaxTextBytes);
  FUZZ_CHECK(document.warnings.empty() ||
             (document.warnings.size() == 1 && document.warnings[0] == kDocumentCutWarning));
  FUZZ_CHECK(!document.pageCount);
  return 0;
}

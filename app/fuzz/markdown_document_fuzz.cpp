// Markdown documents through the Markdown library and the HTML block reader: bounding the shapes
// the library handles slowly changes nothing a second time, the reader never fails, and every
// block is clean (paragraphs normalised, headings on one line at levels 1 to 6, pictures
// postable).
#include <cstdint>
#include <string_view>
#include <variant>

#include "documents/document_images.h"
#include "documents/plain_readers.h"
#include "documents/text_normalization.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvara;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string bounded = boundMarkdownShapes(text);
  FUZZ_CHECK(boundMarkdownShapes(bounded) == bounded);
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  // Every reference answers the document's own bytes, so pictures of any kind reach the checks.
  const ImageLoader loader = [&](const std::string&) -> std::optional<QByteArray> { return bytes; };
  const IngestedDocument document = readMarkdown(bytes, loader);
  for (const auto& block : document.blocks) {
    if (const auto* heading = std::get_if<DocumentHeading>(&block)) {
      FUZZ_CHECK(heading->level >= 1 && heading->level <= 6);
      FUZZ_CHECK(!heading->text.empty() && singleLine(heading->text) == heading->text);
    } else if (const auto* paragraph = std::get_if<DocumentParagraph>(&block)) {
      FUZZ_CHECK(!paragraph->text.empty() &&
                 normalizeParagraph(paragraph->text) == paragraph->text);
    } else {
      const auto& image = std::get<DocumentImage>(block);
      FUZZ_CHECK(sniffImageType(image.bytes) == image.mimeType);
      FUZZ_CHECK(withinPixelBudget(image.bytes));
    }
  }
  FUZZ_CHECK(document.warnings.size() <= 4);
  return 0;
}

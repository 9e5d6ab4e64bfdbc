// Word files as users pick them: the reader either reads them or refuses them with a sentence
// for the user; it never fails otherwise, and what it reads keeps the document model's promises.
#include <cstdint>
#include <string_view>

#include "documents/docx_reader.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  tolvara::IngestedDocument document;
  try {
    document = tolvara::readDocx(file);
  } catch (const tolvara::DocumentReadException& e) {
    FUZZ_CHECK(!e.message().empty() && e.message().back() == '.');
    return 0;
  }
  FUZZ_CHECK(!document.pageCount);
  for (const auto& block : document.blocks) {
    if (const auto* heading = std::get_if<tolvara::DocumentHeading>(&block)) {
      FUZZ_CHECK(!heading->text.empty() && heading->text.find('\n') == std::string::npos);
      FUZZ_CHECK(heading->level >= 0 && heading->level <= 9);
    } else if (const auto* paragraph = std::get_if<tolvara::DocumentParagraph>(&block)) {
      FUZZ_CHECK(!paragraph->text.empty());
    } else if (const auto* image = std::get_if<tolvara::DocumentImage>(&block)) {
      FUZZ_CHECK(image->mimeType == "image/png" || image->mimeType == "image/jpeg" ||
                 image->mimeType == "image/gif" || image->mimeType == "image/webp");
      FUZZ_CHECK(!image->alt || !image->alt->empty());
      FUZZ_CHECK(image->name && !image->name->empty());
    }
  }
  FUZZ_CHECK(document.warnings.size() <= 3);
  return 0;
}

// HTML as web pages, EPUB chapters and converted Markdown bring it: the block reader never fails,
// every block it gives is already clean (paragraphs normalised, headings on one line at levels
// 1 to 6, pictures postable), and a second read only adds to the first.
#include <cstdint>
#include <string_view>
#include <variant>

#include "documents/document_images.h"
#include "documents/html_reader.h"
#include "documents/text_normalization.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvara;
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  // Every reference answers the page's own bytes, so pictures of any kind reach the checks.
  const ImageLoader loader = [&](const std::string&) -> std::optional<QByteArray> {
    return QByteArray(html.data(), static_cast<qsizetype>(html.size()));
  };
  HtmlBlockReader reader;
  reader.read(html, loader);
  const auto first = reader.blocks();
  for (const auto& block : first) {
    if (const auto* heading = std::get_if<DocumentHeading>(&block)) {
      FUZZ_CHECK(heading->level >= 1 && heading->level <= 6);
      FUZZ_CHECK(!heading->text.empty() && singleLine(heading->text) == heading->text);
    } else if (const auto* paragraph = std::get_if<DocumentParagraph>(&block)) {
      FUZZ_CHECK(!paragraph->text.empty() &&
                 normalizeParagraph(paragraph->text) == paragraph->text);
    } else {
      const auto& image = std::get<DocumentImage>(block);
      FUZZ_CHECK(sniffImageType(image.bytes) == image.mimeType);
      FUZZ_CHECK(!image.alt || (!image.alt->empty() && singleLine(*image.alt) == *image.alt));
    }
  }
  FUZZ_CHECK(reader.warnings().size() <= 3);
  reader.read(html);
  FUZZ_CHECK(reader.blocks().size() >= first.size());
  return 0;
}

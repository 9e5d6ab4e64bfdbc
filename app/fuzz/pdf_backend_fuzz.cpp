// PDF files through poppler, as the reader's module reads them, and on through the layout: any
// bytes open or are refused with one of the reader's sentences; a page's characters come in
// whole groups with finite boxes, within the page cap; its figures are postable pictures; and
// the layout of the pages read gives clean blocks.
#include <cmath>
#include <cstdint>
#include <memory>
#include <variant>

#include "documents/document_images.h"
#include "documents/pdf_layout.h"
#include "documents/pdf_reader.h"
#include "documents/text_normalization.h"
#include "fuzz_check.h"

extern "C" tolvara::PdfBackend* tolvaraNewPdfBackend(int interfaceVersion);

// Fontconfig keeps its configuration for the life of the process, as poppler's font lookup
// loads it once.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvara;
  const std::unique_ptr<PdfBackend> backend(tolvaraNewPdfBackend(kPdfBackendInterface));
  FUZZ_CHECK(backend != nullptr);
  const PdfOpenResult opened =
      backend->open(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  if (opened.error) {
    FUZZ_CHECK(*opened.error == pdfPasswordMessage || *opened.error == pdfDamagedMessage);
    return 0;
  }
  FUZZ_CHECK(opened.pageCount >= 0);
  PdfLayoutBuilder layout;
  // A few pages are enough to reach every path; the time of each is budgeted by the backend.
  const int pages = std::min(opened.pageCount, 3);
  for (int i = 0; i < pages; ++i) {
    const PdfPageContent page = backend->readPage(i, nullptr);
    FUZZ_CHECK(page.index == i);
    FUZZ_CHECK(page.characters.size() % pdfCharStride == 0);
    FUZZ_CHECK(page.characters.size() <= 20'000u * pdfCharStride);
    for (std::size_t c = 0; c < page.characters.size(); c += pdfCharStride) {
      FUZZ_CHECK(std::isfinite(page.characters[c + pdfCharLeft]) &&
                 std::isfinite(page.characters[c + pdfCharBottom]));
      FUZZ_CHECK(page.characters[c + pdfCharLeft] <= page.characters[c + pdfCharRight]);
      FUZZ_CHECK(page.characters[c + pdfCharTop] <= page.characters[c + pdfCharBottom]);
    }
    for (const PdfFigure& figure : page.figures) {
      FUZZ_CHECK(sniffImageType(figure.bytes) == figure.mimeType);
      FUZZ_CHECK(withinPixelBudget(figure.bytes));
    }
    layout.addPage(page);
  }
  backend->close();
  const IngestedDocument document = layout.finish();
  FUZZ_CHECK(document.pageCount == pages);
  for (const auto& block : document.blocks) {
    if (const auto* paragraph = std::get_if<DocumentParagraph>(&block)) {
      FUZZ_CHECK(!paragraph->text.empty());
    } else if (const auto* heading = std::get_if<DocumentHeading>(&block)) {
      FUZZ_CHECK(!heading->text.empty() && heading->level >= 1 && heading->level <= 6);
    }
  }
  return 0;
}

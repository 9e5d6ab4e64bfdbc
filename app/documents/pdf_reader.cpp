#include "documents/pdf_reader.h"

#include "documents/document_budget.h"
#include "documents/pdf_reader_process.h"
#include "platform/app_log.h"
#include "util/cancellation_signal.h"

namespace tolvara {

std::unique_ptr<PdfBackend> makePopplerPdfBackend(const CancellationSignal* cancel) {
  return std::make_unique<PdfReaderProcess>(cancel);
}

IngestedDocument readPdf(const QByteArray& bytes, const PdfProgress& progress,
                         const CancellationSignal* cancel) {
  const std::unique_ptr<PdfBackend> backend = makePopplerPdfBackend(cancel);
  return readPdf(bytes, *backend, progress, cancel);
}

IngestedDocument readPdf(const QByteArray& bytes, PdfBackend& backend, const PdfProgress& progress,
                         const CancellationSignal* cancel) {
  if (cancel) cancel->throwIfCancelled();
  const DocumentDeadline deadline(cancel);
  const PdfOpenResult opened = backend.open(bytes);
  if (opened.error) throw DocumentReadException(*opened.error);
  const int total = std::min(opened.pageCount, pdfMaxPages);
  // Each page is laid out into lines as it comes; what the whole document may hold is counted
  // as it grows, and reading stops at the page that reaches it.
  PdfLayoutBuilder layout(appLogger("pdf"), cancel);
  int read = 0;
  bool cut = false;
  std::size_t characters = 0;
  std::size_t figures = 0;
  std::int64_t figureBytes = 0;
  try {
    for (; read < total; ++read) {
      if (progress) progress(read, total);
      if (cancel) cancel->throwIfCancelled();
      if (deadline.passed() || characters >= pdfMaxDocumentCharacters ||
          figures >= kDocumentMaxPictures || figureBytes >= kDocumentMaxPictureBytes) {
        cut = true;
        break;
      }
      PdfPageContent page = backend.readPage(read, cancel);
      characters += page.characters.size() / pdfCharStride;
      for (const PdfFigure& figure : page.figures) {
        ++figures;
        figureBytes += figure.bytes.size();
      }
      layout.addPage(page);
      if (page.figuresCut) {
        ++read;
        cut = true;
        break;
      }
    }
    if (cancel) cancel->throwIfCancelled();
    if (progress) progress(total, total);
  } catch (...) {
    backend.close();
    throw;
  }
  backend.close();
  IngestedDocument document = layout.finish();
  if (opened.pageCount > read) {
    document.pageCount = opened.pageCount;
    document.warnings.push_back("This PDF has " + std::to_string(opened.pageCount) +
                                " pages; only the first " + std::to_string(read) + " were read.");
  }
  if (cut) warnCut(document.warnings);
  keepWithinBudget(document);
  // A Cancel that came during the layout's last step is not answered with a document.
  if (cancel) cancel->throwIfCancelled();
  return document;
}

}  // namespace tolvara

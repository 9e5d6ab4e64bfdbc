// Reading a PDF file into a document: each page's characters, pictures and drawings are
// extracted on the one PDF worker thread, then laid out into headings, paragraphs and pictures.
#pragma once

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "documents/document_model.h"
#include "documents/pdf_layout.h"

namespace tolvara {

class CancellationSignal;

// The words the reader shows when a file cannot be opened.
inline constexpr const char* pdfPasswordMessage =
    "This PDF is protected by a password. Open it in a PDF reader, save a copy without the "
    "password, and try again.";
inline constexpr const char* pdfDamagedMessage = "This PDF is damaged or is not a PDF file.";

// Pages read from one document; a longer one is read up to here and the user is told. Reading
// is about 3 ms a page, so this keeps an import under ten seconds.
inline constexpr int pdfMaxPages = 2000;
// Characters read from one document (thousands of posts' worth); reading stops at the page that
// reaches it, and so it does at the document's picture budget and its time budget.
inline constexpr std::size_t pdfMaxDocumentCharacters = 4'000'000;

// What opening a document answered: an error sentence for the user, or its page count.
struct PdfOpenResult {
  std::optional<std::string> error;
  int pageCount = 0;
};

// The PDF library behind readPdf: one document at a time, open, pages in any order, close.
class PdfBackend {
 public:
  virtual ~PdfBackend() = default;
  [[nodiscard]] virtual PdfOpenResult open(const QByteArray& bytes) = 0;
  // A page that cannot be loaded answers an empty 612 x 792 page. `cancel`, when given, stops a
  // page that is still being read: the in-process backend answers what was read of it, the
  // reader's process is ended and throws OperationCancelledException.
  [[nodiscard]] virtual PdfPageContent readPage(int index, const CancellationSignal* cancel) = 0;
  virtual void close() = 0;
};

// Poppler in a reader process of its own (documents/pdf_reader_process.h), started for each
// document: a file that crashes it or runs it out of its limits ends only that read. A page has
// a time budget, after which what was read of it is kept. When the reader cannot be started, the
// backend answers every open with the user's sentence saying so. `cancel`, when given, is looked
// at while the backend waits for the reader, also while a document opens.
[[nodiscard]] std::unique_ptr<PdfBackend> makePopplerPdfBackend(
    const CancellationSignal* cancel = nullptr);

// The interface the program was built with; a reader built with another is refused.
inline constexpr int kPdfBackendInterface = 2;

// Called between pages with (pages done, pages in total), on the calling thread.
using PdfProgress = std::function<void(int done, int total)>;

// Blocks the calling thread (never the UI thread). Throws DocumentReadException with the
// user's sentence for a locked or damaged file, and OperationCancelledException once `cancel`
// fires, while pages are read or laid out.
[[nodiscard]] IngestedDocument readPdf(const QByteArray& bytes, const PdfProgress& progress = {},
                                       const CancellationSignal* cancel = nullptr);
[[nodiscard]] IngestedDocument readPdf(const QByteArray& bytes, PdfBackend& backend,
                                       const PdfProgress& progress = {},
                                       const CancellationSignal* cancel = nullptr);

}  // namespace tolvara

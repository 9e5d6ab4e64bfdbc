#include "documents/pdf_reader.h"

#include "platform/app_log.h"
#include "platform/engine_plugin.h"
#include "util/cancellation_signal.h"

namespace tolvara {
namespace {

// Stands in for the PDF reader when its module cannot be opened: every document is refused with
// the reason, so the import shows it like any unreadable file.
class UnavailablePdfBackend final : public PdfBackend {
 public:
  explicit UnavailablePdfBackend(std::string reason) : reason_(std::move(reason)) {}
  PdfOpenResult open(const QByteArray&) override { return {reason_, 0}; }
  PdfPageContent readPage(int index, const CancellationSignal*) override {
    PdfPageContent empty;
    empty.index = index;
    return empty;
  }
  void close() override {}

 private:
  std::string reason_;
};

}  // namespace

std::unique_ptr<PdfBackend> makePopplerPdfBackend() {
  std::string why;
  std::unique_ptr<PdfBackend> backend(makeFromEnginePlugin<PdfBackend>(
      "pdf_reader", kPdfBackendEntry, "TOLVARA's PDF reader", kPdfBackendInterface, &why));
  if (!backend) return std::make_unique<UnavailablePdfBackend>(why);
  return backend;
}

IngestedDocument readPdf(const QByteArray& bytes, const PdfProgress& progress,
                         const CancellationSignal* cancel) {
  const std::unique_ptr<PdfBackend> backend = makePopplerPdfBackend();
  return readPdf(bytes, *backend, progress, cancel);
}

IngestedDocument readPdf(const QByteArray& bytes, PdfBackend& backend, const PdfProgress& progress,
                         const CancellationSignal* cancel) {
  if (cancel) cancel->throwIfCancelled();
  const PdfOpenResult opened = backend.open(bytes);
  if (opened.error) throw DocumentReadException(*opened.error);
  std::vector<PdfPageContent> pages;
  const int total = std::min(opened.pageCount, pdfMaxPages);
  try {
    pages.reserve(static_cast<std::size_t>(std::max(total, 0)));
    for (int i = 0; i < total; ++i) {
      if (progress) progress(i, total);
      if (cancel) cancel->throwIfCancelled();
      pages.push_back(backend.readPage(i, cancel));
    }
    if (cancel) cancel->throwIfCancelled();
    if (progress) progress(total, total);
  } catch (...) {
    backend.close();
    throw;
  }
  backend.close();
  IngestedDocument document = layoutPdfPages(pages, appLogger("pdf"));
  if (opened.pageCount > total) {
    document.pageCount = opened.pageCount;
    document.warnings.push_back("This PDF has " + std::to_string(opened.pageCount) +
                                " pages; only the first " + std::to_string(total) + " were read.");
  }
  return document;
}

}  // namespace tolvara

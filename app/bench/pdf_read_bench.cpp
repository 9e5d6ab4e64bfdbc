// A 100-page PDF (text in one and two columns, a heading on every page, a picture on every tenth
// page) read into a document: the whole readPdf, against extracting the pages alone (the
// baseline in the same process, so the ratio shows what layout adds). Prints the median of 5
// runs against the target of 1 s on one core. Also prints what the PDF reader's own process
// costs each import: the time from its start to its first answer, the whole read of a one-page
// PDF (start, read and end of the process), and the process's peak resident memory.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_result.h"
#include "bench_timing.h"
#include "documents/pdf_bytes.h"
#include "documents/pdf_reader.h"
#include "documents/pdf_reader_process.h"
#include "platform/engine_plugin.h"

namespace {

using tolvara::testing_support::pdfOf;
using tolvara::testing_support::pdfStream;

QByteArray hundredPagePdf() {
  const int pages = 100;
  std::vector<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                     {},
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"};
  QByteArray pixels;
  for (int i = 0; i < 64 * 64; ++i) pixels += QByteArray::fromRawData("\xC0\x30\x30", 3);
  objects.push_back(
      pdfStream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace "
                "/DeviceRGB /BitsPerComponent 8",
                pixels));  // object 5
  QByteArray kids;
  for (int p = 0; p < pages; ++p) {
    QByteArray content =
        "BT /F2 16 Tf 72 700 Td (Chapter " + QByteArray::number(p + 1) + ") Tj ET\n";
    const bool twoColumns = p % 2 == 1;
    for (int line = 0; line < 50; ++line) {
      const int column = twoColumns ? line / 25 : 0;
      const int row = twoColumns ? line % 25 : line;
      content += "BT /F1 10 Tf " + QByteArray::number(72 + column * 250) + " " +
                 QByteArray::number(670 - row * 12) +
                 " Td (The river runs west past the mill and on to the sea, line " +
                 QByteArray::number(line) + ") Tj ET\n";
    }
    if (p % 10 == 0) content += "q 200 0 0 150 300 300 cm /Im1 Do Q\n";
    const int contentNumber = static_cast<int>(objects.size()) + 1;
    objects.push_back(pdfStream("", content));
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                      QByteArray::number(contentNumber) +
                      " 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R >> /XObject << /Im1 5 0 "
                      "R >> >> >>");
    kids += QByteArray::number(contentNumber + 1) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
  return pdfOf(objects);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The benchmark runs from its own folder, not the executable's.
  tolvara::setEnginePluginFolder(TOLVARA_ENGINES_IN_BUILD);
  const QByteArray pdf = hundredPagePdf();
  std::size_t blocks = 0;
  const double whole =
      tolvara::bench::medianMs(5, [&] { blocks = tolvara::readPdf(pdf).blocks.size(); });
  const double extraction = tolvara::bench::medianMs(5, [&] {
    const auto backend = tolvara::makePopplerPdfBackend();
    const int pages = backend->open(pdf).pageCount;
    for (int p = 0; p < pages; ++p) (void)backend->readPage(p, nullptr);
    backend->close();
  });
  std::printf(
      "pdf read: 100 pages (%zu blocks) in %.1f ms; extraction alone %.1f ms, so layout adds "
      "%.0f %%\n",
      blocks, whole, extraction, 100.0 * (whole - extraction) / extraction);
  const QByteArray onePage =
      pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
  std::vector<double> starts;
  const double onePageMs = tolvara::bench::medianMs(9, [&] {
    (void)tolvara::readPdf(onePage);
    starts.push_back(tolvara::lastPdfReaderCost().startMs);
  });
  std::sort(starts.begin(), starts.end());
  const double oneStart = starts[starts.size() / 2];
  const double onePeak = tolvara::lastPdfReaderCost().peakMb;
  (void)tolvara::readPdf(pdf);
  std::printf(
      "pdf reader process per import: started and answering in %.1f ms (median), a one-page PDF "
      "read in %.1f ms in all; peak resident %.1f MB for one page, %.1f MB for the 100 pages\n",
      oneStart, onePageMs, onePeak, tolvara::lastPdfReaderCost().peakMb);
  tolvara::bench::Results results("app_pdf_read_bench");
  results.atMost("100-page PDF read into a document, median", blocks > 0 ? whole : -1, 1000, "ms",
                 0);
  return results.exitStatus();
}

// A 100-page PDF (text in one and two columns, a heading on every page, a picture on every tenth
// page) read into a document: the whole readPdf, against extracting the pages alone (the
// baseline in the same process, so the ratio shows what layout adds). Prints the median of 5
// runs against the target of 1 s on one core.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "documents/pdf_reader.h"

namespace {

using BenchClock = std::chrono::steady_clock;

QByteArray stream(const QByteArray& dictionary, const QByteArray& content) {
  return "<< " + dictionary + " /Length " + QByteArray::number(content.size()) + " >>\nstream\n" +
         content + "\nendstream";
}

QByteArray hundredPagePdf() {
  const int pages = 100;
  std::vector<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                     {},
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"};
  QByteArray pixels;
  for (int i = 0; i < 64 * 64; ++i) pixels += QByteArray::fromRawData("\xC0\x30\x30", 3);
  objects.push_back(
      stream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace "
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
    objects.push_back(stream("", content));
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                      QByteArray::number(contentNumber) +
                      " 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R >> /XObject << /Im1 5 0 "
                      "R >> >> >>");
    kids += QByteArray::number(contentNumber + 1) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
  QByteArray out = "%PDF-1.7\n";
  std::vector<qsizetype> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out +=
        QByteArray::number(static_cast<qulonglong>(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(static_cast<qulonglong>(objects.size() + 1)) +
         "\n0000000000 65535 f \n";
  for (qsizetype offset : offsets) {
    out +=
        QByteArray::number(static_cast<qlonglong>(offset)).rightJustified(10, '0') + " 00000 n \n";
  }
  out += "trailer\n<< /Root 1 0 R /Size " +
         QByteArray::number(static_cast<qulonglong>(objects.size() + 1)) + " >>\nstartxref\n" +
         QByteArray::number(static_cast<qlonglong>(xref)) + "\n%%EOF\n";
  return out;
}

template <typename F>
double medianMs(F&& run) {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    const auto start = BenchClock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(BenchClock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QByteArray pdf = hundredPagePdf();
  std::size_t blocks = 0;
  const double whole = medianMs([&] { blocks = tolvara::readPdf(pdf).blocks.size(); });
  const double extraction = medianMs([&] {
    const auto backend = tolvara::makePopplerPdfBackend();
    const int pages = backend->open(pdf).pageCount;
    for (int p = 0; p < pages; ++p) (void)backend->readPage(p, nullptr);
    backend->close();
  });
  std::printf(
      "pdf read: 100 pages (%zu blocks) in %.1f ms (target 1000 ms); extraction alone "
      "%.1f ms, so layout adds %.0f %%\n",
      blocks, whole, extraction, 100.0 * (whole - extraction) / extraction);
  return 0;
}

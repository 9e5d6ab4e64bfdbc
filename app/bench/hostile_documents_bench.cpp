// Documents made to cost far more than their size, imported through the import entry on its
// worker as the composer does: the peak resident memory while each is read (the process's peak
// is reset before each), the time it takes, and how soon a Cancel ends a long PDF. Targets: every
// one under 300 MB and stopped within 2 s of Cancel.
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "documents/document_ingest.h"
#include "documents/docx_test_package.h"
#include "documents/pdf_bytes.h"
#include "platform/engine_plugin.h"
#include "util/cancellation_signal.h"

namespace {

using tolvara::testing_support::pdfOf;
using tolvara::testing_support::pdfStream;

std::string repeat(std::string_view piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Peak resident memory of the process in MB, which `resetPeak` starts again from the current.
double peakMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

double currentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

QByteArray noisePicture(int side) {
  QImage image(side, side, QImage::Format_RGB32);
  std::uint32_t state = 7;
  for (int y = 0; y < side; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < side; ++x) {
      state = state * 1664525u + 1013904223u;
      row[x] = 0xFF000000u | (state >> 8);
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// `pages` pages that all draw one content stream, with the given resources.
QByteArray sharedStreamPdf(int pages, const QByteArray& content, const QByteArray& resources,
                           std::vector<QByteArray> extra = {}) {
  std::vector<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                     {},
                                     pdfStream("", content),
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (QByteArray& object : extra) objects.push_back(std::move(object));
  const int first = static_cast<int>(objects.size()) + 1;
  QByteArray kids;
  for (int i = 0; i < pages; ++i) {
    kids += QByteArray::number(first + i) + " 0 R ";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R /Resources << " +
        resources + " >> >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
  return pdfOf(objects);
}

QByteArray densePdf(int pages) {
  QByteArray content;
  for (int line = 0; line < 260; ++line) {
    content += "BT /F1 3 Tf 20 " + QByteArray::number(780 - line * 3) +
               " Td (the quick brown fox jumps over the lazy dog and runs on to the river bank "
               "ok) Tj ET\n";
  }
  return sharedStreamPdf(pages, content, "/Font << /F1 4 0 R >>");
}

QByteArray figuresPdf(int pages) {
  QByteArray pixels;
  std::uint32_t state = 3;
  for (int i = 0; i < 512 * 512 * 3; ++i) {
    state = state * 1664525u + 1013904223u;
    pixels += static_cast<char>(state >> 24);
  }
  QByteArray content;
  for (int i = 0; i < 32; ++i) {
    content += "q 70 0 0 70 " + QByteArray::number(20 + (i % 8) * 72) + " " +
               QByteArray::number(100 + (i / 8) * 150) + " cm /Im1 Do Q\n";
  }
  return sharedStreamPdf(
      pages, content, "/XObject << /Im1 5 0 R >>",
      {pdfStream("/Type /XObject /Subtype /Image /Width 512 /Height 512 /ColorSpace /DeviceRGB "
                 "/BitsPerComponent 8",
                 pixels)});
}

// A Word document of `megabytes` of plain paragraphs, the shape that once took minutes and
// gigabytes.
QByteArray longWordDocument(int megabytes) {
  const std::string paragraph =
      "<w:p><w:r><w:t>The harbour wall was built of stone from the hill behind the town, and "
      "every winter the sea took some of it back.</w:t></w:r></w:p>";
  const int count = megabytes * 1024 * 1024 / static_cast<int>(paragraph.size());
  return QByteArray::fromStdString(tolvara::testing_support::wordPackage(repeat(paragraph, count)));
}

QByteArray staircasePdf() {
  QByteArray content;
  for (int i = 0; i < 20000; ++i) {
    content += "BT /F1 1 Tf " + QByteArray::number(1 + i * 0.03, 'f', 2) + " " +
               QByteArray::number(790 - i * 0.039, 'f', 3) + " Td (a) Tj ET\n";
  }
  return sharedStreamPdf(1, content, "/Font << /F1 4 0 R >>");
}

double measure(const char* what, const QByteArray& bytes, const std::string& name) {
  resetPeak();
  const double before = currentMb();
  const auto start = std::chrono::steady_clock::now();
  std::string outcome;
  try {
    const auto document = tolvara::ingestDocument(bytes, name, std::nullopt).result();
    outcome = std::to_string(document.blocks.size()) + " blocks" +
              (document.warnings.empty() ? "" : ", warned: " + document.warnings.back());
  } catch (const std::exception& e) {
    outcome = std::string("refused: ") + e.what();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-44s %7.1f KB  peak %6.0f MB (%+.0f)  %6.2f s  %s\n", what,
              static_cast<double>(bytes.size()) / 1024, peakMb(), peakMb() - before, seconds,
              outcome.c_str());
  std::fflush(stdout);
  return seconds;
}

void measureCancel(const char* what, const QByteArray& bytes, const std::string& name,
                   std::chrono::milliseconds after) {
  auto cancel = std::make_shared<tolvara::CancellationSignal>();
  auto future = tolvara::ingestDocument(bytes, name, std::nullopt, {}, nullptr, cancel);
  std::this_thread::sleep_for(after);
  const auto cancelled = std::chrono::steady_clock::now();
  cancel->cancel();
  try {
    future.waitForFinished();  // rethrows the cancellation
  } catch (const std::exception&) {
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cancelled)
          .count();
  std::printf("%-44s stopped %.0f ms after Cancel (target 2000 ms)\n", what, ms);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tolvara::setEnginePluginFolder(TOLVARA_ENGINES_IN_BUILD);
  const std::string picture =
      "<img src=\"data:image/png;base64," + noisePicture(640).toBase64().toStdString() + "\">";
  std::printf("hostile documents (target: every peak under 300 MB)\n");
  measure("web page: 400,000 nested spans", QByteArray::fromStdString(repeat("<span>", 400000)),
          "spans.html");
  measure("web page: 250,000 nested divs", QByteArray::fromStdString(repeat("<div>", 250000)),
          "divs.html");
  measure("web page: a picture in 5,000 nested tables",
          QByteArray::fromStdString(repeat("<table><tr><td>", 5000) + picture), "tables.html");
  measure("Markdown: 100,000 nested list lines",
          QByteArray::fromStdString(repeat("- ", 100000) + "x\n" + repeat("y\n", 100000)),
          "lists.md");
  measure("Markdown: 100 KB of picture links",
          QByteArray::fromStdString(repeat("![a](b.png)", 9300)), "links.md");
  measure("Markdown: a table of 3,000 columns",
          QByteArray::fromStdString(repeat("a|", 3000) + "\n" + repeat("-|", 3000) + "\n" +
                                    repeat("x\n", 2000)),
          "table.md");
  measure("plain text: 10 MB", QByteArray::fromStdString(repeat("word word word word\n\n", 500000)),
          "ten.txt");
  measure("plain text: 10 MB on one line", QByteArray::fromStdString(repeat("word ", 2000000)),
          "line.txt");
  const QByteArray word = longWordDocument(60);
  measure("Word: 60 MB of text", word, "long.docx");
  measureCancel("Word: 60 MB of text, Cancel after 0.5 s", word, "long.docx",
                std::chrono::milliseconds(500));
  const QByteArray dense = densePdf(2000);
  const double denseSeconds = measure("PDF: 2,000 dense pages", dense, "dense.pdf");
  measure("PDF: 40 pages of 32 figures", figuresPdf(40), "figures.pdf");
  measure("PDF: a staircase of 20,000 one-letter blocks", staircasePdf(), "stairs.pdf");
  measureCancel("PDF: 2,000 dense pages, Cancel after 1 s", dense, "dense.pdf",
                std::chrono::seconds(1));
  // Near the end, when the pages read are being laid out.
  measureCancel("PDF: 2,000 dense pages, Cancel at 95 %", dense, "dense.pdf",
                std::chrono::milliseconds(static_cast<int>(denseSeconds * 950)));
  return 0;
}

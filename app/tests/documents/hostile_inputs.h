// Documents made to cost far more than their size, shared by the hostile-document tests and the
// benchmark that measures them: each is made on demand, as some are tens of megabytes.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/docx_test_package.h"
#include "documents/pdf_bytes.h"

namespace tolvara::testing_support {

inline std::string repeat(std::string_view piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A PNG of noise, which does not compress.
inline QByteArray noisePicture(int side) {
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

// `pages` pages that all draw one content stream, with the given resources; object 4 is
// Helvetica as /F1 when the resources name it.
inline QByteArray sharedStreamPdf(int pages, const QByteArray& content, const QByteArray& resources,
                                  std::vector<QByteArray> extra = {},
                                  const QByteArray& mediaBox = "0 0 612 792") {
  std::vector<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                     {},
                                     pdfStream("", content),
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (QByteArray& object : extra) objects.push_back(std::move(object));
  const int first = static_cast<int>(objects.size()) + 1;
  QByteArray kids;
  for (int i = 0; i < pages; ++i) {
    kids += QByteArray::number(first + i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox +
                      "] /Contents 3 0 R /Resources << " + resources + " >> >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
  return pdfOf(objects);
}

// Pages of 260 lines of small print each.
inline QByteArray densePdf(int pages) {
  QByteArray content;
  for (int line = 0; line < 260; ++line) {
    content += "BT /F1 3 Tf 20 " + QByteArray::number(780 - line * 3) +
               " Td (the quick brown fox jumps over the lazy dog and runs on to the river bank "
               "ok) Tj ET\n";
  }
  return sharedStreamPdf(pages, content, "/Font << /F1 4 0 R >>");
}

// Pages of 32 large pictures of noise each.
inline QByteArray figuresPdf(int pages) {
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

// Pages of 32 pictures of noise, each drawn 2,000 pixels wide when it is made a picture of the
// document: one picture object, drawn a little smaller on each page, so that no page repeats
// another's pictures (repeated ones are left out as decoration).
inline QByteArray noiseFiguresPdf(int pages) {
  QByteArray pixels;
  std::uint32_t state = 5;
  pixels.reserve(1024 * 1024 * 3);
  for (int i = 0; i < 1024 * 1024 * 3; ++i) {
    state = state * 1664525u + 1013904223u;
    pixels += static_cast<char>(state >> 24);
  }
  std::vector<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                     {},
                                     pdfStream("/Type /XObject /Subtype /Image /Width 1024 /Height "
                                               "1024 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                               pixels)};
  QByteArray kids;
  for (int page = 0; page < pages; ++page) {
    const QByteArray side = QByteArray::number(990 - 3 * page);
    QByteArray content;
    for (int i = 0; i < 32; ++i) {
      content += "q " + side + " 0 0 " + side + " " + QByteArray::number((i % 8) * 1000 + 5) + " " +
                 QByteArray::number((i / 8) * 1000 + 5) + " cm /Im1 Do Q\n";
    }
    objects.push_back(pdfStream("", content));
    const int contents = static_cast<int>(objects.size());
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 8000 4000] /Contents " +
                      QByteArray::number(contents) +
                      " 0 R /Resources << /XObject << /Im1 3 0 R >> >> >>");
    kids += QByteArray::number(contents + 1) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
  return pdfOf(objects);
}

// `pages` pages, each a staircase of `steps` one-letter lines, every one a little lower and
// further right than the last, so that each is a block of its own.
inline QByteArray staircasePdf(int pages, int steps) {
  QByteArray content;
  for (int i = 0; i < steps; ++i) {
    content += "BT /F1 1 Tf " + QByteArray::number(1 + i * 0.6, 'f', 2) + " " +
               QByteArray::number(1.5 * steps - i * 1.5, 'f', 2) + " Td (a) Tj ET\n";
  }
  return sharedStreamPdf(pages, content, "/Font << /F1 4 0 R >>", {},
                         "0 0 " + QByteArray::number(2 + steps * 0.6, 'f', 0) + " " +
                             QByteArray::number(2 + steps * 1.5, 'f', 0));
}

// One page of text whose structure tree is `depth` elements deep, each the only child of the one
// above: poppler builds the tree recursively when the document is opened.
inline QByteArray deepStructureTreePdf(int depth) {
  std::vector<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R /MarkInfo << /Marked true >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font "
      "<< /F1 6 0 R >> >> >>",
      "<< /Type /StructTreeRoot /K 7 0 R >>",
      pdfStream("", "BT /F1 12 Tf 72 700 Td (A deep structure) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  objects.reserve(objects.size() + static_cast<std::size_t>(depth));
  for (int level = 0; level < depth; ++level) {
    const auto number = static_cast<int>(objects.size()) + 1;
    objects.push_back(level + 1 < depth ? "<</S/Div/K " + QByteArray::number(number + 1) + " 0 R>>"
                                        : QByteArray("<</S/P>>"));
  }
  return pdfOf(objects);
}

// One page of text under a page tree `depth` nodes deep, each the only child of the one above:
// poppler checks each level against every level above it when it finds the page.
inline QByteArray deepPageTreePdf(int depth) {
  std::vector<QByteArray> objects = {"<< /Type /Catalog /Pages 4 0 R >>",
                                     pdfStream("", "BT /F1 12 Tf 72 700 Td (A deep page) Tj ET"),
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  objects.reserve(objects.size() + static_cast<std::size_t>(depth) + 1);
  for (int level = 0; level < depth; ++level) {
    const auto number = static_cast<int>(objects.size()) + 1;
    objects.push_back("<</Type/Pages/Count 1/Kids[" + QByteArray::number(number + 1) + " 0 R]>>");
  }
  objects.push_back(
      "<< /Type /Page /MediaBox [0 0 612 792] /Contents 2 0 R /Resources << /Font << /F1 3 0 R >> "
      ">> >>");
  return pdfOf(objects);
}

// A Word document of `megabytes` of plain paragraphs.
inline QByteArray longWordDocument(int megabytes) {
  const std::string paragraph =
      "<w:p><w:r><w:t>The harbour wall was built of stone from the hill behind the town, and "
      "every winter the sea took some of it back.</w:t></w:r></w:p>";
  const int count = megabytes * 1024 * 1024 / static_cast<int>(paragraph.size());
  return QByteArray::fromStdString(wordPackage(repeat(paragraph, count)));
}

// A Word document of one paragraph of `megabytes` of words.
inline QByteArray oneParagraphWordDocument(int megabytes) {
  return QByteArray::fromStdString(wordPackage(
      "<w:p><w:r><w:t>" + repeat("words ", megabytes * 1024 * 1024 / 6) + "</w:t></w:r></w:p>"));
}

inline QByteArray epubWithChapter(const std::string& chapter) {
  return QByteArray::fromStdString(zipPackage(
      {{"META-INF/container.xml",
        "<container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles></container>"},
       {"content.opf",
        "<package><manifest><item id=\"c\" href=\"c.xhtml\" "
        "media-type=\"application/xhtml+xml\"/></manifest><spine><itemref idref=\"c\"/></spine>"
        "</package>"},
       {"c.xhtml", chapter}}));
}

struct HostileInput {
  const char* what;
  std::string fileName;
  std::function<QByteArray()> make;
};

// Every hostile input the benchmark measures, which must each stay within the memory budget.
inline std::vector<HostileInput> hostileInputs() {
  const auto text = [](std::string value) {
    return [value = std::move(value)] { return QByteArray::fromStdString(value); };
  };
  const std::string picture =
      "<img src=\"data:image/png;base64," + noisePicture(640).toBase64().toStdString() + "\">";
  return {
      {"web page: 400,000 nested spans", "spans.html", text(repeat("<span>", 400000))},
      {"web page: 250,000 nested divs", "divs.html", text(repeat("<div>", 250000))},
      {"web page: a picture in 5,000 nested tables", "tables.html",
       text(repeat("<table><tr><td>", 5000) + picture)},
      {"web page: 20 MB of paragraphs", "long.html",
       text(repeat("<p>words words words words words</p>\n", 20 * 1024 * 1024 / 39))},
      {"Markdown: 100,000 nested list lines", "lists.md",
       text(repeat("- ", 100000) + "x\n" + repeat("y\n", 100000))},
      {"Markdown: 100 KB of picture links", "links.md", text(repeat("![a](b.png)", 9300))},
      {"Markdown: a table of 3,000 columns", "table.md",
       text(repeat("a|", 3000) + "\n" + repeat("-|", 3000) + "\n" + repeat("x\n", 2000))},
      {"plain text: 10 MB", "ten.txt", text(repeat("word word word word\n\n", 500000))},
      {"plain text: 10 MB on one line", "line.txt", text(repeat("word ", 2000000))},
      // Millions of one-letter lines and paragraphs within the size of a text file.
      {"plain text: 10 million one-letter lines", "lines.txt", text(repeat("a\n", 10'000'000))},
      {"plain text: 6.9 million one-letter paragraphs", "paragraphs.txt",
       text(repeat("a\n\n", 6'900'000))},
      {"Markdown: 6.9 million one-letter paragraphs", "paragraphs.md",
       text(repeat("a\n\n", 6'900'000))},
      {"web page: 5 million one-letter paragraphs", "paragraphs.html",
       text(repeat("<p>a", 5'000'000))},
      {"EPUB: a chapter of 20 MB", "long.epub",
       [] {
         return epubWithChapter(
             "<html><body>" +
             repeat("<p>words words words words words</p>\n", 20 * 1024 * 1024 / 39) +
             "</body></html>");
       }},
      {"Word: 60 MB of text", "long.docx", [] { return longWordDocument(60); }},
      {"Word: one paragraph of 60 MB", "paragraph.docx",
       [] { return oneParagraphWordDocument(60); }},
      {"Word: twelve pictures of 64 MB of zeros", "bombs.docx",
       [] { return QByteArray::fromStdString(pictureBombWordPackage(12, (64 << 20) - 1024)); }},
      {"PDF: 2,000 dense pages", "dense.pdf", [] { return densePdf(2000); }},
      {"PDF: 40 pages of 32 figures", "figures.pdf", [] { return figuresPdf(40); }},
      {"PDF: 20 pages of 32 pictures of noise", "noise.pdf", [] { return noiseFiguresPdf(20); }},
      {"PDF: a staircase of 20 pages of 5,000 blocks", "stairs.pdf",
       [] { return staircasePdf(20, 5000); }},
      {"PDF: a staircase of 20 pages of 20,000 blocks", "stairs20k.pdf",
       [] { return staircasePdf(20, 20000); }},
      {"PDF: a staircase of 200 pages of 2,000 blocks", "stairs200.pdf",
       [] { return staircasePdf(200, 2000); }},
      {"PDF: a structure tree 600,000 levels deep", "tree.pdf",
       [] { return deepStructureTreePdf(600'000); }},
      {"PDF: a page tree 300,000 levels deep", "pages.pdf",
       [] { return deepPageTreePdf(300'000); }},
  };
}

}  // namespace tolvara::testing_support

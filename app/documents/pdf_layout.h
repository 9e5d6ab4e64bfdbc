// The second stage of PDF reading: the characters and figures extracted from each page turned
// into headings, paragraphs and pictures in reading order. A pure function of plain data.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/document_model.h"
#include "util/logger.h"

namespace tolvara {

// A box in display space: points, origin at the top-left of the displayed page, y downwards.
struct PdfBox {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  bool operator==(const PdfBox&) const = default;
};

// One rendered picture or drawing of a page.
struct PdfFigure {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  QByteArray bytes;
  std::string mimeType;  // "image/jpeg" when it holds a raster picture, else "image/png"
  // Equal for equal-looking renders: finds decorations repeated on many pages.
  std::uint32_t fingerprint = 0;
  std::optional<std::string> alt;  // from the document's structure tree

  bool operator==(const PdfFigure&) const = default;
};

// Numbers per character in PdfPageContent::characters, and their positions.
inline constexpr int pdfCharStride = 8;
enum PdfCharField : int {
  pdfCharCode = 0,
  pdfCharLeft = 1,
  pdfCharTop = 2,
  pdfCharRight = 3,
  pdfCharBottom = 4,
  pdfCharSize = 5,
  pdfCharWeight = 6,
  pdfCharFlags = 7,
};
// Flag bits of a character.
inline constexpr int pdfCharSpaceBefore = 1;
inline constexpr int pdfCharNoUnicodeMap = 2;

// The raw material of one page. Characters travel as one flat list, 8 numbers each, in the
// order of the page's text, so a page with many characters costs one allocation.
struct PdfPageContent {
  int index = 0;
  double width = 612;
  double height = 792;
  std::vector<double> characters;
  std::vector<PdfFigure> figures;  // by top, then left
  double largestImageShare = 0;    // largest picture object's area over the page area
  bool figuresCut = false;         // its pictures filled what one page may hand on

  bool operator==(const PdfPageContent&) const = default;
};

class CancellationSignal;

// Headings, paragraphs and pictures of the pages in reading order, with warnings for the user;
// pageCount is the number of pages given. Diagnostics about left-out lines go to `log` (debug).
// `cancel` is checked throughout (OperationCancelledException).
[[nodiscard]] IngestedDocument layoutPdfPages(const std::vector<PdfPageContent>& pages,
                                              const Logger& log = Logger("pdf"),
                                              const CancellationSignal* cancel = nullptr);

// The same, page by page as pages are read: each page is made into lines as it comes and its
// characters are not kept, so a long document never holds them all.
class PdfLayoutBuilder {
 public:
  explicit PdfLayoutBuilder(const Logger& log = Logger("pdf"),
                            const CancellationSignal* cancel = nullptr);
  ~PdfLayoutBuilder();
  PdfLayoutBuilder(const PdfLayoutBuilder&) = delete;
  PdfLayoutBuilder& operator=(const PdfLayoutBuilder&) = delete;

  void addPage(const PdfPageContent& page);
  [[nodiscard]] IngestedDocument finish();

 private:
  struct State;
  Logger log_;
  std::unique_ptr<State> state_;
};

}  // namespace tolvara

// The layout of PDF pages over arbitrary characters and figures: whatever the boxes, sizes and
// flags (empty, inverted, huge, not numbers), the layout ends, keeps the page count, puts out
// only non-empty text, and places every figure it keeps at most once.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "documents/pdf_layout.h"
#include "fuzz_check.h"

namespace {

// Reads small numbers from the input; interesting values (not a number, infinities, huge)
// come from a few reserved bytes so the fuzzer finds them quickly.
class Numbers {
 public:
  Numbers(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  std::uint8_t byte() { return done() ? 0 : data_[pos_++]; }
  double number(double scale) {
    const std::uint8_t b = byte();
    switch (b) {
      case 255:
        return std::numeric_limits<double>::quiet_NaN();
      case 254:
        return std::numeric_limits<double>::infinity();
      case 253:
        return -1e308;
      case 252:
        return 1e308;
      default:
        return (static_cast<double>(b) + static_cast<double>(byte()) / 256.0) * scale;
    }
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Numbers in(data, size);
  const int pageCount = in.byte() % 5;
  std::vector<tolvara::PdfPageContent> pages;
  std::size_t figureCount = 0;
  for (int p = 0; p < pageCount; ++p) {
    tolvara::PdfPageContent page;
    page.index = p;
    page.width = 100 + in.number(4);
    page.height = 100 + in.number(4);
    page.largestImageShare = in.number(0.01);
    const int characters = in.byte();
    static const char letters[] = "aB .,-1Figure2:Page ivx\xC3";
    for (int c = 0; c < characters && !in.done(); ++c) {
      const std::uint8_t which = in.byte();
      const double left = in.number(2);
      const double top = in.number(3);
      page.characters.insert(
          page.characters.end(),
          {which < sizeof letters - 1 ? static_cast<double>(letters[which]) : in.number(300), left,
           top, left + in.number(0.1), top + in.number(0.1), in.number(0.1), in.number(4),
           static_cast<double>(in.byte() % 4)});
    }
    const int figures = in.byte() % 4;
    for (int f = 0; f < figures && !in.done(); ++f) {
      tolvara::PdfFigure figure;
      figure.left = in.number(2);
      figure.top = in.number(3);
      figure.right = figure.left + in.number(2);
      figure.bottom = figure.top + in.number(2);
      figure.fingerprint = in.byte() % 3;
      figure.bytes = "x";
      figure.mimeType = "image/png";
      if (in.byte() % 2) figure.alt = "Figure 1";
      page.figures.push_back(figure);
      ++figureCount;
    }
    pages.push_back(std::move(page));
  }
  const tolvara::IngestedDocument document = tolvara::layoutPdfPages(pages);
  FUZZ_CHECK(document.pageCount == pageCount);
  std::size_t images = 0;
  for (const tolvara::DocumentBlock& block : document.blocks) {
    if (const auto* heading = std::get_if<tolvara::DocumentHeading>(&block)) {
      FUZZ_CHECK(!heading->text.empty() && heading->level >= 1 && heading->level <= 6);
      FUZZ_CHECK(heading->text.find('\n') == std::string::npos);
    } else if (const auto* paragraph = std::get_if<tolvara::DocumentParagraph>(&block)) {
      FUZZ_CHECK(!paragraph->text.empty());
    } else {
      const auto& image = std::get<tolvara::DocumentImage>(block);
      FUZZ_CHECK(!image.alt || !image.alt->empty());
      ++images;
    }
  }
  FUZZ_CHECK(images <= figureCount);
  return 0;
}

// Which regions of a PDF page become pictures: its picture objects, and clusters of drawing
// objects big enough to be a chart; plus the fingerprint that finds repeated decorations.
// Plain geometry, apart from the PDF library, so the rules are tested on their own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "documents/pdf_layout.h"

namespace tolvara {

struct PdfPictureObject {
  PdfBox box;
  int markedContentId = -1;  // -1 when the object carries none
};

struct PdfFigureCandidate {
  PdfBox box;
  std::optional<std::string> alt;
  bool raster = false;  // holds a picture (rendered as JPEG) rather than only drawings (PNG)

  bool operator==(const PdfFigureCandidate&) const = default;
};

// The regions to render, before rendering: pictures and drawing clusters clamped to the page,
// overlapping ones merged, those over many characters (framed text, tables) left out.
// `characters` is the page's flat character list.
[[nodiscard]] std::vector<PdfFigureCandidate> pdfFigureCandidates(
    const std::vector<PdfPictureObject>& pictures, const std::vector<PdfBox>& drawings,
    double pageWidth, double pageHeight, const std::vector<double>& characters,
    const std::map<int, std::string>& altByMarkedContentId);

// Largest picture object's area over the page area; 0 without pictures.
[[nodiscard]] double pdfLargestImageShare(const std::vector<PdfPictureObject>& pictures,
                                          double pageWidth, double pageHeight);

// What one page's pictures may hold, encoded: the reader stops making them there, and the
// document is cut at that page. Both the reader and the window hold a page's pictures while it
// is sent, so one page of large pictures of noise cannot take hundreds of megabytes.
inline constexpr std::int64_t pdfMaxFigureBytesPerPage = 16 * 1024 * 1024;

// The render size of a candidate: at most 2000 pixels on the longer side, between half a pixel
// and two pixels a point. Nothing when a side would be empty.
struct PdfRenderSize {
  double scale = 1;
  int width = 0;
  int height = 0;
};
[[nodiscard]] std::optional<PdfRenderSize> pdfRenderSize(const PdfBox& box);

// FNV-1a over the render's size and about 4096 sampled pixels (RGB, 3 bytes a pixel, rows of
// `rowBytes`), each colour reduced to 5 bits so tiny rendering differences do not count.
[[nodiscard]] std::uint32_t pdfFigureFingerprint(const unsigned char* rgb, int width, int height,
                                                 int rowBytes);

}  // namespace tolvara

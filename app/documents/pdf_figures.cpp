#include "documents/pdf_figures.h"

#include <algorithm>
#include <cmath>

#include "documents/document_images.h"

namespace tolvara {
namespace {

// A render is refused above this many pixels a side or in all (the pixel budget of every
// document picture): only a page many metres long gets there.
constexpr double maxRenderSide = 8000;
constexpr double maxRenderPixels = static_cast<double>(kPostableImagePixelBudget);

double area(const PdfBox& box) {
  return std::max(0.0, box.right - box.left) * std::max(0.0, box.bottom - box.top);
}

PdfBox clampToPage(const PdfBox& box, double width, double height) {
  return {std::clamp(box.left, 0.0, width), std::clamp(box.top, 0.0, height),
          std::clamp(box.right, 0.0, width), std::clamp(box.bottom, 0.0, height)};
}

PdfBox united(const PdfBox& a, const PdfBox& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

bool touchWithin(const PdfBox& a, const PdfBox& b, double slack) {
  return a.left - slack <= b.right && b.left - slack <= a.right && a.top - slack <= b.bottom &&
         b.top - slack <= a.bottom;
}

}  // namespace

std::vector<PdfFigureCandidate> pdfFigureCandidates(
    const std::vector<PdfPictureObject>& pictures, const std::vector<PdfBox>& drawings,
    double pageWidth, double pageHeight, const std::vector<double>& characters,
    const std::map<int, std::string>& altByMarkedContentId) {
  const double pageArea = pageWidth * pageHeight;
  std::vector<PdfFigureCandidate> candidates;
  for (const PdfPictureObject& picture : pictures) {
    const PdfBox box = clampToPage(picture.box, pageWidth, pageHeight);
    if (box.right - box.left < 20 || box.bottom - box.top < 20) continue;
    const double a = area(box);
    if (a < 0.004 * pageArea || a > 0.9 * pageArea) continue;
    std::optional<std::string> alt;
    if (picture.markedContentId >= 0) {
      if (const auto it = altByMarkedContentId.find(picture.markedContentId);
          it != altByMarkedContentId.end()) {
        alt = it->second;
      }
    }
    candidates.push_back({box, std::move(alt), true});
  }

  struct Cluster {
    PdfBox box;
    int count;
  };
  std::vector<Cluster> clusters;
  for (const PdfBox& drawing : drawings) {
    Cluster cluster{clampToPage(drawing, pageWidth, pageHeight), 1};
    if (area(cluster.box) > 0.9 * pageArea) continue;
    for (std::size_t i = clusters.size(); i-- > 0;) {
      if (touchWithin(clusters[i].box, cluster.box, 4)) {
        cluster.box = united(cluster.box, clusters[i].box);
        cluster.count += clusters[i].count;
        clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    clusters.push_back(cluster);
  }
  for (const Cluster& cluster : clusters) {
    if (cluster.count >= 3 && cluster.box.right - cluster.box.left >= 60 &&
        cluster.box.bottom - cluster.box.top >= 40) {
      candidates.push_back({cluster.box, std::nullopt, false});
    }
  }

  std::vector<PdfFigureCandidate> merged;
  for (PdfFigureCandidate candidate : candidates) {
    for (std::size_t i = merged.size(); i-- > 0;) {
      if (touchWithin(merged[i].box, candidate.box, 0)) {
        candidate.box = united(candidate.box, merged[i].box);
        candidate.raster = candidate.raster || merged[i].raster;
        if (!candidate.alt) candidate.alt = merged[i].alt;
        merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    merged.push_back(std::move(candidate));
  }

  std::vector<PdfFigureCandidate> figures;
  for (PdfFigureCandidate& candidate : merged) {
    int inside = 0;
    for (std::size_t i = 0; i + pdfCharStride <= characters.size(); i += pdfCharStride) {
      const double cx = (characters[i + pdfCharLeft] + characters[i + pdfCharRight]) / 2;
      const double cy = (characters[i + pdfCharTop] + characters[i + pdfCharBottom]) / 2;
      if (cx > candidate.box.left && cx < candidate.box.right && cy > candidate.box.top &&
          cy < candidate.box.bottom) {
        ++inside;
      }
    }
    if (inside <= 150) figures.push_back(std::move(candidate));
  }
  std::stable_sort(figures.begin(), figures.end(), [](const auto& a, const auto& b) {
    if (a.box.top != b.box.top) return a.box.top < b.box.top;
    return a.box.left < b.box.left;
  });
  return figures;
}

double pdfLargestImageShare(const std::vector<PdfPictureObject>& pictures, double pageWidth,
                            double pageHeight) {
  const double pageArea = pageWidth * pageHeight;
  if (!(pageArea > 0)) return 0;
  double largest = 0;
  for (const PdfPictureObject& picture : pictures) largest = std::max(largest, area(picture.box));
  return largest / pageArea;
}

std::optional<PdfRenderSize> pdfRenderSize(const PdfBox& box) {
  const double w = box.right - box.left;
  const double h = box.bottom - box.top;
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  const double scale = std::clamp(2000 / std::max(w, h), 0.5, 2.0);
  const double width = std::ceil(w * scale);
  const double height = std::ceil(h * scale);
  if (!(width > 0) || !(height > 0) || width > maxRenderSide || height > maxRenderSide ||
      width * height > maxRenderPixels) {
    return std::nullopt;
  }
  return PdfRenderSize{scale, static_cast<int>(width), static_cast<int>(height)};
}

std::uint32_t pdfFigureFingerprint(const unsigned char* rgb, int width, int height, int rowBytes) {
  constexpr std::uint32_t prime = 16777619u;
  std::uint32_t hash = 2166136261u;
  const auto mix = [&](std::uint32_t byte) { hash = (hash ^ byte) * prime; };
  mix(static_cast<std::uint32_t>(width / 4) & 255u);
  mix(static_cast<std::uint32_t>(height / 4) & 255u);
  const long long pixels = static_cast<long long>(width) * height;
  const long long step = std::max<long long>(1, pixels / 4096);
  for (long long p = 0; p < pixels; p += step) {
    const unsigned char* pixel = rgb + (p / width) * rowBytes + (p % width) * 3;
    mix(pixel[0] >> 3);
    mix(pixel[1] >> 3);
    mix(pixel[2] >> 3);
  }
  return hash;
}

}  // namespace tolvara

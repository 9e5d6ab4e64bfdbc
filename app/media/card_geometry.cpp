#include "media/card_geometry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>

#include "media/card_templates.h"

namespace tolvara {
namespace {

struct Area {
  double left, top, right, bottom;
};

// The artwork some templates draw themselves, by shape: covers relative to the frame's centre
// and top in units of its shorter side, waveforms in fractions of the frame.
struct TemplateArtwork {
  std::map<CardShape, Area> cover;
  std::map<CardShape, Area> waveform;
};

const std::map<std::string, TemplateArtwork>& templateArtwork() {
  static const std::map<std::string, TemplateArtwork> table{
      {"vinyl",
       {{{CardShape::square, {-0.292, -0.012, 0.292, 0.572}},
         {CardShape::portrait, {-0.292, -0.012, 0.292, 0.572}},
         {CardShape::story, {-0.292, -0.012, 0.292, 0.572}}},
        {}}},
      {"gradientWave",
       {{},
        {{CardShape::square, {-0.012, 0.848, 1.012, 1.012}},
         {CardShape::portrait, {-0.012, 0.848, 1.012, 1.012}},
         {CardShape::story, {-0.012, 0.848, 1.012, 1.012}}}}},
      {"polaroid",
       {{{CardShape::square, {-0.39, -0.01, 0.39, 0.77}},
         {CardShape::portrait, {-0.39, -0.004, 0.39, 0.782}},
         {CardShape::story, {-0.39, -0.003, 0.39, 0.789}}},
        {}}},
  };
  return table;
}

}  // namespace

double cardUnit(QSizeF size) {
  return std::min(size.width(), size.height()) / 1080;
}

QRectF cardFrameOf(QSizeF size, const CardSafeInsets& safe, double margin) {
  const double u = cardUnit(size);
  const double m = margin * u;
  const double left = m + safe.left * u;
  const double top = m + safe.top * u;
  const double right = size.width() - m - safe.right * u;
  const double bottom = size.height() - m - safe.bottom * u;
  if (right - left <= 0 || bottom - top <= 0) return QRectF(0, 0, size.width(), size.height());
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRectF placeInFrame(const QRectF& frame, QSizeF size, CardAnchor anchor, double offsetX,
                    double offsetY) {
  const int column = cardAnchorColumn(anchor);
  const int row = cardAnchorRow(anchor);
  const double left =
      frame.left() + (frame.width() - size.width()) * column / 2 + offsetX * frame.width();
  const double top =
      frame.top() + (frame.height() - size.height()) * row / 2 + offsetY * frame.height();
  return QRectF(QPointF(left, top), size);
}

QRectF cardCoverRect(const CardCoverLayer& cover, const QRectF& frame) {
  const double side = std::min(frame.width(), frame.height()) * cover.size;
  return placeInFrame(frame, QSizeF(side, side), cover.anchor, cover.offsetX, cover.offsetY);
}

QRectF cardWaveformRect(const CardWaveformLayer& layer, const QRectF& frame) {
  return placeInFrame(frame, QSizeF(frame.width() * layer.width, frame.height() * layer.height),
                      layer.anchor, layer.offsetX, layer.offsetY);
}

std::vector<QRectF> cardLayerPictureAreas(const CardDesign& design, const QRectF& frame, bool cover,
                                          bool waveform) {
  std::vector<QRectF> areas;
  if (cover) {
    const QRectF r = cardCoverRect(design.cover, frame);
    const double theta = design.cover.rotation * std::numbers::pi / 180;
    const double side = r.width() * (std::abs(std::cos(theta)) + std::abs(std::sin(theta)));
    areas.emplace_back(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
  }
  if (waveform) areas.push_back(cardWaveformRect(design.waveform, frame));
  return areas;
}

std::vector<QRectF> cardPictureAreas(const CardDesign& design, QSizeF size,
                                     const CardSafeInsets& safe, bool cover, bool waveform) {
  const QRectF frame = cardFrameOf(size, safe, design.margin);
  std::vector<QRectF> areas = cardLayerPictureAreas(design, frame, cover, waveform);
  if (!design.templateId) return areas;
  const auto artwork = templateArtwork().find(*design.templateId);
  const CardTemplate* builtIn = cardTemplateById(design.templateId);
  if (artwork == templateArtwork().end() || builtIn == nullptr) return areas;
  // The artwork counts only while the design still draws the template's layers unchanged.
  const CardDesign original = builtIn->design(design.kind);
  if (original.margin != design.margin ||
      original.cover.toJson().dump() != design.cover.toJson().dump() ||
      original.waveform.toJson().dump() != design.waveform.toJson().dump()) {
    return areas;
  }
  const CardShape shape = cardShapeOf(size.width(), size.height());
  const double s = std::min(frame.width(), frame.height());
  if (cover) {
    const auto area = artwork->second.cover.find(shape);
    if (area != artwork->second.cover.end()) {
      const Area& a = area->second;
      const double cx = frame.center().x();
      areas.front() |= QRectF(QPointF(cx + a.left * s, frame.top() + a.top * s),
                              QPointF(cx + a.right * s, frame.top() + a.bottom * s));
    }
  }
  if (waveform) {
    const auto area = artwork->second.waveform.find(shape);
    if (area != artwork->second.waveform.end()) {
      const Area& a = area->second;
      areas.back() |= QRectF(
          QPointF(frame.left() + a.left * frame.width(), frame.top() + a.top * frame.height()),
          QPointF(frame.left() + a.right * frame.width(), frame.top() + a.bottom * frame.height()));
    }
  }
  return areas;
}

}  // namespace tolvara

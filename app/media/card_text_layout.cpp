#include "media/card_text_layout.h"

#include <QImage>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "brand/tolvara_mark.h"
#include "media/aligned_text.h"
#include "media/emoji_support.h"
#include "media/font_references.h"
#include "media/text_card_font.h"
#include "media/text_card_painter.h"
#include "media/waveform_levels.h"
#include "text/emphasis.h"

// Qt's own Gaussian-like blur, as its blur effect uses it.
QT_BEGIN_NAMESPACE
extern void qt_blurImage(QImage& blurImage, qreal radius, bool quality, int transposed);
QT_END_NAMESPACE

namespace tolvara {
namespace {

QColor colourOf(std::uint32_t argb) {
  return QColor::fromRgba(static_cast<QRgb>(argb));
}

}  // namespace

PictureTextStyle cardBlockStyle(const CardTextBlock& block, double size,
                                const std::optional<std::string>& platform) {
  // The card font's families and fallbacks; its own weight and spacing are not used.
  const PictureTextStyle cardFont =
      textCardFontStyle(textCardFontOn(block.font, platform.value_or("")), colourOf(block.color),
                        size, block.lineHeight);
  PictureTextStyle style;
  style.families =
      customFontFamilies(block.customFont, cardFont.families).value_or(cardFont.families);
  style.size = size;
  style.weight = (std::clamp(block.weight / 100 - 1, 0, 8) + 1) * 100;
  style.italic = block.italic;
  style.letterSpacing = block.letterSpacing * size;
  style.lineHeight = block.lineHeight;
  style.color = colourOf(block.color);
  return style;
}

// Named rather than file-local: the painter's placement holds its blocks through this base, and a
// class of the header may not hold a member of a file-local type. Nothing outside this file uses
// it.
namespace card_layout_blocks {

class LaidBlock {
 public:
  LaidBlock(int index, const CardTextBlock& block) : index_(index), block_(block) {}
  virtual ~LaidBlock() = default;
  [[nodiscard]] int index() const { return index_; }
  [[nodiscard]] const CardTextBlock& block() const { return block_; }
  [[nodiscard]] virtual double width() const = 0;
  // Also the stack height.
  [[nodiscard]] virtual double height() const = 0;
  virtual void paint(QPainter& canvas, QPointF offset) const = 0;
  [[nodiscard]] virtual QRectF inkAt(QPointF offset) const = 0;
  [[nodiscard]] virtual double fontSize() const = 0;
  [[nodiscard]] virtual int lines() const { return 1; }
  [[nodiscard]] virtual bool exceeded() const { return false; }
  [[nodiscard]] virtual Qt::LayoutDirection direction() const { return Qt::LeftToRight; }

 private:
  int index_;
  const CardTextBlock& block_;
};

}  // namespace card_layout_blocks

namespace {

using card_layout_blocks::LaidBlock;

struct TextShadow {
  QColor colour;
  double offsetY = 0;  // pixels
  double blur = 0;     // pixels
};

class LaidText final : public LaidBlock {
 public:
  LaidText(int index, const CardTextBlock& block, std::unique_ptr<AlignedText> text,
           std::unique_ptr<AlignedText> outline, std::unique_ptr<AlignedText> shadowText,
           std::optional<TextShadow> shadow, double width, double size,
           Qt::LayoutDirection direction)
      : LaidBlock(index, block),
        text_(std::move(text)),
        outline_(std::move(outline)),
        shadowText_(std::move(shadowText)),
        shadow_(std::move(shadow)),
        width_(width),
        size_(size),
        direction_(direction) {}
  [[nodiscard]] double width() const override { return width_; }
  [[nodiscard]] double height() const override { return text_->height(); }
  [[nodiscard]] double fontSize() const override { return size_; }
  [[nodiscard]] int lines() const override { return static_cast<int>(text_->lineMetrics().size()); }
  [[nodiscard]] bool exceeded() const override { return text_->didExceedMaxLines(); }
  [[nodiscard]] Qt::LayoutDirection direction() const override { return direction_; }
  [[nodiscard]] QRectF inkAt(QPointF offset) const override {
    return text_->lineBounds().translated(offset);
  }
  void paint(QPainter& canvas, QPointF offset) const override {
    if (shadowText_ && shadow_) paintShadow(canvas, offset);
    if (outline_) outline_->paint(canvas, offset);
    text_->paint(canvas, offset);
  }

 private:
  // The text drawn in the shadow colour off screen, blurred, and laid under the letters.
  void paintShadow(QPainter& canvas, QPointF offset) const {
    const QRectF bounds = shadowText_->lineBounds();
    const double pad = std::ceil(shadow_->blur * 2) + 2;
    QImage layer(static_cast<int>(std::ceil(bounds.width() + 2 * pad)),
                 static_cast<int>(std::ceil(bounds.height() + 2 * pad)),
                 QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);
    {
      QPainter p(&layer);
      p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
      shadowText_->paint(p, QPointF(pad - bounds.left(), pad - bounds.top()));
    }
    if (shadow_->blur > 0) qt_blurImage(layer, shadow_->blur, true, 0);
    canvas.drawImage(offset + bounds.topLeft() + QPointF(-pad, shadow_->offsetY - pad), layer);
  }

  std::unique_ptr<AlignedText> text_;
  std::unique_ptr<AlignedText> outline_;
  std::unique_ptr<AlignedText> shadowText_;
  std::optional<TextShadow> shadow_;
  double width_;
  double size_;
  Qt::LayoutDirection direction_;
};

// The product mark 1.7 text heights square, a gap of 0.6, then one line of text.
class LaidSignature final : public LaidBlock {
 public:
  LaidSignature(int index, const CardTextBlock& block, const QString& words,
                const PictureTextStyle& style)
      : LaidBlock(index, block), size_(style.size) {
    layout_ = singleLineLayout(emojiSpan(words, style), Qt::LeftToRight);
    if (layout_->lineCount() > 0) {
      textHeight_ = layout_->lineAt(0).height();
      textWidth_ = layout_->lineAt(0).naturalTextWidth();
    }
  }
  [[nodiscard]] double width() const override { return 2.3 * textHeight_ + textWidth_; }
  [[nodiscard]] double height() const override { return 1.7 * textHeight_; }
  [[nodiscard]] double fontSize() const override { return size_; }
  [[nodiscard]] QRectF inkAt(QPointF offset) const override {
    return QRectF(offset, QSizeF(width(), height()));
  }
  void paint(QPainter& canvas, QPointF offset) const override {
    const double h = textHeight_;
    paintTolvaraMark(canvas, QRectF(offset, QSizeF(1.7 * h, 1.7 * h)));
    layout_->draw(&canvas, offset + QPointF(2.3 * h, 0.35 * h));
  }

 private:
  std::unique_ptr<QTextLayout> layout_;
  double textHeight_ = 0;
  double textWidth_ = 0;
  double size_;
};

bool inRtlRange(char32_t c) {
  return (c >= 0x0591 && c <= 0x07FF) || (c >= 0xFB1D && c <= 0xFDFD) ||
         (c >= 0xFE70 && c <= 0xFEFC);
}

struct Band {
  double top;
  double bottom;
  [[nodiscard]] double height() const { return bottom - top; }
};

// The free horizontal band of the frame for a block spanning [left, right]: for the middle row
// the tallest one; for the top (bottom) row the highest (lowest) at least minHeight tall.
std::optional<Band> freeBand(const QRectF& frame, const std::vector<QRectF>& obstacles, double left,
                             double right, double minHeight, double row, double margin) {
  const double half = margin / 2;
  std::vector<Band> spans;
  for (const QRectF& r : obstacles) {
    if (right > r.left() - half && r.right() + half > left && r.bottom() > frame.top() &&
        frame.bottom() > r.top()) {
      spans.push_back(
          {std::max(frame.top(), r.top() - margin), std::min(frame.bottom(), r.bottom() + margin)});
    }
  }
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Band& a, const Band& b) { return a.top < b.top; });
  std::vector<Band> free;
  double cursor = frame.top();
  for (const Band& span : spans) {
    if (span.top > cursor) free.push_back({cursor, span.top});
    cursor = std::max(cursor, span.bottom);
  }
  if (frame.bottom() > cursor) free.push_back({cursor, frame.bottom()});
  if (free.empty()) return std::nullopt;
  const Band* tallest = &free.front();
  for (const Band& band : free)
    if (band.height() > tallest->height()) tallest = &band;
  std::vector<const Band*> fitting;
  for (const Band& band : free)
    if (band.height() >= minHeight) fitting.push_back(&band);
  if (row == 0.5 || fitting.empty()) return *tallest;
  return row == 0 ? *fitting.front() : *fitting.back();
}

}  // namespace

Qt::LayoutDirection cardWordsDirection(const QString& words) {
  int rtl = 0;
  int counted = 0;
  for (const QString& word :
       words.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    if (word.startsWith(QStringLiteral("http://"))) continue;
    bool isRtl = false;
    bool isLtr = false;
    for (const char32_t c : word.toUcs4()) {
      if (inRtlRange(c)) {
        isRtl = !isLtr;
        break;
      }
      if (!isLtr && QChar::isLetter(c)) isLtr = true;
    }
    // A word whose first strong letter is right to left counts so; any other word with a left
    // to right letter counts the other way.
    if (isRtl) {
      ++rtl;
      ++counted;
    } else if (isLtr) {
      ++counted;
    }
  }
  return counted > 0 && rtl > 0.4 * counted ? Qt::RightToLeft : Qt::LeftToRight;
}

bool designedCardDrawsEmphasis(const CardDesign& design, const QString& text) {
  if (!hasEmphasis(text.toStdString())) return false;
  return std::any_of(design.blocks.begin(), design.blocks.end(), [](const CardTextBlock& b) {
    return b.role == CardBlockRole::postText && b.visible;
  });
}

QString CardDesignPainter::wordsOf(const CardTextBlock& block) const {
  QString words;
  if (block.role == CardBlockRole::custom) {
    words = QString::fromStdString(block.text);
  } else if (block.role == CardBlockRole::signature) {
    const auto entry = input_.texts.find(CardBlockRole::signature);
    words = entry != input_.texts.end() ? entry->second : QStringLiteral("TOLVARA");
  } else if (const auto entry = input_.texts.find(block.role); entry != input_.texts.end()) {
    words = entry->second;
  }
  words = words.trimmed();
  return block.uppercase ? words.toUpper() : words;
}

struct CardDesignPainter::Placement {
  struct Placed {
    std::unique_ptr<LaidBlock> laid;
    QPointF at;
  };
  std::vector<Placed> placed;
  bool wordsDropped = false;
  bool handleDropped = false;
  double unit = 1;
};

namespace {

struct Layouter {
  const CardDesignPainter& painter;
  const CardDesignPainterInput& in;
  double unit;

  // Lays out one block in `area`; the limit is `maxHeight` or the block's share of the area.
  std::unique_ptr<LaidBlock> layout(int index, const QRectF& area,
                                    std::optional<double> maxHeight = std::nullopt,
                                    std::optional<double> floor = std::nullopt) const {
    const CardTextBlock& block = in.design.blocks[static_cast<std::size_t>(index)];
    const QString words = painter.wordsOf(block);
    const double width = area.width() * block.width;
    const double limit = maxHeight.value_or(area.height() * block.maxHeight);
    const Qt::LayoutDirection direction = cardWordsDirection(words);

    if (block.role == CardBlockRole::signature) {
      PictureTextStyle style = cardBlockStyle(block, block.size * unit, in.platform);
      if (!block.customFont) style.families.front() = QStringLiteral("Bricolage");
      style.weight = 800;
      style.lineHeight = 1.0;
      return std::make_unique<LaidSignature>(index, block, words, style);
    }

    const bool emphasis = block.role == CardBlockRole::postText && hasEmphasis(words.toStdString());
    const auto textOf = [&](std::optional<int> lines, const PictureTextStyle& style) {
      AlignedText::EmphasisStyle emphasised;
      if (emphasis) {
        emphasised = [style](const EmphasisRun& run) {
          return TextCardPainter::emphasised(style, run);
        };
      }
      auto text = std::make_unique<AlignedText>(words, block.alignment, direction, lines, style,
                                                emphasised);
      text->layout(width, true);
      return text;
    };
    const auto make = [&](std::optional<int> lines, double size) {
      return textOf(lines, cardBlockStyle(block, size, in.platform));
    };

    std::optional<int> lines;
    if (block.maxLines > 0) lines = block.maxLines;
    double size = block.size * unit;
    auto text = make(lines, size);
    if (block.autoFit) {
      const double f = floor ? std::min(*floor, block.size) : block.size / 3;
      const double floorSize = std::max(12 * unit, f * unit);
      while (text->height() > limit && size > floorSize) {
        size = std::max(floorSize, size - 3 * unit);
        text = make(lines, size);
      }
    }
    if (text->height() > limit) {
      int n = std::max(1, static_cast<int>(std::floor(limit / (size * block.lineHeight))));
      if (block.maxLines > 0) n = std::min(n, block.maxLines);
      lines = n;
      text = make(lines, size);
    }
    const PictureTextStyle style = cardBlockStyle(block, size, in.platform);
    std::unique_ptr<AlignedText> outline;
    if (block.outlineWidth > 0) {
      PictureTextStyle stroke = style;
      stroke.color = colourOf(block.outlineColor);
      stroke.outlineWidth = 2 * block.outlineWidth * unit;
      outline = textOf(lines, stroke);
    }
    std::unique_ptr<AlignedText> shadowText;
    std::optional<TextShadow> shadow;
    if (block.shadowBlur > 0 || block.shadowOffsetY != 0) {
      PictureTextStyle shade = style;
      shade.color = colourOf(block.shadowColor);
      shadowText = textOf(lines, shade);
      shadow = TextShadow{colourOf(block.shadowColor), block.shadowOffsetY * unit,
                          block.shadowBlur * unit};
    }
    return std::make_unique<LaidText>(index, block, std::move(text), std::move(outline),
                                      std::move(shadowText), shadow, width, size, direction);
  }
};

// A group of blocks whose letters the drawn waveform would run through moves, whole, to the
// nearest side of the waveform where it fits in the frame (a bottom group above it, a top group
// below it); one that fits on neither side stays where it is.
template <typename Placed>
void keepClearOf(const QRectF& wave, const QRectF& frame, int row, double margin,
                 std::vector<Placed>& placed, std::size_t first) {
  QRectF ink;
  for (std::size_t i = first; i < placed.size(); ++i) {
    ink = ink.united(placed[i].laid->inkAt(placed[i].at));
  }
  if (ink.isEmpty() || !ink.intersects(wave)) return;
  const double up = wave.top() - margin - ink.bottom();
  const double down = wave.bottom() + margin - ink.top();
  const bool upFits = ink.top() + up >= frame.top() - 0.5;
  const bool downFits = ink.bottom() + down <= frame.bottom() + 0.5;
  std::optional<double> shift;
  if (upFits && downFits) {
    shift = row == 2 ? up : row == 0 ? down : (-up < down ? up : down);
  } else if (upFits) {
    shift = up;
  } else if (downFits) {
    shift = down;
  }
  if (!shift) return;
  for (std::size_t i = first; i < placed.size(); ++i) placed[i].at.ry() += *shift;
}

}  // namespace

CardDesignPainter::Placement CardDesignPainter::place(QSizeF size) const {
  const CardDesign& design = input_.design;
  Placement out;
  const double unit = cardUnit(size);
  out.unit = unit;
  const QRectF frame = cardFrameOf(size, input_.safe, design.margin);
  const Layouter layouter{*this, input_, unit};

  const auto editorPlaced = [&](const CardTextBlock& block) {
    return (block.role == CardBlockRole::postText && design.placeWords) ||
           (block.role == CardBlockRole::handle && design.placeHandle);
  };
  const auto shown = [&](const CardTextBlock& block) {
    return block.visible && !wordsOf(block).isEmpty();
  };

  // Groups by anchor, in the order their anchors first appear.
  std::vector<std::pair<CardAnchor, std::vector<int>>> groups;
  for (int i = 0; i < static_cast<int>(design.blocks.size()); ++i) {
    const CardTextBlock& block = design.blocks[static_cast<std::size_t>(i)];
    if (!shown(block) || editorPlaced(block)) continue;
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& g) { return g.first == block.anchor; });
    if (group == groups.end()) {
      groups.push_back({block.anchor, {}});
      group = std::prev(groups.end());
    }
    group->second.push_back(i);
  }

  const double margin = 24 * unit;
  const bool waveformDrawn =
      design.waveform.visible && input_.waveform && !input_.waveform->empty();
  const std::optional<QRectF> wave =
      waveformDrawn ? std::optional(cardWaveformRect(design.waveform, frame)) : std::nullopt;

  for (const auto& [anchor, indices] : groups) {
    const std::size_t first = out.placed.size();
    std::vector<std::unique_ptr<LaidBlock>> laid(indices.size());
    double used = 0;
    for (std::size_t k = 0; k < indices.size(); ++k) {
      const CardTextBlock& block = design.blocks[static_cast<std::size_t>(indices[k])];
      if (block.autoFit) continue;
      laid[k] = layouter.layout(indices[k], frame);
      used += laid[k]->height() + block.gapBefore * unit;
    }
    for (std::size_t k = 0; k < indices.size(); ++k) {
      const CardTextBlock& block = design.blocks[static_cast<std::size_t>(indices[k])];
      if (!block.autoFit) continue;
      const double limit = std::max(0.08 * frame.height(), frame.height() * block.maxHeight - used);
      laid[k] = layouter.layout(indices[k], frame, limit);
    }
    double total = 0;
    for (std::size_t k = 0; k < laid.size(); ++k) {
      total += laid[k]->height() + (k > 0 ? laid[k]->block().gapBefore * unit : 0);
    }
    const int row = cardAnchorRow(anchor);
    const int column = cardAnchorColumn(anchor);
    double y = frame.top() + (frame.height() - total) * row / 2;
    for (std::size_t k = 0; k < laid.size(); ++k) {
      const CardTextBlock& block = laid[k]->block();
      if (k > 0) y += block.gapBefore * unit;
      const double w = laid[k]->width();
      const double h = laid[k]->height();
      double x = frame.left() + (frame.width() - w) * column / 2 + block.offsetX * frame.width();
      double shifted = y + block.offsetY * frame.height();
      x = std::clamp(x, frame.left(), std::max(frame.left(), frame.right() - w));
      shifted = std::clamp(shifted, frame.top(), std::max(frame.top(), frame.bottom() - h));
      out.placed.push_back({std::move(laid[k]), QPointF(x, shifted)});
      y += h;
    }
    if (wave) keepClearOf(*wave, frame, row, margin, out.placed, first);
  }

  if (!design.placeWords && !design.placeHandle) return out;

  std::vector<QRectF> obstacles =
      cardPictureAreas(design, size, input_.safe, input_.coverShown, waveformDrawn);
  for (const auto& p : out.placed) obstacles.push_back(p.laid->inkAt(p.at));

  const auto firstEditorBlock = [&](CardBlockRole role) {
    for (int i = 0; i < static_cast<int>(design.blocks.size()); ++i) {
      const CardTextBlock& block = design.blocks[static_cast<std::size_t>(i)];
      if (block.role == role && shown(block) && editorPlaced(block)) return i;
    }
    return -1;
  };
  const auto yInBand = [](int row, const Band& band, double h) {
    return row == 0 ? band.top : row == 2 ? band.bottom - h : band.top + (band.height() - h) / 2;
  };

  if (const int index = firstEditorBlock(CardBlockRole::handle); index >= 0) {
    const CardTextBlock& block = design.blocks[static_cast<std::size_t>(index)];
    auto laid = layouter.layout(index, frame);
    const int row = cardAnchorRow(block.anchor);
    const int column = cardAnchorColumn(block.anchor);
    const double w = laid->width();
    double x = frame.left() + (frame.width() - w) * column / 2 + block.offsetX * frame.width();
    const QRectF ink = laid->inkAt(QPointF(x, frame.top()));
    const double h = laid->height();
    const auto band = freeBand(frame, obstacles, ink.left(), ink.right(), h, row / 2.0, margin);
    if (!band || h > band->height() + 0.5) {
      out.handleDropped = true;
    } else {
      x = std::clamp(x, frame.left(), std::max(frame.left(), frame.right() - w));
      const QPointF at(x, yInBand(row, *band, h));
      obstacles.push_back(laid->inkAt(at));
      out.placed.push_back({std::move(laid), at});
    }
  }

  if (const int index = firstEditorBlock(CardBlockRole::postText); index >= 0) {
    const CardTextBlock& block = design.blocks[static_cast<std::size_t>(index)];
    const int row = cardAnchorRow(block.anchor);
    const int column = cardAnchorColumn(block.anchor);
    const double w = frame.width() * block.width;
    double x = frame.left() + (frame.width() - w) * column / 2 + block.offsetX * frame.width();
    const auto band = freeBand(frame, obstacles, x, x + w, 0.2 * frame.height(), row / 2.0, margin);
    if (!band) {
      out.wordsDropped = true;
    } else {
      auto laid = layouter.layout(index, frame, band->height(), 28.0);
      const double h = laid->height();
      if (h > band->height() + 0.5) {
        out.wordsDropped = true;
      } else {
        x = std::clamp(x, frame.left(), std::max(frame.left(), frame.right() - laid->width()));
        out.placed.push_back({std::move(laid), QPointF(x, yInBand(row, *band, h))});
      }
    }
  }
  return out;
}

void CardDesignPainter::paint(QPainter& canvas, QSizeF size) const {
  const CardDesign& design = input_.design;
  const double unit = cardUnit(size);
  const QRectF frame = cardFrameOf(size, input_.safe, design.margin);
  const CardWaveformLayer& layer = design.waveform;
  if (layer.visible && input_.waveform && !input_.waveform->empty()) {
    const QRectF rect = cardWaveformRect(layer, frame);
    const std::vector<double> levels = resampleLevels(*input_.waveform, layer.bars);
    const auto n = static_cast<double>(levels.size());
    QColor colour = colourOf(layer.color);
    colour.setAlphaF(static_cast<float>(colour.alphaF() * std::clamp(layer.opacity, 0.0, 1.0)));
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    const double step = rect.width() / n;
    const double thickness = layer.thickness * unit;
    const double barWidth = std::min(thickness, 0.9 * step);
    const double minimum = std::max(barWidth, 2 * unit);
    const auto xAt = [&](std::size_t i) {
      return rect.left() + step * (static_cast<double>(i) + 0.5);
    };
    switch (layer.style) {
      case CardWaveformStyle::bars:
      case CardWaveformStyle::mirrored: {
        QPainterPath path;
        for (std::size_t i = 0; i < levels.size(); ++i) {
          const double h = std::max(minimum, levels[i] * rect.height());
          const double top = layer.style == CardWaveformStyle::bars
                                 ? rect.bottom() - h
                                 : rect.top() + rect.height() / 2 - h / 2;
          path.addRoundedRect(QRectF(xAt(i) - barWidth / 2, top, barWidth, h), barWidth / 2,
                              barWidth / 2);
        }
        canvas.fillPath(path, colour);
        break;
      }
      case CardWaveformStyle::line: {
        QPainterPath path;
        for (std::size_t i = 0; i < levels.size(); ++i) {
          const QPointF p(xAt(i), rect.bottom() - levels[i] * rect.height());
          if (i == 0) {
            path.moveTo(p);
          } else {
            path.lineTo(p);
          }
        }
        canvas.strokePath(path, QPen(colour, std::max(1.0, thickness), Qt::SolidLine, Qt::RoundCap,
                                     Qt::RoundJoin));
        break;
      }
      case CardWaveformStyle::dots: {
        const double d = std::max(2 * unit, barWidth);
        const double pitch = 1.6 * d;
        QPainterPath path;
        for (std::size_t i = 0; i < levels.size(); ++i) {
          const int count =
              std::max(1, static_cast<int>(std::lround(levels[i] * rect.height() / pitch)));
          for (int k = 0; k < count; ++k) {
            path.addEllipse(QPointF(xAt(i), rect.bottom() - d / 2 - k * pitch), d / 2, d / 2);
          }
        }
        canvas.fillPath(path, colour);
        break;
      }
    }
    canvas.restore();
  }
  Placement placement = place(size);
  canvas.save();
  canvas.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  for (auto& p : placement.placed) {
    p.laid->paint(canvas, p.at);
    p.laid.reset();
  }
  canvas.restore();
}

std::vector<CardPlacedBlock> CardDesignPainter::placedBlocks(QSizeF size) const {
  std::vector<CardPlacedBlock> out;
  for (const auto& p : place(size).placed) {
    out.push_back({p.laid->index(), QRectF(p.at, QSizeF(p.laid->width(), p.laid->height())),
                   p.laid->inkAt(p.at), p.laid->fontSize(), p.laid->lines(), p.laid->exceeded(),
                   p.laid->direction()});
  }
  return out;
}

std::optional<CardDrawnWords> CardDesignPainter::drawnWords(QSizeF size) const {
  const auto& blocks = input_.design.blocks;
  int words = -1;
  for (int i = 0; i < static_cast<int>(blocks.size()); ++i) {
    const CardTextBlock& block = blocks[static_cast<std::size_t>(i)];
    if (block.role == CardBlockRole::postText && block.visible && !wordsOf(block).isEmpty()) {
      words = i;
      break;
    }
  }
  if (words < 0) return std::nullopt;
  const Placement placement = place(size);
  CardDrawnWords out;
  out.wordsDropped = placement.wordsDropped;
  out.handleDropped = placement.handleDropped;
  for (const auto& p : placement.placed) {
    if (p.laid->index() != words) continue;
    out.clipped = p.laid->exceeded();
    out.size = p.laid->fontSize() / placement.unit;
  }
  return out;
}

}  // namespace tolvara

#include "media/text_card_painter.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "brand/tolvara_mark.h"
#include "media/font_references.h"
#include "media/text_card_font.h"
#include "text/emphasis.h"
#include "theme/color_math.h"
#include "theme/display_font.h"

namespace tolvara {

namespace {

QColor argb(std::uint32_t value) {
  return QColor::fromRgba(static_cast<QRgb>(value));
}

std::optional<double> shapeAspect(TextCardShape shape) {
  switch (shape) {
    case TextCardShape::square:
      return 1.0;
    case TextCardShape::landscape:
      return 1920.0 / 1080.0;
    case TextCardShape::wide:
      return 1910.0 / 1000.0;
    case TextCardShape::automatic:
      break;
  }
  return std::nullopt;
}

bool handleAtTop(TextCardHandlePosition position) {
  return position == TextCardHandlePosition::topLeft ||
         position == TextCardHandlePosition::topCenter ||
         position == TextCardHandlePosition::topRight;
}

// 0 for the left positions, 0.5 for the centre ones, 1 for the right ones.
double handleShare(TextCardHandlePosition position) {
  switch (position) {
    case TextCardHandlePosition::bottomCenter:
    case TextCardHandlePosition::topCenter:
      return 0.5;
    case TextCardHandlePosition::bottomRight:
    case TextCardHandlePosition::topRight:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

QColor textCardSurroundColour(const QColor& cardColour) {
  const bool light = relativeLuminance(cardColour) > 0.5;
  const QColor towards = light ? QColor(Qt::black) : QColor(Qt::white);
  const double t = light ? 0.09 : 0.14;
  const auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return QColor(mix(cardColour.red(), towards.red()), mix(cardColour.green(), towards.green()),
                mix(cardColour.blue(), towards.blue()));
}

TextCardPainter::TextCardPainter(TextCardPainterInput input) : input_(std::move(input)) {}

PictureTextStyle TextCardPainter::emphasised(const PictureTextStyle& base, const EmphasisRun& run) {
  PictureTextStyle style = base;
  if (run.bold) {
    const int weight = base.weight;
    style.weight = weight <= 500 ? 700 : weight < 700 ? 800 : 900;
  }
  if (run.italic) style.italic = true;
  return style;
}

bool TextCardPainter::sameBesidesText(const TextCardPainter& old) const {
  const auto& a = input_;
  const auto& b = old.input_;
  const bool backdropsEqual =
      a.backdrop.has_value() == b.backdrop.has_value() &&
      (!a.backdrop ||
       (a.backdrop->key == b.backdrop->key && a.backdrop->wordsColour == b.backdrop->wordsColour &&
        a.backdrop->meanLuminance == b.backdrop->meanLuminance &&
        a.backdrop->dimming == b.backdrop->dimming &&
        a.backdrop->wordsBox == b.backdrop->wordsBox &&
        a.backdrop->wordsPosition == b.backdrop->wordsPosition));
  return a.theme == b.theme && a.font == b.font && a.customFont == b.customFont &&
         a.branded == b.branded && a.byline == b.byline && a.style == b.style &&
         a.safeArea == b.safeArea && a.alignment == b.alignment && backdropsEqual;
}

bool TextCardPainter::shouldRepaint(const TextCardPainter& old) const {
  return input_.text != old.input_.text || !sameBesidesText(old);
}

bool TextCardPainter::paintsAs(const TextCardPainter& old, qsizetype oldReach) const {
  const QString& text = input_.text;
  const QString& before = old.input_.text;
  if (oldReach < 0 || text.size() < oldReach || before.size() < oldReach) return false;
  if (QStringView(text).first(oldReach) != QStringView(before).first(oldReach)) return false;
  if (!sameBesidesText(old)) return false;
  const std::string words = text.toStdString();
  const std::string wordsBefore = before.toStdString();
  return !hasEmphasis(words) && !hasEmphasis(wordsBefore) &&
         detectedDirection(text) == detectedDirection(before);
}

std::optional<TextCardFrame> TextCardPainter::cardRect(QSizeF size) const {
  const double w = size.width();
  const double h = size.height();
  const auto aspect = shapeAspect(input_.style.shape);
  const bool framed = aspect && h > 0 && std::abs(w / h - *aspect) > 0.02;
  const bool panel = input_.style.layout == TextCardLayout::panel;
  if (!framed && !panel) return std::nullopt;
  const double u = std::min(w, h) / 1080.0;
  const double inset = (panel ? input_.style.margin / 2 : 40) * u;
  const TextCardInsets& s = input_.safeArea;
  QRectF rect(QPointF(s.left * u + inset, s.top * u + inset),
              QPointF(w - s.right * u - inset, h - s.bottom * u - inset));
  if (framed && rect.width() > 0 && rect.height() > 0) {
    const double width = std::min(rect.width(), rect.height() * *aspect);
    const double height = width / *aspect;
    const QPointF centre = rect.center();
    rect = QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
  }
  const double radius = panel ? std::min(rect.width(), rect.height()) * 40.0 / 1080.0 : 0;
  return TextCardFrame{rect, radius};
}

struct TextCardPainter::Placed {
  double u = 1;
  QColor words;
  QColor card;
  bool branded = false;
  double m = 0;
  double bar = 0;
  double y0 = 0;
  double rightEdge = 0;
  double wordsWidth = 0;
  // brand word
  std::unique_ptr<AlignedText> brand;
  QPointF brandAt;
  // handle
  std::unique_ptr<AlignedText> handle;
  QPointF handleAt;
  // words and attribution
  std::unique_ptr<AlignedText> text;
  QPointF textAt;
  std::shared_ptr<AlignedText> attribution;
  QPointF attributionAt;
  double fontSize = 0;
  double fittedSize = 0;
  bool wordsBox = false;
  // How many leading units of the text every layout of the words depended on, when known.
  std::optional<qsizetype> wordsReach;
};

TextCardPainter::Placed TextCardPainter::place(
    QSizeF size, const TextCardInsets& safe,
    const std::optional<TextCardPainterBackdrop>& backdrop) const {
  const TextCardStyle& style = input_.style;
  const double w = size.width();
  const double h = size.height();
  Placed p;
  p.u = std::min(w, h) / 1080.0;
  const double u = p.u;

  // Words colour: the photo decides under a backdrop, else the theme; the style's colour wins.
  if (backdrop) {
    switch (backdrop->wordsColour) {
      case TextCardTextColor::white:
        p.words = Qt::white;
        break;
      case TextCardTextColor::black:
        p.words = Qt::black;
        break;
      case TextCardTextColor::automatic:
        p.words = backdrop->meanLuminance * (1 - backdrop->dimming) < 0.55 ? QColor(Qt::white)
                                                                           : QColor(Qt::black);
        break;
    }
  } else {
    p.words = argb(textCardThemeText(input_.theme));
  }
  if (style.textColor) p.words = argb(*style.textColor);
  p.card = argb(style.backgroundColorOr(textCardThemeBackground(input_.theme)));
  p.wordsBox = backdrop && backdrop->wordsBox;

  p.branded = input_.branded;
  p.m = style.margin * u;
  p.bar = p.branded ? 14 * u : 0;
  p.y0 = h - safe.bottom * u - 84 * u * (style.margin / 92.0) - 60 * u;
  double wordsTop = p.bar + p.m + safe.top * u;
  p.wordsWidth = w - 2 * p.m - safe.right * u;
  p.rightEdge = w - p.m - safe.right * u;
  const double m = p.m;
  const double W = p.wordsWidth;

  QString handleText;
  if (input_.byline)
    handleText = (style.handle ? QString::fromStdString(*style.handle) : *input_.byline).trimmed();
  TextCardHandlePosition position = style.handlePosition;
  if (position == TextCardHandlePosition::automatic) {
    position = p.branded ? TextCardHandlePosition::bottomRight : TextCardHandlePosition::bottomLeft;
  }
  const bool top = handleAtTop(position) && !handleText.isEmpty();

  double wordsBottom = h - m - safe.bottom * u;
  if (p.branded) {
    wordsBottom = p.y0 - 44 * u - 56 * u;
  } else if (!top && !handleText.isEmpty()) {
    wordsBottom = p.y0 - 40 * u;
  }

  PictureTextStyle handleStyle;
  handleStyle.families = QStringList{QStringLiteral("Inter")} + textCardEmojiFallbacks();
  handleStyle.weight = 500;
  handleStyle.size = 26 * u * style.handleSize;
  handleStyle.lineHeight = 1.1;
  handleStyle.color = style.handleColor ? argb(*style.handleColor) : withOpacity(p.words, 0.62);
  const auto layoutHandle = [&](double width) {
    auto layout = std::make_unique<AlignedText>(handleText, TextCardAlignment::left,
                                                detectedDirection(handleText), 1, handleStyle);
    layout->layout(width);
    return layout;
  };

  double footerStart = m;
  if (p.branded) {
    PictureTextStyle brandStyle;
    brandStyle.families = {QString::fromUtf8(kDisplayFontName)};
    brandStyle.weight = 800;
    brandStyle.size = 30 * u;
    brandStyle.letterSpacing = 1.6 * u;
    brandStyle.lineHeight = 1.0;
    brandStyle.color = p.words;
    p.brand = std::make_unique<AlignedText>(QStringLiteral("TOLVARA"), TextCardAlignment::left,
                                            Qt::LeftToRight, std::nullopt, brandStyle);
    p.brand->layout(1e6);
    p.brandAt = QPointF(m + 80 * u, p.y0 + (60 * u - p.brand->height()) / 2);
    footerStart = m + 80 * u + p.brand->width() + 32 * u;
  }
  if (!top && !handleText.isEmpty()) {
    const double room = p.rightEdge - footerStart;
    if (room > 40 * u) {
      p.handle = layoutHandle(room);
      const double hw = p.handle->width();
      const double share = handleShare(position);
      const double x = share == 1     ? p.rightEdge - hw
                       : share == 0.5 ? std::max(footerStart, m + (W - hw) / 2)
                                      : footerStart;
      p.handleAt = QPointF(x, p.y0 + (60 * u - p.handle->height()) / 2);
    }
  }
  if (top && W > 40 * u) {
    p.handle = layoutHandle(W);
    const double hw = p.handle->width();
    const double share = handleShare(position);
    const double x = share == 1 ? p.rightEdge - hw : share == 0.5 ? m + (W - hw) / 2 : m;
    p.handleAt = QPointF(x, wordsTop);
    wordsTop += p.handle->height() + 40 * u;
  }

  // Fitting the words.
  const double H = std::max(0.0, wordsBottom - wordsTop);
  const QString words = input_.text;
  const Qt::LayoutDirection direction =
      detectedDirection(QString::fromStdString(stripEmphasis(words.toStdString())));
  const bool withEmphasis = hasEmphasis(words.toStdString());
  const auto wordsStyle = [&](double s) {
    PictureTextStyle st = textCardFontStyle(input_.font, p.words, s, style.lineSpacing);
    if (auto families = customFontFamilies(input_.customFont, st.families)) {
      PictureTextStyle own;
      own.families = std::move(*families);
      own.size = s;
      own.weight = 400;
      own.lineHeight = style.lineSpacing;
      own.color = p.words;
      return own;
    }
    if (style.layout == TextCardLayout::panel) st.weight = 400;
    return st;
  };
  // Every layout below decides what is drawn (whether words fit, at which size), so the picture
  // depends on as much of the text as the farthest-reaching one.
  p.wordsReach = 0;
  const auto noteReach = [&](const AlignedText& layout) {
    const auto reach = layout.inputReach();
    p.wordsReach =
        p.wordsReach && reach ? std::optional(std::max(*p.wordsReach, *reach)) : std::nullopt;
  };
  const auto layoutWords = [&](double s, std::optional<int> maxLines = std::nullopt) {
    const PictureTextStyle base = wordsStyle(s);
    AlignedText::EmphasisStyle emphasis;
    if (withEmphasis) emphasis = [base](const EmphasisRun& run) { return emphasised(base, run); };
    auto layout =
        std::make_unique<AlignedText>(words, input_.alignment, direction, maxLines, base, emphasis);
    layout->layout(std::max(0.0, W), true);
    noteReach(*layout);
    return layout;
  };
  const std::optional<QString> attributionText =
      style.attribution && W > 0 ? std::optional(QString::fromStdString(*style.attribution))
                                 : std::nullopt;
  std::map<double, std::pair<double, std::shared_ptr<AlignedText>>> reserves;
  const auto attributionAt = [&](double s) -> std::pair<double, std::shared_ptr<AlignedText>> {
    if (!attributionText) return {0, nullptr};
    if (const auto found = reserves.find(s); found != reserves.end()) return found->second;
    PictureTextStyle st = emphasised(wordsStyle(s), EmphasisRun{"", true, false});
    st.lineHeight = 1.25;
    const TextCardAlignment align =
        input_.alignment == TextCardAlignment::center  ? TextCardAlignment::center
        : input_.alignment == TextCardAlignment::right ? TextCardAlignment::right
                                                       : TextCardAlignment::left;
    auto layout = std::make_shared<AlignedText>(*attributionText, align,
                                                detectedDirection(*attributionText), 2, st);
    layout->layout(W);
    const std::pair<double, std::shared_ptr<AlignedText>> entry{layout->height() + 0.8 * s, layout};
    reserves[s] = entry;
    return entry;
  };
  const auto fits = [&](const AlignedText& layout, double s) {
    return layout.height() + attributionAt(s).first <= H;
  };

  // The largest size of the grid 104, 100, … 32, 30 (card units) at which the words fit, else the
  // smallest. A taller size never fits where a smaller one does not, so halving the grid finds
  // the size stepping down would, in five layouts of a long text instead of twenty.
  std::vector<double> grid;
  for (double g = 104 * u; g > 30 * u; g -= 4 * u) grid.push_back(g);
  grid.push_back(30 * u);
  std::size_t low = 0;                 // every size before `low` does not fit
  std::size_t high = grid.size() - 1;  // the answer when none fits above it
  // Long words (a post typed on and on) fit at no size: asked first, the smallest size settles
  // that in one layout, where the halving would lay the whole text out five times to find it.
  // That layout stops a line past what the card can hold, which already tells the words do not
  // fit: the lines of a long post past the card's end (where typing goes on) are never laid out.
  // Lines are broken one after the other, so those laid out are the first lines of the whole
  // text. Should the lines be shorter than the spacing says and the stopped layout still fit,
  // the whole text is laid out after all.
  const double smallest = grid[high];
  const int roomLines = static_cast<int>(std::floor(
      std::max(0.0, H - attributionAt(smallest).first) / (smallest * style.lineSpacing)));
  std::unique_ptr<AlignedText> layout = layoutWords(smallest, std::max(1, roomLines) + 1);
  if (layout->didExceedMaxLines() && fits(*layout, smallest)) layout = layoutWords(smallest);
  std::optional<std::size_t> laidOut = high;
  if (!fits(*layout, grid[high])) low = high;
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    auto candidate = layoutWords(grid[middle]);
    if (fits(*candidate, grid[middle])) {
      high = middle;
      layout = std::move(candidate);
      laidOut = middle;
    } else {
      low = middle + 1;
    }
  }
  double s = grid[low];
  if (laidOut != low) layout = layoutWords(s);
  const double fitted = s;
  const double factor = style.textSize;
  if (factor < 1) {
    s = fitted * factor;
    layout = layoutWords(s);
  } else if (factor > 1) {
    s = fitted * factor;
    layout = layoutWords(s);
    while (!fits(*layout, s) && s > fitted) {
      s = std::max(fitted, s - 4 * u);
      layout = layoutWords(s);
    }
  }
  if (!fits(*layout, s)) {
    const double room = std::max(0.0, H - attributionAt(s).first);
    const int lines = std::max(1, static_cast<int>(std::floor(room / (s * style.lineSpacing))));
    // The words at this size are laid out already: keep their first lines rather than lay the
    // whole text out again (a long post typed on, at each refresh of its card).
    layout->limitLines(lines);
    noteReach(*layout);
  }
  p.fontSize = s;
  p.fittedSize = fitted;
  const auto [reserve, attribution] = attributionAt(s);
  (void)reserve;
  const double gap = attribution ? 0.8 * s : 0;

  // Placing the words.
  const double total = layout->height() + (attribution ? gap + attribution->height() : 0);
  const std::optional<TextCardTextPosition> where = style.textPosition ? style.textPosition
                                                    : backdrop         ? backdrop->wordsPosition
                                                                       : std::nullopt;
  double y = wordsTop + (H - total) / 2;
  if (where == TextCardTextPosition::top) y = wordsTop;
  if (where == TextCardTextPosition::bottom) y = wordsTop + std::max(0.0, H - total);
  p.textAt = QPointF(m, y);
  if (attribution) {
    const double d = attribution->text().isRightToLeft() ? 1 : 0;
    const double k = input_.alignment == TextCardAlignment::center  ? 0.5
                     : input_.alignment == TextCardAlignment::right ? 1 - d
                                                                    : d;
    p.attributionAt = QPointF(m + (W - attribution->width()) * k, y + layout->height() + gap);
    p.attribution = attribution;
  }
  p.text = std::move(layout);
  return p;
}

std::optional<qsizetype> TextCardPainter::paintCard(
    QPainter& painter, QSizeF size, const TextCardInsets& safe,
    const std::optional<TextCardPainterBackdrop>& backdrop) const {
  Placed p = place(size, safe, backdrop);
  const double u = p.u;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  if (backdrop) {
    if (backdrop->paint) backdrop->paint(painter, size, size.width() / 1080.0, p.card);
  } else {
    painter.fillRect(QRectF(QPointF(0, 0), size), p.card);
  }
  if (p.branded) {
    painter.fillRect(QRectF(0, 0, size.width(), p.bar), QColor(0x7D, 0x00, 0xFF));
    painter.fillRect(QRectF(0, 0, p.m + 120 * u, p.bar), QColor(0xFF, 0xFF, 0x00));
    paintTolvaraMark(painter, QRectF(p.m, p.y0, 60 * u, 60 * u));
    p.brand->paint(painter, p.brandAt);
    painter.setPen(QPen(withOpacity(p.words, 0.16), 2 * u));
    painter.drawLine(QPointF(p.m, p.y0 - 44 * u), QPointF(p.rightEdge, p.y0 - 44 * u));
  }
  if (p.handle) p.handle->paint(painter, p.handleAt);
  if (p.wordsBox) {
    QRectF box = p.text->lineBounds().translated(p.textAt);
    if (p.attribution) {
      box = box.united(
          QRectF(p.attributionAt, QSizeF(p.attribution->width(), p.attribution->height())));
    }
    box.adjust(-30 * u, -30 * u, 30 * u, 30 * u);
    const QColor fill =
        relativeLuminance(p.words) > 0.5 ? QColor(0, 0, 0, 140) : QColor(255, 255, 255, 179);
    QPainterPath path;
    path.addRoundedRect(box, 24 * u, 24 * u);
    painter.fillPath(path, fill);
  }
  p.text->paint(painter, p.textAt);
  if (p.attribution) p.attribution->paint(painter, p.attributionAt);
  painter.restore();
  return p.wordsReach;
}

std::optional<qsizetype> TextCardPainter::paint(QPainter& painter, QSizeF size) const {
  const auto frame = cardRect(size);
  if (!frame) return paintCard(painter, size, input_.safeArea, input_.backdrop);
  const QColor cardColour =
      argb(input_.style.backgroundColorOr(textCardThemeBackground(input_.theme)));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (input_.backdrop) {
    if (input_.backdrop->paint) {
      input_.backdrop->paint(painter, size, size.width() / 1080.0, cardColour);
    }
  } else {
    painter.fillRect(QRectF(QPointF(0, 0), size), textCardSurroundColour(cardColour));
  }
  painter.translate(frame->rect.topLeft());
  if (frame->radius > 0) {
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), frame->rect.size()), frame->radius, frame->radius);
    painter.setClipPath(clip);
  } else {
    painter.setClipRect(QRectF(QPointF(0, 0), frame->rect.size()));
  }
  const auto reach = paintCard(painter, frame->rect.size(), {}, std::nullopt);
  painter.restore();
  return reach;
}

TextCardMeasure TextCardPainter::describe(QSizeF size) const {
  const auto frame = cardRect(size);
  const QSizeF area = frame ? frame->rect.size() : size;
  const QPointF corner = frame ? frame->rect.topLeft() : QPointF(0, 0);
  const Placed p =
      frame ? place(area, {}, std::nullopt) : place(area, input_.safeArea, input_.backdrop);
  TextCardMeasure out;
  out.wordsRect = QRectF(p.textAt + corner, QSizeF(p.text->width(), p.text->height()));
  out.lineBounds = p.text->lineBounds().translated(p.textAt + corner);
  out.lines = p.text->lineMetrics();
  out.cut = p.text->didExceedMaxLines();
  out.fontSizePixels = p.fontSize;
  out.fontSize = p.u > 0 ? p.fontSize / p.u : 0;
  out.fittedFontSize = p.u > 0 ? p.fittedSize / p.u : 0;
  if (frame) {
    out.cardRect = frame->rect;
    out.cornerRadius = frame->radius;
  }
  if (p.attribution) {
    out.attributionRect =
        QRectF(p.attributionAt + corner, QSizeF(p.attribution->width(), p.attribution->height()));
  }
  return out;
}

}  // namespace tolvara

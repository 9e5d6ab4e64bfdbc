#include "media/emoji_support.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "characters/grapheme_clusters.h"
#include "media/render_warnings.h"
#include "text/emoji_clusters.h"

namespace tolvara {

namespace {

const QStringList& emojiFamilies() {
  static const QStringList families{QStringLiteral("Segoe UI Emoji"),
                                    QStringLiteral("Apple Color Emoji"),
                                    QStringLiteral("Noto Color Emoji")};
  return families;
}

struct EmojiDrawing {
  QImage pixels;  // straight RGBA
  double width = 0;
};

EmojiDrawing drawOffscreen(const QString& text) {
  PictureTextStyle style;
  style.families = emojiFamilies();
  style.size = 48;
  style.lineHeight = 1.2;
  style.color = QColor(0xFF, 0x00, 0xFF);
  QImage image(240, 96, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QTextLayout layout(text, style.font());
  QTextLayout::FormatRange all{0, static_cast<int>(text.size()), style.charFormat()};
  layout.setFormats({all});
  layout.beginLayout();
  QTextLine line = layout.createLine();
  double width = 0;
  if (line.isValid()) {
    line.setLineWidth(1e6);
    const double leading = (style.size * style.lineHeight - line.height()) / 2;
    line.setPosition(QPointF(0, std::max(0.0, leading)));
    width = line.naturalTextWidth();
  }
  layout.endLayout();
  {
    QPainter painter(&image);
    layout.draw(&painter, QPointF(8, 8));
  }
  return {image.convertToFormat(QImage::Format_RGBA8888), width};
}

struct Ink {
  int inked = 0;
  int ownColour = 0;
};

Ink inkOf(const QImage& rgba) {
  Ink ink;
  for (int y = 0; y < rgba.height(); ++y) {
    const uchar* row = rgba.constScanLine(y);
    for (int x = 0; x < rgba.width(); ++x) {
      const uchar* p = row + 4 * x;
      if (p[3] <= 40) continue;
      ++ink.inked;
      const bool magentaLike = p[0] >= 215 && p[1] <= 40 && p[2] >= 215;
      if (!magentaLike) ++ink.ownColour;
    }
  }
  return ink;
}

const EmojiDrawing& noGlyphDrawing() {
  static const EmojiDrawing drawing = drawOffscreen(QString::fromUcs4(U"\U0001FFFD", 1));
  return drawing;
}

bool notDrawn(const EmojiDrawing& drawing) {
  return inkOf(drawing.pixels).inked == 0 || drawing.pixels == noGlyphDrawing().pixels;
}

constexpr double kOneEmojiWidth = 81.6;

EmojiDraw classify(const QString& emoji) {
  const EmojiDrawing drawing = drawOffscreen(emoji);
  if (notDrawn(drawing)) return EmojiDraw::missing;
  const bool colour = inkOf(drawing.pixels).ownColour > 40;
  const QList<uint> codePoints = emoji.toUcs4();
  const char32_t first = codePoints.isEmpty() ? 0 : codePoints.front();
  if (first >= 0x1F1E6 && first <= 0x1F1FF) {
    return colour && drawing.width <= kOneEmojiWidth ? EmojiDraw::whole : EmojiDraw::parts;
  }
  bool tagged = false;
  for (const uint c : codePoints) tagged = tagged || (c >= 0xE0020 && c <= 0xE007F);
  if (tagged) {
    const EmojiDrawing base = drawOffscreen(QString::fromUcs4(&first, 1));
    return colour && base.pixels != drawing.pixels ? EmojiDraw::whole : EmojiDraw::parts;
  }
  if (!colour && first >= 0x1F000 && EmojiSupport::drawsColourEmoji()) return EmojiDraw::missing;
  if (drawing.width <= kOneEmojiWidth) return EmojiDraw::whole;
  for (const uint c : codePoints) {
    if (c < 0x2190 || c == 0xFE0F || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF)) continue;
    const char32_t single = c;
    if (notDrawn(drawOffscreen(QString::fromUcs4(&single, 1)))) return EmojiDraw::missing;
  }
  return EmojiDraw::parts;
}

// Words are measured on workers while the window's thread draws: the knowledge is shared under
// one lock, held only to read or write it, never while drawing.
std::mutex& knowledgeMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<QString, EmojiDraw>& knownDraws() {
  static std::map<QString, EmojiDraw> known;
  return known;
}

std::set<QString>& reported() {
  static std::set<QString> texts;
  return texts;
}

EmojiSupport::NameLookup& nameLookup() {
  static EmojiSupport::NameLookup lookup;
  return lookup;
}

template <typename F>
void forEachCluster(const QString& text, F&& visit) {
  const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                                  static_cast<size_t>(text.size()));
  const std::vector<size_t> bounds = graphemeBoundaries(units);
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    visit(text.mid(static_cast<qsizetype>(bounds[i]),
                   static_cast<qsizetype>(bounds[i + 1] - bounds[i])));
  }
}

bool isEmojiCluster(const QString& cluster) {
  return EmojiClusters::showsAsEmoji(cluster.toStdString());
}

}  // namespace

bool mayHoldEmoji(const QString& text) {
  for (const QChar unit : text) {
    if (unit.unicode() >= 0x00A9) return true;
  }
  return false;
}

EmojiDraw EmojiSupport::probe(const QString& emoji) {
  if (const auto found = known(emoji)) return *found;
  // Two threads may check the same emoji at once; both find the same answer.
  const EmojiDraw draw = classify(emoji);
  const std::lock_guard lock(knowledgeMutex());
  knownDraws()[emoji] = draw;
  return draw;
}

std::optional<EmojiDraw> EmojiSupport::known(const QString& emoji) {
  const std::lock_guard lock(knowledgeMutex());
  const auto& map = knownDraws();
  const auto found = map.find(emoji);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

bool EmojiSupport::drawsColourEmoji() {
  static const bool colour =
      inkOf(drawOffscreen(QString::fromUcs4(U"\U0001F600", 1)).pixels).ownColour > 40;
  return colour;
}

void EmojiSupport::note(const QString& text) {
  if (!mayHoldEmoji(text)) return;
  forEachCluster(text, [](const QString& cluster) {
    if (isEmojiCluster(cluster)) (void)probe(cluster);
  });
}

QString EmojiSupport::withoutMissing(const QString& text) {
  if (!mayHoldEmoji(text)) return text;
  {
    const std::lock_guard lock(knowledgeMutex());
    const auto& map = knownDraws();
    if (std::none_of(map.begin(), map.end(),
                     [](const auto& entry) { return entry.second == EmojiDraw::missing; })) {
      return text;
    }
  }
  QString out;
  forEachCluster(text, [&](const QString& cluster) {
    if (known(cluster) != EmojiDraw::missing) out += cluster;
  });
  return out;
}

void EmojiSupport::prepare(const QString& text, const QString& usage) {
  if (!mayHoldEmoji(text)) return;
  std::set<QString> seen;
  forEachCluster(text, [&](const QString& cluster) {
    if (!isEmojiCluster(cluster) || !seen.insert(cluster).second) return;
    const EmojiDraw draw = probe(cluster);
    if (draw == EmojiDraw::whole) return;
    {
      const std::lock_guard lock(knowledgeMutex());
      if (!reported().insert(cluster + QStringLiteral("|") + usage).second) return;
    }
    const QString name = nameOf(cluster);
    reportRenderWarning(
        draw == EmojiDraw::missing
            ? QStringLiteral("This device cannot draw the emoji ") + name +
                  QStringLiteral(", so ") + usage +
                  QStringLiteral(" leaves it out. The text of the post keeps it.")
            : QStringLiteral("This device draws the emoji ") + name +
                  QStringLiteral(" in pieces, and ") + usage +
                  QStringLiteral(" shows it that way. The text of the post keeps it whole."));
  });
}

QString EmojiSupport::nameOf(const QString& emoji) {
  QString bare = emoji;
  bare.remove(QChar(0xFE0F));
  NameLookup lookup;
  {
    const std::lock_guard lock(knowledgeMutex());
    lookup = nameLookup();
  }
  if (lookup) {
    if (const auto name = lookup(bare)) {
      return QStringLiteral("\"") + *name + QStringLiteral("\"");
    }
  }
  const QList<uint> codePoints = emoji.toUcs4();
  return QStringLiteral("U+") +
         QString::number(codePoints.isEmpty() ? 0 : codePoints.front(), 16).toUpper();
}

void EmojiSupport::setNameLookup(NameLookup lookup) {
  const std::lock_guard lock(knowledgeMutex());
  nameLookup() = std::move(lookup);
}

PictureTextStyle emojiStyleOf(const PictureTextStyle& style) {
  PictureTextStyle out = style;
  out.families = emojiFamilies();
  out.weight = 400;
  out.italic = false;
  return out;
}

std::optional<PictureTextRuns> emojiRuns(const QString& text, const PictureTextStyle& style) {
  if (!mayHoldEmoji(text)) return std::nullopt;
  PictureTextRuns runs;
  bool any = false;
  std::optional<bool> current;
  forEachCluster(text, [&](const QString& cluster) {
    const bool emoji = isEmojiCluster(cluster);
    any = any || emoji;
    if (current != emoji) {
      runs.push_back({QString(), emoji ? emojiStyleOf(style) : style});
      current = emoji;
    }
    runs.back().text += cluster;
  });
  if (!any) return std::nullopt;
  return runs;
}

PictureTextRuns emojiSpan(const QString& text, const PictureTextStyle& style, bool dropMissing) {
  QString shown = text;
  if (dropMissing) {
    EmojiSupport::note(text);
    shown = EmojiSupport::withoutMissing(text);
  }
  if (auto runs = emojiRuns(shown, style)) return std::move(*runs);
  return {{shown, style}};
}

}  // namespace tolvara

#include "brand/platform_brand.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "theme/icons.h"
#include "theme/theme.h"

namespace tolvara {

namespace {
struct Row {
  const char* id;
  QRgb color;
  QRgb dark;  // 0: none
  QRgb foreground;
  char32_t icon;  // 0: none
  bool solid;
  const char* letters;  // nullptr: none
};

constexpr Row kRows[] = {
    {"x", 0x0F1419, 0x2A2F36, 0xFFFFFF, 0xE61B, false, nullptr},
    {"bluesky", 0x1185FE, 0, 0xFFFFFF, 0xE671, false, nullptr},
    {"mastodon", 0x6364FF, 0, 0xFFFFFF, 0xF4F6, false, nullptr},
    {"threads", 0x101010, 0x2A2A2A, 0xFFFFFF, 0xE618, false, nullptr},
    {"instagram", 0xD62976, 0, 0xFFFFFF, 0xF16D, false, nullptr},
    {"facebook", 0x0866FF, 0, 0xFFFFFF, 0xF09A, false, nullptr},
    {"linkedin", 0x0A66C2, 0, 0xFFFFFF, 0xF08C, false, nullptr},
    {"tiktok", 0x010101, 0x1F1F1F, 0xFFFFFF, 0xE07B, false, nullptr},
    {"youtube", 0xFF0033, 0, 0xFFFFFF, 0xF167, false, nullptr},
    {"youtube_posts", 0xFF0033, 0, 0xFFFFFF, 0xF431, false, nullptr},
    {"pinterest", 0xE60023, 0, 0xFFFFFF, 0xF0D2, false, nullptr},
    {"reddit", 0xFF4500, 0, 0xFFFFFF, 0xF1A1, false, nullptr},
    {"telegram", 0x26A5E4, 0, 0xFFFFFF, 0xF2C6, false, nullptr},
    {"discord", 0x5865F2, 0, 0xFFFFFF, 0xF392, false, nullptr},
    {"matrix", 0x0DBD8B, 0, 0xFFFFFF, 0, false, "[m]"},
    {"tumblr", 0x001935, 0x34526F, 0xFFFFFF, 0xF173, false, nullptr},
    {"lemmy", 0x14854F, 0, 0xFFFFFF, 0, false, "Le"},
    {"misskey", 0x86B300, 0, 0xFFFFFF, 0, false, "Mk"},
    {"nostr", 0x8E30EB, 0, 0xFFFFFF, 0, false, "N"},
    {"wordpress", 0x21759B, 0, 0xFFFFFF, 0xF19A, false, nullptr},
    {"ghost", 0x15171A, 0x30343B, 0xFFFFFF, 0xF6E2, true, nullptr},
    {"emdash", 0xF6821F, 0, 0x111111, 0, false, "Ed"},
    {"writefreely", 0x3C4A57, 0x52657A, 0xFFFFFF, 0, false, "Wf"},
    {"micropub", 0xE85D0C, 0, 0xFFFFFF, 0xF09E, true, nullptr},
    {"devto", 0x0A0A0A, 0x2B2B2B, 0xFFFFFF, 0xF6CC, false, nullptr},
    {"hashnode", 0x2962FF, 0, 0xFFFFFF, 0xE499, false, nullptr},
    {"snapchat", 0xFFFC00, 0, 0x111111, 0xF2AB, false, nullptr},
    {"whatsapp", 0x25D366, 0, 0xFFFFFF, 0xF232, false, nullptr},
    {"google_business", 0x4285F4, 0, 0xFFFFFF, 0xF1A0, false, nullptr},
    {"substack", 0xFF6719, 0, 0xFFFFFF, 0, false, "S"},
    {"rumble", 0x85C742, 0, 0x111111, 0, false, "R"},
    {"odysee", 0xE50054, 0, 0xFFFFFF, 0xE5C6, false, nullptr},
    {"bitchute", 0xEF4137, 0, 0xFFFFFF, 0, false, "B"},
    {"parler", 0xE50038, 0, 0xFFFFFF, 0, false, "P"},
    {"locals", 0x080808, 0x2A2A2A, 0xFFFFFF, 0, false, "Lo"},
    {"deviantart", 0x00E59B, 0, 0x06070D, 0xF1BD, false, nullptr},
    {"dribbble", 0xEA4C89, 0, 0xFFFFFF, 0xF17D, false, nullptr},
    {"pixelfed", 0xA046FF, 0, 0xFFFFFF, 0xE7DB, false, nullptr},
    {"flickr", 0x0063DC, 0, 0xFFFFFF, 0xF16E, false, nullptr},
    {"inkbunny", 0x3E6A8A, 0, 0xFFFFFF, 0, false, "Ib"},
    {"behance", 0x1769FF, 0, 0xFFFFFF, 0xF1B4, false, nullptr},
    {"artstation", 0x13AFF0, 0, 0xFFFFFF, 0xF77A, false, nullptr},
    {"cara", 0x141414, 0x2E2E2E, 0xFFFFFF, 0, false, "Ca"},
    {"pixiv", 0x0096FA, 0, 0xFFFFFF, 0xE640, false, nullptr},
    {"itaku", 0x3F51B5, 0, 0xFFFFFF, 0, false, "It"},
    {"newgrounds", 0xF7931E, 0, 0x111111, 0, false, "Ng"},
    {"furaffinity", 0x2E3B41, 0x46575F, 0xFFFFFF, 0, false, "FA"},
    {"weasyl", 0xA52A2A, 0, 0xFFFFFF, 0, false, "We"},
    {"kofi", 0x29ABE0, 0, 0xFFFFFF, 0, false, "Ko"},
    {"artfol", 0xE8505B, 0, 0xFFFFFF, 0, false, "Af"},
    {"fivehundredpx", 0x222222, 0x3A3A3A, 0xFFFFFF, 0xF26E, false, nullptr},
};

std::optional<TlGradient> gradientOf(const QString& id) {
  const auto even = [](std::initializer_list<QRgb> colors) {
    QGradientStops stops;
    const int n = static_cast<int>(colors.size());
    int i = 0;
    for (QRgb c : colors) stops.append({n == 1 ? 0.0 : double(i++) / (n - 1), QColor::fromRgb(c)});
    return stops;
  };
  if (id == QLatin1String("instagram"))
    return TlGradient{{0, 1}, {1, 0}, even({0xFEDA75, 0xFA7E1E, 0xD62976, 0x962FBF, 0x4F5BD5})};
  if (id == QLatin1String("tiktok"))
    return TlGradient{{0, 0},
                      {1, 1},
                      {{0.0, QColor::fromRgb(0x25F4EE)},
                       {0.35, QColor::fromRgb(0x010101)},
                       {0.65, QColor::fromRgb(0x010101)},
                       {1.0, QColor::fromRgb(0xFE2C55)}}};
  if (id == QLatin1String("google_business"))
    return TlGradient{{0, 0}, {1, 1}, even({0x4285F4, 0x34A853, 0xFBBC05, 0xEA4335})};
  if (id == QLatin1String("pixelfed"))
    return TlGradient{{0, 0}, {1, 1}, even({0xFF2F64, 0xA046FF, 0x3D8BFF})};
  return std::nullopt;
}

// The icon font on this system may lack a glyph of the table (it is an older set): the
// network's letters stand in, as for networks without a glyph.
bool iconFontHas(char32_t codePoint) {
  if (!iconFontAvailable()) return false;
  static QHash<char32_t, bool> cache;
  const auto it = cache.constFind(codePoint);
  if (it != cache.constEnd()) return *it;
  const bool has = QFontMetricsF(QFont(iconFontFamily())).inFontUcs4(codePoint);
  cache.insert(codePoint, has);
  return has;
}

// Warm grey colour matrix of a muted tile.
void mute(QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = line[x];
      const int a = qAlpha(p);
      if (a == 0) continue;
      // Premultiplied: the matrix is linear, so it applies to premultiplied values alike.
      const double r = qRed(p), g = qGreen(p), b = qBlue(p);
      const auto clamp = [a](double v) { return std::clamp(static_cast<int>(v + 0.5), 0, a); };
      line[x] = qRgba(clamp(0.45 * r + 0.45 * g + 0.1 * b), clamp(0.3 * r + 0.6 * g + 0.1 * b),
                      clamp(0.3 * r + 0.45 * g + 0.25 * b), a);
    }
  }
}
}  // namespace

QBrush PlatformBrand::tileBrush(bool dark, const QRectF& box) const {
  if (gradient) return QBrush(gradient->in(box));
  return QBrush(dark && darkColor ? *darkColor : color);
}

PlatformBrand brandFor(const QString& platformId) {
  for (const Row& row : kRows) {
    if (platformId != QLatin1String(row.id)) continue;
    PlatformBrand b;
    b.color = QColor::fromRgb(row.color);
    if (row.dark) b.darkColor = QColor::fromRgb(row.dark);
    b.foreground = QColor::fromRgb(row.foreground);
    if (row.icon) b.icon = row.icon;
    b.solidIcon = row.solid;
    if (row.letters) b.letters = QString::fromUtf8(row.letters);
    b.gradient = gradientOf(platformId);
    return b;
  }
  return fallbackBrand(platformId);
}

PlatformBrand fallbackBrand(const QString& platformId) {
  int hash = 7;
  for (QChar c : platformId) hash = (hash * 31 + c.unicode()) % 65536;
  PlatformBrand b;
  b.color = QColor::fromHslF((hash % 360) / 360.0, 0.55, 0.45);
  b.foreground = Qt::white;
  if (platformId.isEmpty()) {
    b.letters = QStringLiteral("?");
  } else {
    QString letters = platformId.left(1).toUpper();
    if (platformId.size() > 1) letters += platformId.at(1);
    b.letters = letters;
  }
  return b;
}

std::optional<QString> platformIconAsset(const QString& platformId) {
  // No network pictures ship with this build (they are the networks' own logos); every
  // network is drawn as its brand tile.
  (void)platformId;
  return std::nullopt;
}

void paintPlatformGlyph(QPainter& painter, const QRectF& box, const QString& platformId,
                        double size) {
  const PlatformBrand brand = brandFor(platformId);
  painter.save();
  painter.setPen(brand.foreground);
  painter.setRenderHint(QPainter::TextAntialiasing);
  if (brand.icon && iconFontHas(*brand.icon)) {
    QFont font(iconFontFamily());
    font.setPixelSize(std::max(1, qRound(size)));
    painter.setFont(font);
    const char32_t cp = *brand.icon;
    painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&cp, 1));
  } else {
    QString letters = brand.letters.value_or(QString());
    if (letters.isEmpty())
      letters = fallbackBrand(platformId).letters.value_or(QStringLiteral("?"));
    const int count = static_cast<int>(letters.toUcs4().size());
    const double factor = count <= 1 ? 1.0 : count == 2 ? 0.8 : 0.66;
    QFont font(QStringLiteral("Bricolage"));
    font.setWeight(QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    font.setPixelSize(std::max(1, qRound(size * factor)));
    painter.setFont(font);
    const QRectF square(box.center().x() - 0.7 * size, box.center().y() - 0.7 * size, 1.4 * size,
                        1.4 * size);
    painter.drawText(square, Qt::AlignCenter, letters);
  }
  painter.restore();
}

void paintPlatformTile(QPainter& painter, const QRectF& box, const QString& platformId,
                       const PlatformTileOptions& options) {
  const double size = std::min(box.width(), box.height());
  const QRectF tile(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
  const bool circle = options.circular && Radii::circular(1) > 0;
  const double radius = Radii::circular(options.radius.value_or(0.28 * size));

  const auto draw = [&](QPainter& p, const QRectF& r) {
    QPainterPath shape;
    if (circle)
      shape.addEllipse(r);
    else
      shape.addRoundedRect(r, radius, radius);
    const PlatformBrand brand = brandFor(platformId);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(shape, brand.tileBrush(options.dark, r));
    paintPlatformGlyph(p, r, platformId, size / 2);
  };

  if (!options.muted) {
    draw(painter, tile);
    return;
  }
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  QImage image((tile.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    draw(p, QRectF(QPointF(0, 0), tile.size()));
  }
  mute(image);
  painter.save();
  painter.setOpacity(painter.opacity() * 0.45);
  painter.drawImage(tile.topLeft(), image);
  painter.restore();
}

}  // namespace tolvara

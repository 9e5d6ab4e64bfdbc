#include "theme/tl_colors.h"

#include "theme/color_math.h"
#include "theme/readable_ink.h"

namespace tolvara {

namespace {
QColor rgb(QRgb value) {
  return QColor::fromRgb(value);
}
QColor argb(int alpha, QRgb value) {
  QColor c = QColor::fromRgb(value);
  c.setAlpha(alpha);
  return c;
}
const QColor kInk = rgb(0x120424);
const QColor kYellow = rgb(0xFFFF00);

TlColors basePalette(bool dark, AccentChoice accent, std::optional<QColor> custom) {
  const AccentShades shades = accentShades(accent, custom);
  TlColors t;
  t.isDark = dark;
  t.background = rgb(dark ? 0x0D0916 : 0xF6F4FA);
  t.surface = rgb(dark ? 0x15101F : 0xFFFFFF);
  t.surfaceRaised = rgb(dark ? 0x1D1729 : 0xFFFFFF);
  t.surfaceSunken = rgb(dark ? 0x100C19 : 0xEFEBF6);
  t.surfaceHover = rgb(dark ? 0x1B1526 : 0xF8F6FC);
  t.border = rgb(dark ? 0x2A2338 : 0xE4DFEE);
  t.borderStrong = rgb(dark ? 0x3B3250 : 0xCDC5DD);
  t.divider = t.border;
  t.text = rgb(dark ? 0xF4F1FA : 0x170B2B);
  t.textMuted = rgb(dark ? 0xADA5C0 : 0x5F5674);
  // The faintest text still reads at 4.5:1 on the page and on sheets.
  t.textFaint = rgb(dark ? 0x867E9A : 0x746C88);
  t.accentStrong = shades.onLight;
  t.accentSoft = dark ? layerOver(shades.onDark, 0.16, rgb(0x15101F))
                      : layerOver(shades.onLight, 0.09, Qt::white);
  // Accent ink (links, text buttons, chosen labels) reads at 4.5:1 on its soft fill and on sheets;
  // a shade that does not is moved just far enough.
  t.accent = inkReaching(dark ? shades.onDark : shades.onLight,
                         {t.accentSoft, dark ? t.surfaceRaised : t.background});
  t.onAccent = Qt::white;
  t.highlight = kYellow;
  t.onHighlight = kInk;
  t.chrome = rgb(dark ? 0x110524 : 0x16062F);
  t.chromeSelected = rgb(dark ? 0x211040 : 0x241044);
  t.chromeText = Qt::white;
  t.chromeTextMuted = rgb(dark ? 0xAA9DC6 : 0xB8ADD0);
  t.chromeBorder = Qt::transparent;
  t.chromeIndicator = kYellow;
  t.onChromeIndicator = kInk;
  t.chromeSelectedText = kYellow;
  t.chromeBadge = kYellow;
  t.onChromeBadge = kInk;
  t.actionGradient = yellowActionGradient();
  t.success = rgb(dark ? 0x3DD68C : 0x0E9F62);
  t.successSoft = rgb(dark ? 0x12291F : 0xE3F6EC);
  t.warning = rgb(dark ? 0xFFB547 : 0xC07A00);
  t.warningSoft = rgb(dark ? 0x2E2414 : 0xFFF3DC);
  t.danger = rgb(dark ? 0xFF6369 : 0xDC3A3F);
  t.dangerSoft = rgb(dark ? 0x2E1517 : 0xFDE8E8);
  t.info = rgb(dark ? 0x5EA8FF : 0x2B74E0);
  t.infoSoft = rgb(dark ? 0x13233A : 0xE5EFFD);
  // Tone inks label statuses on their soft fills and on the page: each reads at 4.5:1 there.
  const QColor page = dark ? t.surfaceRaised : t.background;
  t.success = inkReaching(t.success, {t.successSoft, page});
  t.warning = inkReaching(t.warning, {t.warningSoft, page});
  t.danger = inkReaching(t.danger, {t.dangerSoft, page});
  t.info = inkReaching(t.info, {t.infoSoft, page});
  t.shadow = dark ? argb(102, 0x000000) : argb(26, 0x1C1A14);
  t.scrim = dark ? argb(153, 0x000000) : argb(102, 0x101114);
  t.accentGradient = accentGradientOf(shades.onLight);
  return t;
}
}  // namespace

QLinearGradient TlGradient::in(const QRectF& box) const {
  QLinearGradient g(box.left() + from.x() * box.width(), box.top() + from.y() * box.height(),
                    box.left() + to.x() * box.width(), box.top() + to.y() * box.height());
  g.setStops(stops);
  return g;
}

TlGradient yellowActionGradient() {
  return {{0, 0}, {1, 1}, {{0.0, kYellow}, {1.0, rgb(0xFFE600)}}};
}

TlGradient accentGradientOf(const QColor& c) {
  return {{0, 0},
          {1, 1},
          {{0.0, mixColors(c, Qt::white, 0.14)}, {0.5, c}, {1.0, mixColors(c, Qt::black, 0.24)}}};
}

TlColors TlColors::light(AccentChoice accent, std::optional<QColor> customAccent) {
  return basePalette(false, accent, customAccent);
}

TlColors TlColors::dark(AccentChoice accent, std::optional<QColor> customAccent) {
  return basePalette(true, accent, customAccent);
}

TlColors TlColors::withThemeChrome() const {
  TlColors t = *this;
  t.chrome = surface;
  t.chromeSelected = accentSoft;
  t.chromeText = text;
  t.chromeTextMuted = textMuted;
  t.chromeBorder = border;
  t.chromeIndicator = accentStrong;
  t.onChromeIndicator = readableOn(accentStrong);
  t.chromeSelectedText = accent;
  t.chromeBadge = warning;
  t.onChromeBadge = readableOn(warning);
  t.actionGradient = accentGradient;
  return t;
}

TlColors TlColors::withColorChrome(const QColor& color) const {
  QColor c = opaque(color);
  QColor ink = readableOn(c);
  if (contrastRatio(ink, c) < 4.5) {
    c = accentShadesOf(c).onLight;
    ink = Qt::white;
  }
  QColor muted = ink;
  const QColor start = layerOver(ink, 0.74, c);
  for (int i = 0; i <= 12; ++i) {
    const QColor mix = mixColors(start, ink, i / 13.0);
    if (contrastRatio(mix, c) >= 4.5) {
      muted = mix;
      break;
    }
  }
  const bool yellowUsable = contrastRatio(highlight, c) >= 3;
  TlColors t = *this;
  t.chrome = c;
  t.chromeSelected = layerOver(ink, 0.14, c);
  t.chromeText = ink;
  t.chromeTextMuted = muted;
  t.chromeBorder = Qt::transparent;
  t.chromeIndicator = ink;
  t.onChromeIndicator = c;
  t.chromeSelectedText = ink;
  t.chromeBadge = yellowUsable ? highlight : ink;
  t.onChromeBadge = yellowUsable ? onHighlight : c;
  t.actionGradient = {{0, 0}, {0, 1}, {{0.0, ink}, {1.0, layerOver(c, 0.10, ink)}}};
  return t;
}

TlColors TlColors::withAccentChrome() const {
  return withColorChrome(isDark ? accentStrong : mixColors(accentStrong, Qt::black, 0.30));
}

TlColors TlColors::withTransparentChrome(std::optional<QColor> tint) const {
  TlColors t = withThemeChrome();
  t.chrome = withOpacity(tint ? seeThroughTint(*tint) : surface, 0);
  return t;
}

QColor TlColors::seeThroughTint(const QColor& tint) const {
  const QColor base = opaque(tint);
  for (int i = 0; i < 25; ++i) {
    const QColor mix = mixColors(base, surface, i / 25.0);
    bool passes = true;
    for (int j = 0; j <= 10 && passes; ++j) {
      const QColor over = mixColors(background, mix, j / 10.0);
      passes = contrastRatio(text, over) >= 4.5 && contrastRatio(textMuted, over) >= 4.5;
    }
    if (passes) return mix;
  }
  return surface;
}

TlColors TlColors::withHighContrast() const {
  TlColors t = *this;
  const QColor hcBorder = rgb(isDark ? 0x7A7094 : 0x857D99);
  if (!seamless) {
    t.border = hcBorder;
    t.divider = hcBorder;
  }
  t.borderStrong = rgb(isDark ? 0xA49BBD : 0x5B5270);
  t.text = isDark ? QColor(Qt::white) : rgb(0x0B0418);
  t.textMuted = rgb(isDark ? 0xDCD6E8 : 0x3A3150);
  t.textFaint = rgb(isDark ? 0xB4ACC8 : 0x574E6B);
  t.chromeTextMuted = mixColors(chromeTextMuted, chromeText, 0.5);
  if (chromeBorder.alpha() != 0) t.chromeBorder = hcBorder;
  if (!isDark) {
    t.success = rgb(0x0A7A4B);
    t.warning = rgb(0x8F5A00);
    t.danger = rgb(0xB3261E);
    t.info = rgb(0x1E5BB8);
  }
  return t;
}

TlColors TlColors::withSeamless() const {
  TlColors t = *this;
  t.divider = border;
  t.border = Qt::transparent;
  t.chromeBorder = Qt::transparent;
  t.seamless = true;
  return t;
}

QColor TlColors::selectedFill() const {
  const QColor start = accentShadesOf(accentStrong).onLight;
  const QColor reference = rgb(isDark ? 0x1D1729 : 0xEFEBF6);
  if (contrastRatio(start, reference) >= 3.05) return start;
  const QColor towards = isDark ? QColor(Qt::white) : QColor(Qt::black);
  double lo = 0, hi = 1;
  for (int i = 0; i < 24; ++i) {
    const double mid = (lo + hi) / 2;
    if (contrastRatio(mixColors(start, towards, mid), reference) >= 3.05)
      hi = mid;
    else
      lo = mid;
  }
  return mixColors(start, towards, hi);
}

}  // namespace tolvara

#include "theme/theme.h"

#include <QFontDatabase>
#include <atomic>

#include "platform/app_log.h"
#include "theme/color_math.h"
#include "theme/display_font.h"

namespace tolvara {

namespace {
std::atomic<bool> gSquareCorners{false};

TypeScale typeScale() {
  const QString display = QStringLiteral("Bricolage");
  const QString inter = QStringLiteral("Inter");
  return {
      {display, 56, 800, -1.6, 1.0},  {display, 44, 800, -1.2, 1.02},
      {display, 34, 700, -0.8, 1.08}, {display, 30, 700, -0.6, 1.08},
      {display, 25, 700, -0.4, 1.08}, {display, 21, 700, -0.3, 1.15},
      {display, 18, 700, -0.2, 1.2},  {inter, 15, 600, -0.1, 1.3},
      {inter, 13.5, 600, 0, 1.3},     {inter, 15.5, 400, 0, 1.5},
      {inter, 14, 400, 0, 1.45},      {inter, 12.5, 400, 0, 1.4},
      {inter, 14, 600, 0.1, 1.2},     {inter, 12.5, 600, 0.1, 1.2},
      {inter, 11, 600, 0.4, 1.2},
  };
}
}  // namespace

QFont TextStyle::font() const {
  QFont f(family);
  f.setPixelSize(qMax(1, qRound(size)));
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

Theme buildTheme(const ThemeOptions& o) {
  gSquareCorners = o.cornerStyle == CornerStyle::square;
  TlColors tl =
      o.dark ? TlColors::dark(o.accent, o.customAccent) : TlColors::light(o.accent, o.customAccent);
  switch (o.chrome) {
    case NavigationChromeStyle::brand:
    case NavigationChromeStyle::transparent:
      break;
    case NavigationChromeStyle::theme:
      tl = tl.withThemeChrome();
      break;
    case NavigationChromeStyle::accent:
      tl = tl.withAccentChrome();
      break;
    case NavigationChromeStyle::custom:
      if (o.chromeColor) tl = tl.withColorChrome(opaque(*o.chromeColor));
      break;
  }
  if (o.highContrast) tl = tl.withHighContrast();
  if (o.chrome == NavigationChromeStyle::transparent) tl = tl.withTransparentChrome(o.chromeTint);
  if (o.seamless) tl = tl.withSeamless();

  Theme theme;
  theme.tl = tl;
  theme.text = typeScale();
  theme.dense = o.density == InterfaceDensity::compact;
  theme.squareCorners = o.cornerStyle == CornerStyle::square;
  theme.reduceMotion = o.reduceMotion;
  return theme;
}

double Radii::circular(double radius) {
  return gSquareCorners ? 0.0 : radius;
}

QPalette Theme::palette() const {
  QPalette p;
  const auto all = [&p](QPalette::ColorRole role, const QColor& c) {
    p.setColor(QPalette::All, role, c);
  };
  all(QPalette::Window, tl.background);
  all(QPalette::WindowText, tl.text);
  all(QPalette::Base, tl.surface);
  all(QPalette::AlternateBase, tl.surfaceSunken);
  all(QPalette::ToolTipBase, tl.surfaceRaised);
  all(QPalette::ToolTipText, tl.text);
  // A hint in an empty field is read like any text: it keeps 4.5:1 on every face.
  all(QPalette::PlaceholderText, tl.textMuted);
  all(QPalette::Text, tl.text);
  all(QPalette::Button, tl.surface);
  all(QPalette::ButtonText, tl.text);
  all(QPalette::BrightText, tl.onAccent);
  all(QPalette::Highlight, tl.accentStrong);
  all(QPalette::HighlightedText, tl.onAccent);
  all(QPalette::Link, tl.accent);
  all(QPalette::LinkVisited, tl.accent);
  all(QPalette::Light, tl.surfaceRaised);
  all(QPalette::Midlight, tl.surfaceHover);
  all(QPalette::Mid, tl.border);
  all(QPalette::Dark, tl.borderStrong);
  all(QPalette::Shadow, tl.shadow);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, tl.textFaint);
  return p;
}

void installThemeFonts() {
  static const bool once = [] {
    if (const auto missing = registerDisplayFont(installedDisplayFontFolder())) {
      static const Logger log = appLogger("theme");
      log.warn(missing->toStdString());
    }
    QFont::insertSubstitutions(
        QStringLiteral("JetBrainsMono"),
        {QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono")});
    QFont::insertSubstitutions(QStringLiteral("Inter"), {QStringLiteral("DejaVu Sans")});
    return true;
  }();
  (void)once;
}

ThemeHost::ThemeHost() : theme_(buildTheme({})) {}

ThemeHost& ThemeHost::instance() {
  static ThemeHost host;
  return host;
}

void ThemeHost::setTheme(const Theme& theme) {
  theme_ = theme;
  gSquareCorners = theme.squareCorners;
  Q_EMIT changed();
}

QFont monoFont(double size, int weight) {
  QFont f(QStringLiteral("JetBrainsMono"));
  f.setPixelSize(qMax(1, qRound(size)));
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setStyleHint(QFont::Monospace);
  return f;
}

}  // namespace tolvara

// The built theme: colour tokens, type scale, density, corner style and motion, and the one
// palette and style sheet the application is drawn with. Widgets take every colour from here.
#pragma once

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>
#include <optional>

#include "theme/tl_colors.h"
#include "values/setting_values.h"

namespace tolvara {

struct ThemeOptions {
  bool dark = false;
  AccentChoice accent = AccentChoice::tolvara;
  CornerStyle cornerStyle = CornerStyle::rounded;
  NavigationChromeStyle chrome = NavigationChromeStyle::brand;
  std::optional<QColor> chromeColor;
  std::optional<QColor> chromeTint;
  std::optional<QColor> customAccent;
  InterfaceDensity density = InterfaceDensity::comfortable;
  bool highContrast = false;
  bool seamless = false;
  bool reduceMotion = false;
};

struct TextStyle {
  QString family;
  double size = 14;
  int weight = 400;
  double letterSpacing = 0;
  double lineHeight = 1.2;
  QFont font() const;
};

struct TypeScale {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineLarge, headlineMedium, headlineSmall;
  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;
};

struct Theme {
  TlColors tl;
  TypeScale text;
  bool dense = false;
  bool squareCorners = false;
  bool reduceMotion = false;

  // Durations of animations: zero while motion is reduced.
  int motion(int milliseconds) const { return reduceMotion ? 0 : milliseconds; }
  QPalette palette() const;
  QString styleSheet() const;
  // Navigation bar height of the compact layout (60 dense, 68 otherwise).
  int navigationBarHeight() const { return dense ? 60 : 68; }
};

// Builds the theme and records its corner style for `Radii`.
Theme buildTheme(const ThemeOptions& options);

// Every rounded shape goes through this: zero under square corners.
struct Radii {
  static double circular(double radius);
};

inline constexpr int kCompactBelow = 720;
inline constexpr int kExpandedFrom = 1180;
inline bool isCompactWidth(int width) {
  return width < kCompactBelow;
}
inline bool isExpandedWidth(int width) {
  return width >= kExpandedFrom;
}

// Maps the families the theme names to the fonts installed here (once per process).
void installThemeFonts();

// The theme in force; widgets that paint themselves read it and repaint on `changed`.
class ThemeHost : public QObject {
  Q_OBJECT
 public:
  static ThemeHost& instance();
  const Theme& theme() const { return theme_; }
  void setTheme(const Theme& theme);

 Q_SIGNALS:
  void changed();

 private:
  ThemeHost();
  Theme theme_;
};

inline const Theme& currentTheme() {
  return ThemeHost::instance().theme();
}

// "JetBrainsMono" at 12.5, tabular figures.
QFont monoFont(double size = 12.5, int weight = 400);

}  // namespace tolvara

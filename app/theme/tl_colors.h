// The named colour tokens every screen paints with, and the variants the appearance settings
// derive from them (navigation chrome styles, high contrast, seamless surfaces).
#pragma once

#include <QColor>
#include <QGradientStops>
#include <QLinearGradient>
#include <optional>

#include "theme/accent_choice.h"

namespace tolvara {

// A linear gradient in unit coordinates of the box it fills.
struct TlGradient {
  QPointF from;
  QPointF to;
  QGradientStops stops;
  QLinearGradient in(const QRectF& box) const;
};

struct TlColors {
  QColor background, surface, surfaceRaised, surfaceSunken, surfaceHover;
  QColor border, borderStrong, divider;
  bool seamless = false;
  QColor text, textMuted, textFaint;
  QColor accent, accentStrong, accentSoft, onAccent;
  QColor highlight, onHighlight;
  QColor chrome, chromeSelected, chromeText, chromeTextMuted, chromeBorder;
  QColor chromeIndicator, onChromeIndicator, chromeSelectedText, chromeBadge, onChromeBadge;
  TlGradient actionGradient;
  QColor success, successSoft, warning, warningSoft, danger, dangerSoft, info, infoSoft;
  QColor shadow, scrim;
  TlGradient accentGradient;
  bool isDark = false;

  static TlColors light(AccentChoice accent = AccentChoice::tolvara,
                        std::optional<QColor> customAccent = std::nullopt);
  static TlColors dark(AccentChoice accent = AccentChoice::tolvara,
                       std::optional<QColor> customAccent = std::nullopt);

  TlColors withThemeChrome() const;
  TlColors withColorChrome(const QColor& color) const;
  TlColors withAccentChrome() const;
  TlColors withTransparentChrome(std::optional<QColor> tint) const;
  TlColors withHighContrast() const;
  TlColors withSeamless() const;
  // The opaque mix of the tint towards `surface` under which text stays readable.
  QColor seeThroughTint(const QColor& tint) const;
  // The selected fill of chips and segments: the accent, pushed until it reaches 3.05.
  QColor selectedFill() const;
};

TlGradient yellowActionGradient();
TlGradient accentGradientOf(const QColor& c);

}  // namespace tolvara

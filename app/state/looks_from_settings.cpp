#include "state/looks_from_settings.h"

#include <QColor>
#include <cstdint>
#include <optional>

namespace tolvara {

namespace {
std::optional<QColor> colorFromSetting(std::optional<std::int64_t> value) {
  if (!value) return std::nullopt;
  return QColor::fromRgba(static_cast<QRgb>(*value));
}
std::optional<QColor> colorFromSetting(std::optional<std::uint32_t> value) {
  if (!value) return std::nullopt;
  return QColor::fromRgba(static_cast<QRgb>(*value));
}
}  // namespace

ThemeOptions themeOptionsFrom(const AppSettings& s, bool dark, bool highContrast) {
  ThemeOptions o;
  o.dark = dark;
  o.accent = s.accent;
  o.cornerStyle = s.cornerStyle;
  o.chrome = s.navigationChrome;
  o.chromeColor = colorFromSetting(s.navigationChromeColor);
  o.chromeTint = colorFromSetting(s.navigationChromeTint);
  o.customAccent = colorFromSetting(s.customAccentColor);
  o.density = s.interfaceDensity;
  o.seamless = s.seamlessSurfaces;
  o.highContrast = highContrast;
  return o;
}

TextCardStyle newTextCardStyle(const AppSettings& settings) {
  return TextCardStyle{}.copyWith(
      {.shape = settings.textCardShape, .layout = settings.textCardLayout});
}

}  // namespace tolvara

#include "theme/accent_choice.h"

#include <array>

#include "theme/color_math.h"

namespace tolvara {

namespace {
struct AccentRow {
  AccentChoice choice;
  const char* label;
  QRgb light;
  QRgb dark;
};
constexpr std::array<AccentRow, 6> kAccents{{
    {AccentChoice::tolvara, "TOLVARA purple", 0xFF7D00FF, 0xFF9D4DFF},
    {AccentChoice::coral, "Coral", 0xFFF2542D, 0xFFFF7A59},
    {AccentChoice::ocean, "Ocean", 0xFF1677FF, 0xFF4C9BFF},
    {AccentChoice::jade, "Jade", 0xFF0F9F6E, 0xFF2FD39A},
    {AccentChoice::magenta, "Magenta", 0xFFD6338A, 0xFFF0629F},
    {AccentChoice::amber, "Amber", 0xFFC77800, 0xFFFFB02E},
}};
const QColor kDarkSurface(0x15, 0x10, 0x1F);
}  // namespace

QString accentLabel(AccentChoice choice) {
  for (const auto& row : kAccents)
    if (row.choice == choice) return QString::fromLatin1(row.label);
  return QStringLiteral("Custom");
}

const std::vector<AccentChoice>& accentPresets() {
  static const std::vector<AccentChoice> presets{AccentChoice::tolvara, AccentChoice::coral,
                                                 AccentChoice::ocean,   AccentChoice::jade,
                                                 AccentChoice::magenta, AccentChoice::amber};
  return presets;
}

AccentShades accentShades(AccentChoice choice, std::optional<QColor> customColor) {
  if (choice == AccentChoice::custom) {
    if (customColor) return accentShadesOf(*customColor);
    choice = AccentChoice::tolvara;
  }
  for (const auto& row : kAccents)
    if (row.choice == choice) return {QColor::fromRgba(row.dark), QColor::fromRgba(row.light)};
  return {};
}

AccentShades accentShadesOf(const QColor& color) {
  const QColor c = opaque(color);
  AccentShades out{QColor(Qt::white), QColor(Qt::black)};
  for (int i = 0; i < 25; ++i) {
    const QColor mix = mixColors(c, Qt::black, i / 25.0);
    if (contrastRatio(mix, Qt::white) >= 4.5) {
      out.onLight = mix;
      break;
    }
  }
  for (int i = 0; i < 25; ++i) {
    const QColor mix = mixColors(c, Qt::white, i / 25.0);
    if (contrastRatio(mix, kDarkSurface) >= 4.5) {
      out.onDark = mix;
      break;
    }
  }
  return out;
}

}  // namespace tolvara

// The accent colours a user can choose, and how any colour becomes a readable accent pair.
#pragma once

#include <QColor>
#include <QString>
#include <optional>
#include <vector>

#include "values/setting_values.h"

namespace tolvara {

struct AccentShades {
  QColor onDark;   // for dark backgrounds
  QColor onLight;  // for light backgrounds
};

QString accentLabel(AccentChoice choice);
// The six named choices, in order.
const std::vector<AccentChoice>& accentPresets();
// A custom choice without a stored colour behaves as `tolvara`.
AccentShades accentShades(AccentChoice choice, std::optional<QColor> customColor = std::nullopt);
// Darkened (light palette) and lightened (dark palette) shades that reach 4.5 contrast.
AccentShades accentShadesOf(const QColor& color);

}  // namespace tolvara

// Tones of pills, badges and dots: each a token colour and its soft fill.
#pragma once

#include <QColor>

#include "model/platform_tier.h"
#include "theme/icons.h"
#include "theme/tl_colors.h"

namespace tolvara {

enum class Tone { neutral, accent, success, warning, danger, info };

struct ToneColors {
  QColor color;
  QColor soft;
};
ToneColors toneColors(Tone tone, const TlColors& tl);

// The words, sentence, tone and icon of a sign-in tier.
QString tierWord(PlatformTier tier);
QString tierSentence(PlatformTier tier);
Tone tierTone(PlatformTier tier);
TlIcon tierIcon(PlatformTier tier);

}  // namespace tolvara

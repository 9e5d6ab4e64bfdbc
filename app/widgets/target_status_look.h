// How the state of a post on one account reads wherever it is shown (chips, rows, pills): the
// word, the tone and the icon.
#pragma once

#include <QString>

#include "model/post_target.h"
#include "theme/icons.h"
#include "widgets/tone.h"

namespace tolvara {

struct TargetStatusLook {
  QString label;
  Tone tone;
  TlIcon icon;
};
[[nodiscard]] TargetStatusLook targetStatusLook(TargetStatus status);

}  // namespace tolvara

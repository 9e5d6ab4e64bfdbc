// How the lines of a card's words can line up: the name, description and icon each control that
// offers the choice shows.
#pragma once

#include <array>

#include "state/app_settings.h"
#include "theme/icons.h"

namespace tolvara {

struct CardAlignmentChoice {
  TextCardAlignment alignment;
  const char* label;        // "Left"
  const char* description;  // "Lines start at the left edge"
  TlIcon icon;
};

// In the order the controls offer them.
inline constexpr std::array<CardAlignmentChoice, 5> kCardAlignmentChoices{{
    {TextCardAlignment::left, "Left", "Lines start at the left edge", TlIcon::alignLeft},
    {TextCardAlignment::center, "Centre", "Lines are centred", TlIcon::alignCenter},
    {TextCardAlignment::right, "Right", "Lines end at the right edge", TlIcon::alignRight},
    {TextCardAlignment::justify, "Justify", "Lines fill the width, except the last one",
     TlIcon::alignJustify},
    {TextCardAlignment::distributed, "Distributed", "Every line fills the width, the last one too",
     TlIcon::alignJustify},
}};

[[nodiscard]] constexpr const CardAlignmentChoice& cardAlignmentChoice(TextCardAlignment a) {
  for (const auto& choice : kCardAlignmentChoices)
    if (choice.alignment == a) return choice;
  return kCardAlignmentChoices.front();
}

}  // namespace tolvara

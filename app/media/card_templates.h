// The ten built-in card templates, each of which yields a complete design for a text card or an
// audio card, and the card-shape classes the layout tells apart.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/card_design.h"

namespace tolvara {

struct CardTemplate {
  std::string id;  // stored in a design's "template"
  std::string label;
  std::string description;
  std::function<CardDesign(CardKind)> build;

  // A new design for the kind, with its template set to this id. Text cards show the cover
  // only for vinyl and polaroid and the waveform only for gradientWave.
  [[nodiscard]] CardDesign design(CardKind kind) const;
};

// In the order the designer offers them; built once, on first use.
[[nodiscard]] const std::vector<CardTemplate>& kCardTemplates();

[[nodiscard]] const CardTemplate* cardTemplateById(const std::optional<std::string>& id);
// "Custom" for a design from no built-in template.
[[nodiscard]] std::string cardTemplateLabel(const CardDesign& design);

enum class CardShape { square, portrait, story };

template <>
struct EnumTraits<CardShape> {
  static constexpr std::array<std::string_view, 3> names{"square", "portrait", "story"};
};

// By width ÷ height: square from 0.9, portrait from 0.6, story below (and for no size at all).
[[nodiscard]] CardShape cardShapeOf(double width, double height);

}  // namespace tolvara

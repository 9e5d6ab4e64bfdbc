// The user's saved card designs as the settings keep them: reading the ones of a kind, and the
// stored list after saving or deleting one. Entries this version cannot read stay as stored, since
// a newer version may have written them.
#pragma once

#include <string>
#include <vector>

#include "media/card_design.h"
#include "util/json.h"

namespace tolvara {

// The presets of the kind that can be read, in stored order.
[[nodiscard]] std::vector<CardPreset> cardPresetsOfKind(const std::vector<Json>& stored,
                                                        CardKind kind);

// The stored list with `preset` at its end, replacing any of the same name and kind.
[[nodiscard]] std::vector<Json> cardPresetsWithSaved(const std::vector<Json>& stored,
                                                     const CardPreset& preset);

// The stored list without the presets of that name and kind.
[[nodiscard]] std::vector<Json> cardPresetsWithout(const std::vector<Json>& stored,
                                                   const std::string& name, CardKind kind);

}  // namespace tolvara

#include "ui/cards/card_presets.h"

#include <optional>

namespace tolvara {

namespace {

bool isPresetOf(const Json& entry, const std::string& name, CardKind kind) {
  const std::optional<CardPreset> preset = CardPreset::tryParse(entry);
  return preset && preset->name == name && preset->design.kind == kind;
}

}  // namespace

std::vector<CardPreset> cardPresetsOfKind(const std::vector<Json>& stored, CardKind kind) {
  std::vector<CardPreset> presets;
  for (const Json& entry : stored) {
    if (auto preset = CardPreset::tryParse(entry); preset && preset->design.kind == kind) {
      presets.push_back(std::move(*preset));
    }
  }
  return presets;
}

std::vector<Json> cardPresetsWithSaved(const std::vector<Json>& stored, const CardPreset& preset) {
  std::vector<Json> next = cardPresetsWithout(stored, preset.name, preset.design.kind);
  next.push_back(preset.toJson());
  return next;
}

std::vector<Json> cardPresetsWithout(const std::vector<Json>& stored, const std::string& name,
                                     CardKind kind) {
  std::vector<Json> next;
  next.reserve(stored.size());
  for (const Json& entry : stored) {
    if (!isPresetOf(entry, name, kind)) next.push_back(entry);
  }
  return next;
}

}  // namespace tolvara

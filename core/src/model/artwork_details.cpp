#include "model/artwork_details.h"

namespace tolvara {

ArtworkDetails ArtworkDetails::copyWith(const Changes& changes) const {
  ArtworkDetails out = *this;
  if (changes.maturity) out.maturity = *changes.maturity;
  if (changes.aiGenerated) out.aiGenerated = *changes.aiGenerated;
  if (changes.disallowAiTraining) out.disallowAiTraining = *changes.disallowAiTraining;
  return out;
}

Json ArtworkDetails::toJson() const {
  Json out = Json::object();
  out["maturity"] = enumName(maturity);
  out["aiGenerated"] = aiGenerated;
  out["disallowAiTraining"] = disallowAiTraining;
  return out;
}

ArtworkDetails ArtworkDetails::fromJson(const Json& json) {
  json::requireObject(json, "artwork details");
  ArtworkDetails details;
  details.maturity = json::enumLenient(json, "maturity", ArtworkMaturity::general);
  details.aiGenerated = json::boolOr(json, "aiGenerated", false);
  details.disallowAiTraining = json::boolOr(json, "disallowAiTraining", true);
  return details;
}

}  // namespace tolvara

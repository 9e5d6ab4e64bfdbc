#include "adapters/progress_shape.h"

#include <algorithm>

#include "model/post_variant.h"

namespace tolvara {

std::string progressSlotKey(const MediaAttachment& media,
                            const std::optional<std::string>& placement) {
  return placement ? *placement + ":" + media.id : media.id;
}

ProgressSlot ProgressSlot::of(const MediaAttachment& media,
                              const std::optional<std::string>& placement) {
  return ProgressSlot{.key = progressSlotKey(media, placement), .bytes = media.sizeBytes};
}

ProgressShape ProgressShape::forVariant(const PostVariant& variant, ProgressFamily family,
                                        bool interleaved, std::optional<std::int64_t> steps) {
  const auto parts =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(variant.threadParts.size()));
  const auto firstPart = static_cast<std::int64_t>(variant.postedThreadIds.size());
  ProgressShape shape{.family = family, .interleaved = interleaved};
  for (std::int64_t part = firstPart; part < parts; ++part) {
    for (const auto& media : variant.mediaOfPart(part)) {
      const bool known = std::any_of(shape.slots.begin(), shape.slots.end(),
                                     [&](const auto& s) { return s.key == media.id; });
      if (!known) shape.slots.push_back(ProgressSlot::of(media));
    }
  }
  shape.steps = steps.value_or(parts);
  shape.startingSteps = firstPart;
  return shape;
}

ProgressFamily ProgressShape::effectiveFamily() const {
  if (family == ProgressFamily::opaque) return family;
  return slots.empty() ? ProgressFamily::textOnly : family;
}

std::int64_t ProgressShape::plannedBytes() const {
  std::int64_t sum = 0;
  for (const auto& slot : slots) sum += slot.bytes;
  return sum;
}

ProgressShape ProgressShape::followedBy(const ProgressShape& other) const {
  ProgressShape shape = *this;
  for (const auto& slot : other.slots) {
    const bool known = std::any_of(shape.slots.begin(), shape.slots.end(),
                                   [&](const auto& s) { return s.key == slot.key; });
    if (!known) shape.slots.push_back(slot);
  }
  shape.family = effectiveFamily() == ProgressFamily::textOnly ? other.family : family;
  shape.steps = steps + other.steps;
  shape.startingSteps = startingSteps + other.startingSteps;
  shape.interleaved = true;
  return shape;
}

}  // namespace tolvara

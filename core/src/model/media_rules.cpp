#include "model/media_rules.h"

namespace tolvara {

MediaRules MediaRules::copyWith(const Changes& changes) const {
  MediaRules out = *this;
  if (changes.note) out.note = changes.note;
  if (changes.maxVideoSeconds) out.maxVideoSeconds = changes.maxVideoSeconds;
  if (changes.videoMaxBytes) out.videoMaxBytes = changes.videoMaxBytes;
  return out;
}

}  // namespace tolvara

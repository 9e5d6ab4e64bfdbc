#include "audio/audio_tag_extraction.h"

namespace tolvara {

bool AudioTagExtraction::isEmpty() const {
  return tags.isEmpty() && !cover;
}

}  // namespace tolvara

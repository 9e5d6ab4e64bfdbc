#include "values/audio_probe_result.h"

namespace tolvara {

namespace {

std::string textOf(const std::optional<std::string>& value) {
  return value.value_or("null");
}

std::string textOf(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : "null";
}

}  // namespace

std::string AudioProbe::toString() const {
  return "AudioProbe(" + mimeType + ", " + textOf(codec) + ", " + textOf(durationMs) + "ms, " +
         textOf(sampleRate) + "Hz, " + textOf(channels) + "ch)";
}

}  // namespace tolvara

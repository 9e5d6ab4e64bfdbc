#include "state/renditions/rendition_outputs.h"

namespace tolvara {
namespace {
// Every step of a sequence runs on the thread that started it, so the thread names the sequence.
thread_local RenditionOutputs* currentOutputs = nullptr;
}  // namespace

void noteRenditionOutputs(const std::vector<std::filesystem::path>& paths) {
  if (currentOutputs != nullptr && !paths.empty()) currentOutputs->willWrite(paths);
}

void noteRenditionOutput(const std::filesystem::path& path) {
  noteRenditionOutputs({path});
}

RenditionOutputsScope::RenditionOutputsScope(RenditionOutputs& outputs)
    : previous_(currentOutputs) {
  currentOutputs = &outputs;
}

RenditionOutputsScope::~RenditionOutputsScope() {
  currentOutputs = previous_;
}

}  // namespace tolvara

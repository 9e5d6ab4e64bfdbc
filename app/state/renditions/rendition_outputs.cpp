#include "state/renditions/rendition_outputs.h"

namespace tolvara {
namespace {
// The steps of a sequence run on the thread that started it, and the jobs they hand to other
// threads carry the sequence along: the thread names the sequence.
thread_local RenditionOutputs* currentOutputs = nullptr;
}  // namespace

void noteRenditionOutputs(const std::vector<std::filesystem::path>& paths) {
  if (currentOutputs != nullptr && !paths.empty()) currentOutputs->willWrite(paths);
}

void noteRenditionOutput(const std::filesystem::path& path) {
  noteRenditionOutputs({path});
}

RenditionOutputs* currentRenditionOutputs() {
  return currentOutputs;
}

RenditionOutputsScope::RenditionOutputsScope(RenditionOutputs& outputs)
    : previous_(currentOutputs) {
  currentOutputs = &outputs;
}

RenditionOutputsScope::~RenditionOutputsScope() {
  currentOutputs = previous_;
}

}  // namespace tolvara

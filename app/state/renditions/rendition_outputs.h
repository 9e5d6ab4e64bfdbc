// The files a preparing sequence is about to write, heard before their first byte: the sequence
// names them in its journal, so a process killed while a step writes leaves nothing that the
// next start cannot find and delete.
#pragma once

#include <filesystem>
#include <vector>

namespace tolvara {

class RenditionOutputs {
 public:
  virtual ~RenditionOutputs() = default;
  // Called from every thread the sequence's jobs run on.
  virtual void willWrite(const std::vector<std::filesystem::path>& paths) = 0;
};

// Tells the sequence running on this thread that `paths` are about to be written; on a thread
// that runs no sequence (a step called on its own) nothing happens. Failures to note propagate:
// a file that cannot be journaled is not written.
void noteRenditionOutputs(const std::vector<std::filesystem::path>& paths);
void noteRenditionOutput(const std::filesystem::path& path);
// What this thread's notes reach (null on a thread that runs no sequence): a job handed to
// another thread takes it along.
[[nodiscard]] RenditionOutputs* currentRenditionOutputs();

// Makes `outputs` hear the notes of this thread while it lives; the one before comes back after.
class RenditionOutputsScope {
 public:
  explicit RenditionOutputsScope(RenditionOutputs& outputs);
  ~RenditionOutputsScope();
  RenditionOutputsScope(const RenditionOutputsScope&) = delete;
  RenditionOutputsScope& operator=(const RenditionOutputsScope&) = delete;

 private:
  RenditionOutputs* previous_;
};

}  // namespace tolvara

// The heavy engines (the video engine over FFmpeg, the PDF reader over poppler) are plugin
// modules opened the first time they are needed, so that starting the program loads none of
// their libraries. This finds, opens and keeps them.
#pragma once

#include <filesystem>
#include <string>

namespace tolvara {

// What opening an engine answered: its entry point, or the sentence the user reads.
struct EnginePlugin {
  void* entry = nullptr;
  std::string error;
};

// Opens the module "libtolvara_<name>.so" from the engines folder once (later calls for the same
// folder answer the same) and resolves `symbol` in it. Thread-safe. A module is never closed: the
// objects it made may outlive any owner. `what` names the engine in the error sentence ("TOLVARA's
// video engine").
[[nodiscard]] EnginePlugin openEnginePlugin(const std::string& name, const char* symbol,
                                            const std::string& what);

// The sentence for a module that is there but was built for another version.
[[nodiscard]] std::string foreignEngineSentence(const std::string& what);
// The sentence for a module that is not there or cannot be opened.
[[nodiscard]] std::string missingEngineSentence(const std::string& what);

// Opens the module and calls its entry with the interface version this build speaks; a module
// of another version answers null. Without an engine, `error` (when given) gets the sentence.
template <typename T>
[[nodiscard]] T* makeFromEnginePlugin(const std::string& name, const char* symbol,
                                      const std::string& what, int interfaceVersion,
                                      std::string* error) {
  const EnginePlugin plugin = openEnginePlugin(name, symbol, what);
  T* made = plugin.entry ? reinterpret_cast<T* (*)(int)>(plugin.entry)(interfaceVersion) : nullptr;
  if (!made && error) *error = plugin.entry ? foreignEngineSentence(what) : plugin.error;
  return made;
}

// The folder the engines are opened from: beside the executable as installed (and as laid out
// in the build tree), unless a test or benchmark that runs elsewhere points it at the build
// (an empty path goes back to the executable's).
[[nodiscard]] std::filesystem::path enginePluginFolder();
void setEnginePluginFolder(std::filesystem::path folder);

}  // namespace tolvara

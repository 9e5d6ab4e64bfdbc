// Points the engine modules' folder elsewhere for one test (a folder with missing or broken
// modules) and back to the executable's afterwards.
#pragma once

#include <QString>

#include "platform/engine_plugin.h"

namespace tolvara::testing_support {

class ScopedEngineFolder {
 public:
  explicit ScopedEngineFolder(const QString& folder) {
    setEnginePluginFolder(folder.toStdString());
  }
  ~ScopedEngineFolder() { setEnginePluginFolder({}); }
  ScopedEngineFolder(const ScopedEngineFolder&) = delete;
  ScopedEngineFolder& operator=(const ScopedEngineFolder&) = delete;
};

}  // namespace tolvara::testing_support

// The stored interface zoom, applied as soon as the application object exists, so the first
// window is already drawn at it.
#pragma once

#include <filesystem>

namespace tolvara {

// The `uiZoom` of the data folder's settings (validated); 1.0 when the file is missing or
// unreadable. Reads one small file and needs no services.
double storedInterfaceZoom(const std::filesystem::path& dataFolder);

// Renders every window at the stored zoom; call after QApplication is made, before any window.
void applyStoredInterfaceZoom();

}  // namespace tolvara

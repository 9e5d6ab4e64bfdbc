// The folders where this system keeps its installed fonts, as fontconfig knows them.
#pragma once

#include <filesystem>
#include <vector>

namespace tolvara {

std::vector<std::filesystem::path> installedFontDirectories();

}  // namespace tolvara

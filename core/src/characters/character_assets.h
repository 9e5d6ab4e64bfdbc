// Loads the character panel's three assets ("keywords.json", "symbols.json",
// "text_styles.json") from the folder the application ships them in.
#pragma once

#include <filesystem>

#include "characters/character_catalog.h"

namespace tolvara {

// Throws JsonReadError when a file is missing, is not JSON or does not have the asset's form.
[[nodiscard]] BundledCharacterCatalog loadCharacterCatalog(const std::filesystem::path& folder);

}  // namespace tolvara

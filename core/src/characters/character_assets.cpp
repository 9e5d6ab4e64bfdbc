#include "characters/character_assets.h"

#include <fstream>
#include <sstream>

#include "util/json.h"

namespace tolvara {
namespace {

Json readAsset(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw JsonReadError("cannot read " + file.filename().string());
  std::stringstream buffer;
  buffer << in.rdbuf();
  try {
    return Json::parse(buffer.str());
  } catch (const Json::exception&) {
    throw JsonReadError(file.filename().string() + " is not valid JSON");
  }
}

}  // namespace

BundledCharacterCatalog loadCharacterCatalog(const std::filesystem::path& folder) {
  return BundledCharacterCatalog::fromJson(readAsset(folder / "keywords.json"),
                                           readAsset(folder / "symbols.json"),
                                           readAsset(folder / "text_styles.json"));
}

}  // namespace tolvara

#include "state/composer/character_catalog_state.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "characters/character_assets.h"
#include "state/background.h"

#ifndef TOLVARA_CHARACTER_DATA_FROM_BINARY
#define TOLVARA_CHARACTER_DATA_FROM_BINARY "../share/tolvara/characters"
#endif

namespace tolvara {

namespace {

constexpr const char* kCharacterDataNotice =
    "The character catalogue (symbols, text styles and emoji and symbol search words) is made "
    "from the Unicode Character Database files Blocks.txt, UnicodeData.txt and NamesList.txt, "
    "Unicode's code page tables CP437, CP1252 and IBMGRAPH, and the Unicode CLDR English "
    "annotations, by the generator tool/generate_character_catalog in tolvara_core. The versions "
    "and SHA-256 of each source file are recorded in the data files.\n"
    "The data is Copyright \u00a9 Unicode, Inc., used under the Unicode License v3, whose text "
    "follows.";

}  // namespace

std::filesystem::path characterDataFolder(const std::filesystem::path& executableDir) {
  return (executableDir / TOLVARA_CHARACTER_DATA_FROM_BINARY).lexically_normal();
}

std::filesystem::path installedCharacterDataFolder() {
  return characterDataFolder(QCoreApplication::applicationDirPath().toStdString());
}

std::vector<std::string> withFavouriteToggled(const std::vector<std::string>& favourites,
                                              const std::string& character) {
  if (std::find(favourites.begin(), favourites.end(), character) != favourites.end()) {
    std::vector<std::string> without = favourites;
    std::erase(without, character);
    return without;
  }
  std::vector<std::string> next{character};
  next.insert(next.end(), favourites.begin(), favourites.end());
  if (next.size() > kMaxCharacterFavourites) next.resize(kMaxCharacterFavourites);
  return next;
}

CharacterCatalogState::CharacterCatalogState(std::filesystem::path folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {}

void CharacterCatalogState::load() {
  if (loading_) return;
  loading_ = true;
  runInBackground(
      this,
      [folder = folder_] {
        return std::make_shared<const BundledCharacterCatalog>(loadCharacterCatalog(folder));
      },
      [this](std::shared_ptr<const BundledCharacterCatalog> catalog) {
        catalog_ = std::move(catalog);
        Q_EMIT changed();
      },
      [this](std::exception_ptr error) {
        error_ = describeError(error);
        Q_EMIT changed();
      });
}

void registerCharacterDataLicense(std::filesystem::path noticeFile) {
  static std::atomic<bool> registered{false};
  if (registered.exchange(true)) return;
  registerLicense(LicenseEntry{{"Unicode Character Database", "Unicode CLDR"}, [noticeFile] {
                                 std::ifstream in(noticeFile, std::ios::binary);
                                 if (!in)
                                   throw std::runtime_error("Could not read " +
                                                            noticeFile.filename().string());
                                 std::stringstream content;
                                 content << in.rdbuf();
                                 std::string text(kCharacterDataNotice);
                                 text += "\n\n";
                                 text += content.str();
                                 return text;
                               }});
}

}  // namespace tolvara

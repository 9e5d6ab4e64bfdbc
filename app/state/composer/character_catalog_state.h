// The composer's character tabs: the catalogue shipped with the application (loaded once, in the
// background), the favourite characters, and the notice for the Unicode data it is made from.
#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "characters/character_catalog.h"
#include "state/license_registry.h"

namespace tolvara {

inline constexpr std::size_t kMaxCharacterFavourites = 120;

// A favourite is removed (every copy of it); a new one goes first, the oldest falls off past 120.
[[nodiscard]] std::vector<std::string> withFavouriteToggled(
    const std::vector<std::string>& favourites, const std::string& character);

// Where the character data ships: beside the executable in `executableDir`, at the place the
// installation gives it relative to the executable (the build tree has the same layout).
[[nodiscard]] std::filesystem::path characterDataFolder(const std::filesystem::path& executableDir);
// The same for the running executable.
[[nodiscard]] std::filesystem::path installedCharacterDataFolder();
// The notice file for the Unicode data, in the same folder.
inline constexpr const char* kCharacterDataNoticeFile = "LICENSE-Unicode.txt";

// The character tabs' catalogue, read from its folder on a worker the first time anyone asks for
// it (only those tabs use it, so start-up does not wait for it). A read that fails stays failed
// and every reader sees why.
class CharacterCatalogState : public QObject {
  Q_OBJECT

 public:
  explicit CharacterCatalogState(std::filesystem::path folder, QObject* parent = nullptr);

  // Starts reading the catalogue unless it was started before; `changed` tells when it is in.
  void load();

  [[nodiscard]] bool loaded() const { return catalog_ != nullptr; }
  [[nodiscard]] std::shared_ptr<const BundledCharacterCatalog> catalog() const { return catalog_; }
  [[nodiscard]] const std::optional<std::string>& error() const { return error_; }

 Q_SIGNALS:
  void changed();

 private:
  std::filesystem::path folder_;
  bool loading_ = false;
  std::shared_ptr<const BundledCharacterCatalog> catalog_;
  std::optional<std::string> error_;
};

// Registers the notice for the Unicode data once per run; the notice file is read only when the
// entry's text is asked for.
void registerCharacterDataLicense(std::filesystem::path noticeFile);

}  // namespace tolvara

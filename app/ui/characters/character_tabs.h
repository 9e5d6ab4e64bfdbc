// The Symbols and Kaomoji tabs of the character panel: groups of the character catalogue, the
// recents and favourites, search, the details bar of a symbol and the kaomoji builder.
#pragma once

#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "characters/character_catalog.h"
#include "ui/characters/emoji_sheet.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvara {

class SettingsNotifier;

// The single code points of the texts that draw on their own (combining marks, joiners,
// variation selectors and controls left out), each once.
[[nodiscard]] std::vector<QString> drawnParts(const std::vector<QString>& texts);

class SymbolsTab : public CharacterTabView {
  Q_OBJECT
 public:
  SymbolsTab(std::shared_ptr<const BundledCharacterCatalog> catalog, SettingsNotifier& settings,
             std::function<void(const QString&)> pick, QWidget* parent = nullptr);
  void setSearch(const QString& trimmed) override;
  QString group() const { return group_; }

 private:
  void select(const QString& group);
  void rebuild();
  void showDetails(const CharacterEntry& entry);
  void fillDetails();
  std::vector<CharacterEntry> entriesOf(const QString& group) const;
  std::shared_ptr<const BundledCharacterCatalog> catalog_;
  SettingsNotifier& settings_;
  std::function<void(const QString&)> pick_;
  std::vector<std::string> recents_;
  QString group_;
  QString search_;
  std::optional<CharacterEntry> details_;
  QVBoxLayout* layout_;
  QWidget* detailsBar_ = nullptr;
  QPointer<QScrollArea> scroll_;
  std::map<QString, int> positions_;
};

class KaomojiTab : public CharacterTabView {
  Q_OBJECT
 public:
  KaomojiTab(std::shared_ptr<const BundledCharacterCatalog> catalog, SettingsNotifier& settings,
             std::function<void(const QString&)> pick, QWidget* parent = nullptr);
  void setSearch(const QString& trimmed) override;
  QString group() const { return group_; }
  // The kaomoji the builder makes of its four choices.
  QString built() const;

 private:
  void select(const QString& group);
  void rebuild();
  QWidget* builder();
  std::shared_ptr<const BundledCharacterCatalog> catalog_;
  SettingsNotifier& settings_;
  std::function<void(const QString&)> pick_;
  std::vector<std::string> recents_;
  QString group_;
  QString search_;
  std::array<int, 4> parts_{1, 0, 0, 0};  // arms, face, eyes, mouth
  QVBoxLayout* layout_;
  QPointer<QScrollArea> scroll_;
  std::map<QString, int> positions_;
};

}  // namespace tolvara

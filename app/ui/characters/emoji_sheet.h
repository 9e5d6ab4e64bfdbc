// The floating character panel of the composer: search, the four tabs (Emoji, Symbols, Kaomoji,
// Text styles), the emoji tab itself, the budget strip at its foot, and how it opens under its
// button, inserts into the target field and closes.
#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "characters/character_catalog.h"
#include "ui/characters/emoji_catalog.h"

class QAbstractButton;
class QLineEdit;
class QVBoxLayout;
class QScrollArea;

namespace tolvara {

class AppServices;
class CharacterCatalogState;
class ComposerPreviews;
class SettingsNotifier;

struct CharacterPanelServices {
  SettingsNotifier* settings = nullptr;
  CharacterCatalogState* catalog = nullptr;
  ComposerPreviews* previews = nullptr;  // for the budget strip
};

struct CharacterPanelActions {
  std::function<void(const QString& text)> pick;  // insert and record in the recents
  std::function<void()> close;
  std::function<QString()> selection;              // the target's selected text, or ""
  std::function<void(const QString& text)> style;  // insert styled text in place of the selection
};

// A tab's content; it filters by the panel's trimmed search text.
class CharacterTabView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  virtual void setSearch(const QString& trimmed) = 0;
  // The target field, its text or its selection may have changed.
  virtual void targetChanged() {}
};

// What the emoji tab shows. The panel keeps it, so a visit to another tab comes back to the same
// list at the same place.
struct EmojiTabState {
  std::optional<EmojiCategory> category;  // none: Recent
  bool favouritesShown = false;
  std::map<QString, int> scrollPositions;  // by list
};

// The emoji tab: skin tone, categories, recents and favourites, search, and the grid.
class EmojiTab : public CharacterTabView {
  Q_OBJECT
 public:
  // `state` belongs to the panel and outlives the tab's use of it (see retire).
  EmojiTab(SettingsNotifier& settings, CharacterCatalogState* catalog,
           std::vector<std::string> recents, std::function<void(const QString&)> pick,
           EmojiTabState& state, QWidget* parent = nullptr);
  void setSearch(const QString& trimmed) override;
  void setDeviceSupport(const EmojiDeviceSupport& support);
  // Leaves the panel's state as the tab shows it now and stops following the settings: a tab on
  // its way out must not write an emptied list's place over it.
  void retire();

 private:
  void rebuild();
  void keepScrollPosition();
  void restoreScrollPosition(int position);
  QString listKey() const;
  SettingsNotifier& settings_;
  CharacterCatalogState* catalog_;
  std::vector<std::string> recents_;
  std::function<void(const QString&)> pick_;
  EmojiTabState& state_;
  bool retired_ = false;
  bool restoring_ = false;  // the list waits to be long enough for its kept place
  QString search_;
  EmojiDeviceSupport support_;
  QVBoxLayout* layout_;
  QPointer<QScrollArea> scroll_;
};

class EmojiPanel : public QFrame {
  Q_OBJECT
 public:
  EmojiPanel(CharacterPanelServices services, CharacterPanelActions actions, bool budgetStrip,
             QWidget* parent = nullptr);
  CharacterTab tab() const { return tab_; }
  void setTab(CharacterTab tab);
  QLineEdit* searchField() const { return search_; }
  CharacterTabView* content() const { return content_; }
  void targetChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Down in the search field goes to the first grid of results.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildTab();
  void restyleTabs();
  CharacterPanelServices services_;
  CharacterPanelActions actions_;
  CharacterTab tab_;
  std::vector<std::string> recents_;  // fixed while the panel is open
  EmojiTabState emojiState_;
  QLineEdit* search_;
  std::vector<QAbstractButton*> tabButtons_;
  QVBoxLayout* contentLayout_;
  QPointer<CharacterTabView> content_;
  bool budgetStrip_;
};

// Where the panel of `size` goes in a window of `window` size, for a button at `buttonTopLeft`
// `buttonHeight` high: below it when there is room, else above, kept 8 from every edge.
[[nodiscard]] QRect emojiPanelGeometry(const QSize& window, const QPoint& buttonTopLeft,
                                       int buttonHeight);

// Opens the panel under `anchor` for `field` (a target the caller names), or closes it when it
// is open for that button; the open panel, if any.
void toggleEmojiPanel(const CharacterPanelServices& services, QWidget* anchor, QWidget* field);
EmojiPanel* openEmojiPanel();
void closeEmojiPanel();
// The hook of the real application.
void toggleEmojiPanel(AppServices& services, QWidget* anchor, QWidget* field);
// The same as a composer hook; the target registry starts following the focus now, so the
// first opening already knows the field the user was in.
std::function<void(QWidget* anchor, QWidget* field)> emojiPanelHook(AppServices& services);

}  // namespace tolvara

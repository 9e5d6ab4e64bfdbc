#include "ui/characters/character_tabs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "characters/kaomoji_catalog.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "ui/characters/character_cells.h"
#include "ui/characters/symbol_support.h"
#include "util/utf8.h"
#include "widgets/anchored_menu.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/plain_text.h"

namespace tolvara {

namespace {

// The groups each tab reopens on during this run.
QString lastSymbolsGroup;
QString lastKaomojiGroup;

const QString kRecent = QStringLiteral("recent");
const QString kFavourites = QStringLiteral("favourites");
const QString kBuild = QStringLiteral("build");

bool drawsOnItsOwn(char32_t c) {
  const auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
  return !(c <= 0x20 || in(0x0300, 0x036F) || in(0x1AB0, 0x1AFF) || in(0x1DC0, 0x1DFF) ||
           in(0x20D0, 0x20FF) || in(0xFE00, 0xFE2F) || c == 0x200D || c == 0x0E31 ||
           in(0x0E34, 0x0E3A) || in(0x0E47, 0x0E4E));
}

bool drawsAll(const QString& text, double size) {
  const auto parts = drawnParts({text});
  return std::all_of(parts.begin(), parts.end(),
                     [size](const QString& part) { return symbolDraws(part, size); });
}

void clear(QVBoxLayout* layout) {
  while (auto* item = layout->takeAt(0)) {
    if (auto* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

QLabel* styledLabel(const QString& text, const QFont& font, const QColor& colour,
                    QWidget* parent = nullptr) {
  auto* label = plainLabel(new QLabel(text, parent));
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(hexColor(colour)));
  return label;
}

AnchoredMenuButton* groupMenu(const std::vector<CharacterGroup>& groups, const QString& selected,
                              const QString& key, bool dividerBeforeBlocks) {
  std::vector<AnchoredMenuItem> items;
  bool blockSeen = false;
  for (const auto& group : groups) {
    AnchoredMenuItem item{QString::fromStdString(group.id), QString::fromStdString(group.title),
                          false};
    if (dividerBeforeBlocks && group.isBlock && !blockSeen) item.dividerBefore = true;
    blockSeen = blockSeen || group.isBlock;
    items.push_back(item);
  }
  auto* menu = new AnchoredMenuButton(std::move(items), selected);
  menu->setObjectName(key);
  return menu;
}

// Once the new list is laid out, back to where the user was in it.
void restoreScroll(QScrollArea* area, int position) {
  QTimer::singleShot(0, area, [area, position] { area->verticalScrollBar()->setValue(position); });
}

QString searchKey(const QString& prefix, const QString& group, bool searching) {
  return prefix + group + (searching ? QStringLiteral("-true") : QStringLiteral("-false"));
}

}  // namespace

std::vector<QString> drawnParts(const std::vector<QString>& texts) {
  std::vector<QString> out;
  std::set<char32_t> seen;
  for (const auto& text : texts)
    for (const char32_t c : toUtf32(text.toStdU16String()))
      if (drawsOnItsOwn(c) && seen.insert(c).second) {
        std::string one;
        appendUtf8(one, c);
        out.push_back(QString::fromStdString(one));
      }
  return out;
}

// ---- Symbols ---------------------------------------------------------------------------------

SymbolsTab::SymbolsTab(std::shared_ptr<const BundledCharacterCatalog> catalog,
                       SettingsNotifier& settings, std::function<void(const QString&)> pick,
                       QWidget* parent)
    : CharacterTabView(parent),
      catalog_(std::move(catalog)),
      settings_(settings),
      pick_(std::move(pick)),
      recents_(settings.state().emojiRecents),
      layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("symbols-tab"));
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  group_ = !lastSymbolsGroup.isEmpty() ? lastSymbolsGroup
           : !recents_.empty()         ? kRecent
                                       : QStringLiteral("popular");
  connect(&settings_, &SettingsNotifier::changed, this, [this] { rebuild(); });
  rebuild();
}

void SymbolsTab::setSearch(const QString& trimmed) {
  if (trimmed == search_) return;
  search_ = trimmed;
  rebuild();
}

void SymbolsTab::select(const QString& group) {
  group_ = group;
  lastSymbolsGroup = group;
  rebuild();
}

std::vector<CharacterEntry> SymbolsTab::entriesOf(const QString& group) const {
  std::vector<CharacterEntry> out;
  const auto fromList = [&](const std::vector<std::string>& list, const char* fallback) {
    for (const auto& text : list) {
      if (const CharacterEntry* entry = catalog_->entryFor(text))
        out.push_back(*entry);
      else
        out.push_back(CharacterEntry{text, fallback, std::nullopt, {}});
    }
  };
  if (group == kRecent) {
    fromList(recents_, "Recent");
  } else if (group == kFavourites) {
    fromList(settings_.state().characterFavourites, "Favourite");
  } else {
    for (const auto& g : catalog_->symbolGroups())
      if (QString::fromStdString(g.id) == group)
        for (const auto& section : g.sections)
          out.insert(out.end(), section.entries.begin(), section.entries.end());
  }
  return out;
}

void SymbolsTab::rebuild() {
  if (scroll_) positions_[scroll_->objectName()] = scroll_->verticalScrollBar()->value();
  const auto focus = parkCharacterFocus(this);
  scroll_ = nullptr;
  clear(layout_);
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  const auto& favourites = settings_.state().characterFavourites;
  const bool searching = !search_.isEmpty();
  const bool unfiltered = searching || group_ == kRecent || group_ == kFavourites;
  const CharacterGroup* block = nullptr;
  if (!searching)
    for (const auto& g : catalog_->symbolGroups())
      if (g.isBlock && QString::fromStdString(g.id) == group_) block = &g;

  if (!searching) {
    std::vector<QWidget*> chips;
    const auto chip = [&](const QString& key, const QString& label, const QString& id) {
      auto* c = new GroupChip(label, id == group_);
      c->setObjectName(key);
      connect(c, &QAbstractButton::clicked, this, [this, id] { select(id); });
      chips.push_back(c);
    };
    if (!recents_.empty()) chip(QStringLiteral("symbols-group-recent"), "Recent", kRecent);
    chip(QStringLiteral("symbols-group-favourites"), "Favourites", kFavourites);
    if (block) {
      auto* c = new GroupChip(QString::fromStdString(block->title), true);
      c->setObjectName(QStringLiteral("symbols-group-") + group_);
      chips.push_back(c);  // shown as chosen; tapping it changes nothing
    }
    for (const auto& g : catalog_->symbolGroups())
      if (!g.isBlock)
        chip(QStringLiteral("symbols-group-") + QString::fromStdString(g.id),
             QString::fromStdString(g.title), QString::fromStdString(g.id));
    auto* menu =
        groupMenu(catalog_->symbolGroups(), group_, QStringLiteral("symbols-groups"), true);
    connect(menu, &AnchoredMenuButton::picked, this, [this](const QString& id) { select(id); });
    layout_->addWidget(makeGroupRow(chips, menu, this));
  }
  layout_->addWidget(makeDivider(this));

  const std::vector<CharacterEntry> entries =
      searching ? catalog_->search(search_.toStdString(), CharacterTab::symbols)
                : entriesOf(group_);
  bool someUndrawn = false;
  const auto cellsOf = [&](const std::vector<CharacterEntry>& list) {
    std::vector<CharacterCell> cells;
    QStringList texts;
    for (const auto& entry : list) texts.append(QString::fromStdString(entry.char_));
    const std::map<QString, bool> drawnHere = symbolsDrawn(texts, 22);
    for (const auto& entry : list) {
      const QString text = QString::fromStdString(entry.char_);
      const bool drawn = drawnHere.at(text);
      if (!drawn && !unfiltered) continue;
      if (!drawn) someUndrawn = true;
      cells.push_back({text, text, QString::fromStdString(entry.name), drawn,
                       contains(favourites, entry.char_)});
    }
    return cells;
  };
  const auto grid = [&](std::vector<CharacterCell> cells, std::vector<CharacterEntry> shown,
                        const QString& name) {
    auto* g = new CharacterGrid(std::move(cells), false);
    g->setObjectName(QStringLiteral("symbols-grid"));
    g->setAccessibleName(name);
    connect(g, &CharacterGrid::picked, this, [this](const QString& text) { pick_(text); });
    connect(g, &CharacterGrid::favouriteToggled, this, [this](const QString& text) {
      toggleCharacterFavourite(settings_, this, text.toStdString());
    });
    connect(g, &CharacterGrid::pointed, this, [this, g, shown = std::move(shown)](int index) {
      const QString text = g->cells()[static_cast<std::size_t>(index)].text;
      for (const auto& entry : shown)
        if (QString::fromStdString(entry.char_) == text) return showDetails(entry);
    });
    return g;
  };

  // What a screen reader calls the one grid of a list.
  QString listName = searching               ? QStringLiteral("Symbols found")
                     : group_ == kRecent     ? QStringLiteral("Recent")
                     : group_ == kFavourites ? QStringLiteral("Favourites")
                                             : QStringLiteral("Symbols");
  if (!searching)
    for (const auto& g : catalog_->symbolGroups())
      if (QString::fromStdString(g.id) == group_) listName = QString::fromStdString(g.title);

  auto* content = new QWidget;
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(4, 0, 4, 4);
  contentLayout->setSpacing(0);
  bool any = false;
  if (block) {
    for (const auto& section : block->sections) {
      auto cells = cellsOf(section.entries);
      if (cells.empty()) continue;
      if (block->sections.size() > 1)
        contentLayout->addWidget(styledLabel(QString::fromStdString(section.title),
                                             theme.text.labelSmall.font(), tl.textMuted));
      contentLayout->addWidget(grid(std::move(cells), section.entries,
                                    block->sections.size() > 1
                                        ? QString::fromStdString(section.title)
                                        : QString::fromStdString(block->title)));
      any = true;
    }
  } else {
    auto cells = cellsOf(entries);
    if (!cells.empty()) {
      contentLayout->addWidget(grid(std::move(cells), entries, listName));
      any = true;
    }
  }
  contentLayout->addStretch(1);
  if (!any) {
    delete content;
    const QString empty = searching ? QStringLiteral("No symbols found")
                          : group_ == kFavourites
                              ? QStringLiteral(
                                    "Long press or right-click a character to add it to your "
                                    "favourites.")
                              : QStringLiteral("Nothing here yet.");
    layout_->addWidget(makeEmptyText(empty, this), 1);
  } else {
    scroll_ = makeScroll(content, searchKey(QStringLiteral("symbols-"), group_, searching), this);
    layout_->addWidget(scroll_, 1);
    restoreScroll(scroll_, positions_[scroll_->objectName()]);
  }
  if (someUndrawn)
    layout_->addWidget(makeNote(QStringLiteral("This device cannot show the characters marked "
                                               "with a plain icon. They still go out in your "
                                               "post, and show on devices that have them."),
                                QStringLiteral("symbols-note"), this));

  // The details bar.
  detailsBar_ = new QWidget(this);
  detailsBar_->setObjectName(QStringLiteral("symbols-details"));
  new QVBoxLayout(detailsBar_);
  fillDetails();
  layout_->addWidget(detailsBar_);
  restoreCharacterFocus(this, focus);
}

void SymbolsTab::fillDetails() {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  auto* barLayout = static_cast<QVBoxLayout*>(detailsBar_->layout());
  clear(barLayout);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(0);
  barLayout->addWidget(makeDivider(detailsBar_));
  auto* row = new QWidget(detailsBar_);
  auto* inner = new QHBoxLayout(row);
  inner->setContentsMargins(12, 6, 8, 6);
  barLayout->addWidget(row);
  if (!details_) {
    auto* hint = styledLabel(QStringLiteral("Point at a character to see its name. Long press or "
                                            "right-click to add it to your favourites."),
                             theme.text.bodySmall.font(), tl.textMuted);
    hint->setWordWrap(true);
    inner->addWidget(hint, 1);
    return;
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name =
      styledLabel(QString::fromStdString(details_->name), theme.text.labelLarge.font(), tl.text);
  name->setObjectName(QStringLiteral("symbols-details-name"));
  name->setMinimumWidth(10);
  const QString codes = QString::fromStdString(details_->codePoints()) +
                        QStringLiteral("  \u00B7  ") + QString::fromStdString(details_->htmlCode());
  auto* code = styledLabel(codes, monoFont(11), tl.textMuted);
  code->setObjectName(QStringLiteral("symbols-details-codes"));
  code->setMinimumWidth(10);
  texts->addWidget(name);
  texts->addWidget(code);
  inner->addLayout(texts, 1);
  const bool favourite = contains(settings_.state().characterFavourites, details_->char_);
  auto* star = new ToolButton(
      favourite ? TlIcon::check : TlIcon::add,
      favourite ? QStringLiteral("Remove from favourites") : QStringLiteral("Add to favourites"),
      30, row);
  star->setObjectName(QStringLiteral("symbols-details-star"));
  star->setSelected(favourite);
  const std::string text = details_->char_;
  connect(star, &QAbstractButton::clicked, this,
          [this, text] { toggleCharacterFavourite(settings_, this, text); });
  inner->addWidget(star);
}

void SymbolsTab::showDetails(const CharacterEntry& entry) {
  if (details_ && details_->char_ == entry.char_) return;
  details_ = entry;
  fillDetails();
}

// ---- Kaomoji ---------------------------------------------------------------------------------

KaomojiTab::KaomojiTab(std::shared_ptr<const BundledCharacterCatalog> catalog,
                       SettingsNotifier& settings, std::function<void(const QString&)> pick,
                       QWidget* parent)
    : CharacterTabView(parent),
      catalog_(std::move(catalog)),
      settings_(settings),
      pick_(std::move(pick)),
      recents_(settings.state().emojiRecents),
      layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("kaomoji-tab"));
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  group_ = !lastKaomojiGroup.isEmpty() ? lastKaomojiGroup
           : !recents_.empty()         ? kRecent
                                       : QStringLiteral("kaomoji:joy");
  connect(&settings_, &SettingsNotifier::changed, this, [this] { rebuild(); });
  rebuild();
}

void KaomojiTab::setSearch(const QString& trimmed) {
  if (trimmed == search_) return;
  search_ = trimmed;
  rebuild();
}

void KaomojiTab::select(const QString& group) {
  group_ = group;
  lastKaomojiGroup = group;
  rebuild();
}

QString KaomojiTab::built() const {
  const auto arms = KaomojiBuilder::arms();
  const auto faces = KaomojiBuilder::faces();
  const auto eyes = KaomojiBuilder::eyes();
  const auto mouths = KaomojiBuilder::mouths();
  const auto at = [](auto list, int i) {
    return list[std::min<std::size_t>(static_cast<std::size_t>(i), list.size() - 1)];
  };
  return QString::fromStdString(KaomojiBuilder::build(at(arms, parts_[0]), at(faces, parts_[1]),
                                                      at(eyes, parts_[2]), at(mouths, parts_[3])));
}

QWidget* KaomojiTab::builder() {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(8);
  auto* previewRow = new QHBoxLayout;
  auto* preview = styledLabel(built(), characterCellFont(26), tl.text);
  preview->setObjectName(QStringLiteral("kaomoji-build-preview"));
  preview->setMinimumWidth(10);
  previewRow->addWidget(preview, 1);
  auto* insert = makeOutlinedButton(QStringLiteral("Insert"));
  insert->setObjectName(QStringLiteral("kaomoji-build-insert"));
  connect(insert, &QAbstractButton::clicked, this, [this] { pick_(built()); });
  previewRow->addWidget(insert);
  layout->addLayout(previewRow);

  struct Row {
    const char* label;
    std::vector<std::pair<QString, QString>> sides;  // left, right (mouth: itself, empty)
  };
  std::vector<Row> rows;
  const auto pairs = [](auto list) {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& pair : list)
      out.emplace_back(QString::fromUtf8(pair.left.data(), static_cast<int>(pair.left.size())),
                       QString::fromUtf8(pair.right.data(), static_cast<int>(pair.right.size())));
    return out;
  };
  rows.push_back({"Arms", pairs(KaomojiBuilder::arms())});
  rows.push_back({"Face", pairs(KaomojiBuilder::faces())});
  rows.push_back({"Eyes", pairs(KaomojiBuilder::eyes())});
  std::vector<std::pair<QString, QString>> mouths;
  for (const auto mouth : KaomojiBuilder::mouths())
    mouths.emplace_back(QString::fromUtf8(mouth.data(), static_cast<int>(mouth.size())), QString());
  rows.push_back({"Mouth", mouths});
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const QString label = QString::fromUtf8(rows[r].label);
    layout->addWidget(styledLabel(label, theme.text.labelSmall.font(), tl.textMuted));
    std::vector<QWidget*> chips;
    for (std::size_t i = 0; i < rows[r].sides.size(); ++i) {
      const auto& [left, right] = rows[r].sides[i];
      // Offered only when every side it has draws here.
      if ((!left.isEmpty() && !drawsAll(left, 16)) || (!right.isEmpty() && !drawsAll(right, 16)))
        continue;
      const QString text = (left + QStringLiteral("  ") + right).trimmed();
      auto* chip = new GroupChip(text.isEmpty() ? QStringLiteral("None") : text,
                                 parts_[r] == static_cast<int>(i));
      chip->setObjectName(QStringLiteral("kaomoji-build-%1-%2").arg(label).arg(i));
      connect(chip, &QAbstractButton::clicked, this, [this, r, i] {
        parts_[r] = static_cast<int>(i);
        rebuild();
      });
      chips.push_back(chip);
    }
    layout->addWidget(makeGroupRow(chips, nullptr, box));
  }
  layout->addStretch(1);
  return box;
}

void KaomojiTab::rebuild() {
  if (scroll_) positions_[scroll_->objectName()] = scroll_->verticalScrollBar()->value();
  // The focus comes back once the new controls show, after this returns.
  restoreCharacterFocus(this, parkCharacterFocus(this));
  scroll_ = nullptr;
  clear(layout_);
  const auto& favourites = settings_.state().characterFavourites;
  const bool searching = !search_.isEmpty();
  const bool building = !searching && group_ == kBuild;
  if (!searching) {
    std::vector<QWidget*> chips;
    const auto chip = [&](const QString& key, const QString& label, const QString& id) {
      auto* c = new GroupChip(label, id == group_);
      c->setObjectName(key);
      connect(c, &QAbstractButton::clicked, this, [this, id] { select(id); });
      chips.push_back(c);
    };
    if (!recents_.empty()) chip(QStringLiteral("kaomoji-group-recent"), "Recent", kRecent);
    chip(QStringLiteral("kaomoji-group-favourites"), "Favourites", kFavourites);
    chip(QStringLiteral("kaomoji-group-build"), "Build your own", kBuild);
    for (const auto& g : catalog_->kaomojiGroups())
      chip(QStringLiteral("kaomoji-group-") + QString::fromStdString(g.id),
           QString::fromStdString(g.title), QString::fromStdString(g.id));
    auto* menu =
        groupMenu(catalog_->kaomojiGroups(), group_, QStringLiteral("kaomoji-groups"), false);
    connect(menu, &AnchoredMenuButton::picked, this, [this](const QString& id) { select(id); });
    layout_->addWidget(makeGroupRow(chips, menu, this));
  }
  layout_->addWidget(makeDivider(this));
  if (building) {
    layout_->addWidget(makeScroll(builder(), QStringLiteral("kaomoji-build"), this), 1);
    return;
  }

  std::vector<std::pair<std::string, std::string>> items;  // text, label
  const auto fromList = [&](const std::vector<std::string>& list, const char* fallback) {
    for (const auto& text : list) {
      const CharacterEntry* entry = catalog_->entryFor(text);
      items.emplace_back(text, entry ? entry->name : fallback);
    }
  };
  if (searching) {
    for (const auto& entry : catalog_->search(search_.toStdString(), CharacterTab::kaomoji))
      items.emplace_back(entry.char_, entry.name);
  } else if (group_ == kRecent) {
    fromList(recents_, "Recent");
  } else if (group_ == kFavourites) {
    fromList(favourites, "Favourite");
  } else {
    for (const auto& g : catalog_->kaomojiGroups())
      if (QString::fromStdString(g.id) == group_)
        for (const auto& section : g.sections)
          for (const auto& entry : section.entries) items.emplace_back(entry.char_, entry.name);
  }
  const bool unfiltered = searching || group_ == kRecent || group_ == kFavourites;
  auto* content = new QWidget;
  auto* flow = new FlowLayout(content, 4, 4);
  flow->setContentsMargins(8, 8, 8, 8);
  bool someUndrawn = false;
  int shown = 0;
  for (const auto& [text, label] : items) {
    const QString qtext = QString::fromStdString(text);
    const bool drawn = drawsAll(qtext, 16);
    if (!drawn && !unfiltered) continue;
    if (!drawn) someUndrawn = true;
    auto* cell = new TextCell(qtext, QString::fromStdString(label), drawn,
                              contains(favourites, text), content);
    connect(cell, &TextCell::picked, this, [this](const QString& t) { pick_(t); });
    connect(cell, &TextCell::favouriteToggled, this, [this](const QString& t) {
      toggleCharacterFavourite(settings_, this, t.toStdString());
    });
    flow->addWidget(cell);
    ++shown;
  }
  if (shown == 0) {
    delete content;
    const QString empty = searching ? QStringLiteral("No kaomoji found")
                          : group_ == kFavourites
                              ? QStringLiteral(
                                    "Long press or right-click a kaomoji to add it to your "
                                    "favourites.")
                              : QStringLiteral("Nothing here yet.");
    layout_->addWidget(makeEmptyText(empty, this), 1);
  } else {
    scroll_ = makeScroll(content, searchKey(QStringLiteral("kaomoji-"), group_, searching), this);
    layout_->addWidget(scroll_, 1);
    restoreScroll(scroll_, positions_[scroll_->objectName()]);
  }
  if (someUndrawn)
    layout_->addWidget(makeNote(QStringLiteral("This device cannot show the kaomoji marked with a "
                                               "plain icon. They still go out in your post."),
                                QStringLiteral("kaomoji-note"), this));
}

}  // namespace tolvara

#include "ui/characters/emoji_sheet.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>

#include "characters/grapheme_clusters.h"
#include "state/app_services.h"
#include "state/composer/character_catalog_state.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "ui/characters/character_cells.h"
#include "ui/characters/character_tabs.h"
#include "ui/characters/emoji_insert.h"
#include "ui/characters/text_styles_tab.h"
#include "widgets/anchored_menu.h"
#include "widgets/buttons.h"
#include "widgets/failure_text.h"
#include "widgets/plain_text.h"

namespace tolvara {

namespace {

// The tab the panel reopens on during this run.
CharacterTab lastTab = CharacterTab::emoji;

struct ToneSwatchInfo {
  const char* name;
  QRgb colour;
};
constexpr std::array<ToneSwatchInfo, 6> kTones{{{"Default", 0xFFC83D},
                                                {"Light", 0xF7DECE},
                                                {"Medium light", 0xF3D2A2},
                                                {"Medium", 0xD5AB88},
                                                {"Medium dark", 0xAF7E57},
                                                {"Dark", 0x7C533E}}};

bool isOneCluster(const std::string& text) {
  return graphemeCount(text) == 1;
}

class ToneSwatch : public QAbstractButton {
 public:
  ToneSwatch(int index, bool selected, QWidget* parent) : QAbstractButton(parent), index_(index) {
    setObjectName(QStringLiteral("emoji-tone-%1").arg(index));
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    const QString label = QString::fromUtf8(kTones[static_cast<std::size_t>(index)].name) +
                          QStringLiteral(" skin tone");
    setToolTip(label);
    setAccessibleName(label);
  }
  // The swatch with room around it for the focus ring, which stays apart from the chosen ring.
  QSize sizeHint() const override { return {34, 34}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TlColors& tl = currentTheme().tl;
    const QColor colour(kTones[static_cast<std::size_t>(index_)].colour);
    // The chosen ring reaches 4.5 from the edge and the focus ring 2: a gap of 2.5 between them.
    const QRectF box(QPointF(6, 6), QSizeF(22, 22));
    const double radius = Radii::circular(11);
    painter.setBrush(colour);
    if (isChecked())
      painter.setPen(QPen(tl.accent, 3));
    else
      painter.setPen(QPen(tl.borderStrong, 1));
    painter.drawRoundedRect(box, radius, radius);
    if (isChecked())
      paintIcon(painter, TlIcon::check, box.adjusted(4, 4, -4, -4), readableOn(colour));
    paintFocusRingIfFocused(painter, *this, Radii::circular(17));
  }

 private:
  int index_;
};

// An icon-only button of the category row, underlined in the accent colour when selected.
class CategoryButton : public QAbstractButton {
 public:
  CategoryButton(const QString& key, const QString& glyph, std::optional<TlIcon> icon,
                 const QString& name, bool selected, QWidget* parent)
      : QAbstractButton(parent), glyph_(glyph), icon_(icon) {
    setObjectName(key);
    setCheckable(true);
    setChecked(selected);
    setToolTip(name);
    // Said apart from the panel's tabs ("Symbols" is both a tab and an emoji category) and from
    // the grid it fills ("Symbols emoji").
    setAccessibleName(name + QStringLiteral(" category"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {30, 36}; }
  QSize minimumSizeHint() const override { return {24, 36}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TlColors& tl = currentTheme().tl;
    const QRectF iconBox(width() / 2.0 - 9, 8, 18, 18);
    if (icon_) {
      paintIcon(painter, *icon_, iconBox, isChecked() ? tl.accent : tl.textMuted);
    } else {
      painter.setFont(characterCellFont(16, true));
      if (!isChecked()) painter.setOpacity(0.75);
      painter.drawText(iconBox.adjusted(-4, -4, 4, 4), Qt::AlignCenter, glyph_);
      painter.setOpacity(1);
    }
    if (isChecked()) painter.fillRect(QRectF(4, height() - 2, width() - 8, 2), tl.accent);
    paintFocusRingIfFocused(painter, *this, Radii::circular(8));
  }

 private:
  QString glyph_;
  std::optional<TlIcon> icon_;
};

// One of the four tabs: icon and label, bold and underlined when selected.
class PanelTabButton : public QAbstractButton {
 public:
  PanelTabButton(CharacterTab tab, QWidget* parent) : QAbstractButton(parent) {
    static const std::array<const char*, 4> labels{"Emoji", "Symbols", "Kaomoji", "Text styles"};
    static const std::array<TlIcon, 4> icons{TlIcon::emoji, TlIcon::hashtag, TlIcon::textCard,
                                             TlIcon::title};
    const auto index = static_cast<std::size_t>(tab);
    setText(QString::fromUtf8(labels[index]));
    icon_ = icons[index];
    setObjectName(QStringLiteral("character-tab-") + QString::fromUtf8(enumName(tab).data()));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {80, 44}; }
  QSize minimumSizeHint() const override { return {40, 44}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = currentTheme();
    const TlColors& tl = theme.tl;
    QFont font = theme.text.labelMedium.font();
    font.setWeight(isChecked() ? QFont::Bold : QFont::Normal);
    const QFontMetrics metrics(font);
    const QColor colour = isChecked() ? tl.text : tl.textMuted;
    const int iconSize = 16;
    const int full = iconSize + 4 + metrics.horizontalAdvance(text());
    const QColor iconColour = isChecked() ? tl.accent : colour;
    painter.setFont(font);
    painter.setPen(colour);
    if (full + 8 <= width()) {
      // Icon and label.
      const int left = (width() - full) / 2;
      paintIcon(painter, icon_, QRectF(left, 14, iconSize, iconSize), iconColour);
      painter.drawText(QRect(left + iconSize + 4, 0, width() - left - iconSize - 4, height()),
                       Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    } else if (metrics.horizontalAdvance(text()) + 8 <= width()) {
      // Narrow: the label alone says more than the icon.
      painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    } else {
      paintIcon(painter, icon_, QRectF(width() / 2.0 - 8, 14, iconSize, iconSize), iconColour);
    }
    if (isChecked()) painter.fillRect(QRectF(0, height() - 2, width(), 2), tl.accent);
    paintFocusRingIfFocused(painter, *this, Radii::circular(8));
  }

 private:
  TlIcon icon_;
};

QString searchHint(CharacterTab tab) {
  switch (tab) {
    case CharacterTab::emoji:
      return QStringLiteral("Search emoji");
    case CharacterTab::symbols:
      return QStringLiteral("Search symbols");
    case CharacterTab::kaomoji:
      return QStringLiteral("Search kaomoji");
    case CharacterTab::textStyles:
      return QStringLiteral("Search styles");
  }
  return {};
}

// A tab shown while the catalogue loads or after it failed.
class CatalogueWait : public CharacterTabView {
 public:
  CatalogueWait(const std::optional<std::string>& error, QWidget* parent)
      : CharacterTabView(parent) {
    auto* layout = new QVBoxLayout(this);
    if (error) {
      const Theme& theme = currentTheme();
      auto* label = new QLabel(
          QStringLiteral("The symbols could not be read: ") + cleanFailureText(*error), this);
      label->setObjectName(QStringLiteral("character-catalog-error"));
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignCenter);
      label->setFont(theme.text.bodySmall.font());
      label->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(theme.tl.danger)));
      layout->addWidget(label, 1);
    } else {
      auto* spinner = new BusySpinner(24, this);
      spinner->setObjectName(QStringLiteral("character-catalog-loading"));
      layout->addWidget(spinner, 1, Qt::AlignCenter);
    }
  }
  void setSearch(const QString&) override {}
};

}  // namespace

// ---- Emoji tab -------------------------------------------------------------------------------

EmojiTab::EmojiTab(SettingsNotifier& settings, CharacterCatalogState* catalog,
                   std::vector<std::string> recents, std::function<void(const QString&)> pick,
                   EmojiTabState& state, QWidget* parent)
    : CharacterTabView(parent),
      settings_(settings),
      catalog_(catalog),
      recents_(std::move(recents)),
      pick_(std::move(pick)),
      state_(state),
      layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("emoji-tab"));
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  connect(&settings_, &SettingsNotifier::changed, this, [this] { rebuild(); });
  if (catalog_) {
    connect(catalog_, &CharacterCatalogState::changed, this, [this] { rebuild(); });
    catalog_->load();
  }
  rebuild();
}

void EmojiTab::setSearch(const QString& trimmed) {
  if (trimmed == search_) return;
  search_ = trimmed;
  rebuild();
}

void EmojiTab::setDeviceSupport(const EmojiDeviceSupport& support) {
  support_ = support;
  rebuild();
}

void EmojiTab::retire() {
  if (retired_) return;
  keepScrollPosition();
  retired_ = true;
  disconnect(&settings_, nullptr, this, nullptr);
  if (catalog_) disconnect(catalog_, nullptr, this, nullptr);
}

void EmojiTab::keepScrollPosition() {
  // A list not yet back at its place would write its top over the place it is to go back to.
  if (scroll_ && !restoring_)
    state_.scrollPositions[scroll_->objectName()] = scroll_->verticalScrollBar()->value();
}

void EmojiTab::restoreScrollPosition(int position) {
  QScrollBar* bar = scroll_->verticalScrollBar();
  restoring_ = false;
  if (position <= 0) return;
  if (bar->maximum() >= position) {
    bar->setValue(position);
    return;
  }
  // The list reaches its length only once the panel has laid it out at its width.
  restoring_ = true;
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(bar, &QScrollBar::rangeChanged, bar, [this, bar, position, connection] {
    if (bar->maximum() < position) return;
    disconnect(*connection);
    bar->setValue(position);
    restoring_ = false;
  });
  // Scrolled by the user meanwhile: their place counts from now on.
  connect(bar, &QAbstractSlider::actionTriggered, bar, [this, connection] {
    disconnect(*connection);
    restoring_ = false;
  });
}

QString EmojiTab::listKey() const {
  const auto& category = state_.category;
  if (search_.isEmpty() && state_.favouritesShown) return QStringLiteral("emoji-favourites");
  if (search_.isEmpty() && !category) return QStringLiteral("emoji-recent");
  return QStringLiteral("emoji-") +
         (category ? emojiCategoryName(*category) : QStringLiteral("none")) +
         (search_.isEmpty() ? QStringLiteral("-false") : QStringLiteral("-true"));
}

void EmojiTab::rebuild() {
  if (retired_) return;
  keepScrollPosition();
  const auto focus = parkCharacterFocus(this);
  while (auto* item = layout_->takeAt(0)) {
    if (auto* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  const AppSettings& settings = settings_.state();
  const int tone = settings.emojiSkinTone;
  const auto& favouritesAll = settings.characterFavourites;
  std::vector<std::string> favourites;
  for (const auto& f : favouritesAll)
    if (isOneCluster(f)) favourites.push_back(f);
  const auto catalogue = catalog_ ? catalog_->catalog() : nullptr;

  // Skin tone row.
  auto* toneRow = new QWidget(this);
  auto* toneLayout = new QHBoxLayout(toneRow);
  toneLayout->setContentsMargins(12, 6, 8, 6);
  toneLayout->setSpacing(2);
  auto* toneLabel = new QLabel(QStringLiteral("Skin tone"), toneRow);
  toneLabel->setFont(theme.text.labelMedium.font());
  toneLabel->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.textMuted)));
  toneLabel->setMinimumWidth(20);
  toneLayout->addWidget(toneLabel, 1);
  for (int i = 0; i < 6; ++i) {
    auto* swatch = new ToneSwatch(i, i == tone, toneRow);
    connect(swatch, &QAbstractButton::clicked, this, [this, i] {
      updateCharacterSettings(
          settings_, this, QStringLiteral("the skin tone"),
          [i](AppSettings::Changes& changes, const AppSettings&) { changes.emojiSkinTone = i; });
    });
    toneLayout->addWidget(swatch);
  }
  layout_->addWidget(toneRow);

  // Category row.
  if (search_.isEmpty()) {
    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(4, 0, 4, 0);
    rowLayout->setSpacing(0);
    const auto add = [&](CategoryButton* button, std::function<void()> choose) {
      connect(button, &QAbstractButton::clicked, this, [this, choose = std::move(choose)] {
        choose();
        rebuild();
      });
      rowLayout->addWidget(button);
    };
    if (!recents_.empty())
      add(new CategoryButton(QStringLiteral("emoji-category-recent"), {}, TlIcon::schedule,
                             QStringLiteral("Recent"), !state_.category && !state_.favouritesShown,
                             row),
          [this] {
            state_.category.reset();
            state_.favouritesShown = false;
          });
    if (!favourites.empty() || state_.favouritesShown)
      add(new CategoryButton(QStringLiteral("emoji-category-favourites"), QStringLiteral("\u2B50"),
                             std::nullopt, QStringLiteral("Favourites"), state_.favouritesShown,
                             row),
          [this] { state_.favouritesShown = true; });
    for (const EmojiCategory category : kEmojiCategories)
      add(new CategoryButton(QStringLiteral("emoji-category-") + emojiCategoryName(category),
                             emojiCategoryIcon(category), std::nullopt,
                             emojiCategoryLabel(category),
                             state_.category == category && !state_.favouritesShown, row),
          [this, category] {
            state_.category = category;
            state_.favouritesShown = false;
          });
    layout_->addWidget(row);
  }
  layout_->addWidget(makeDivider(this));

  // What the grid shows.
  std::vector<CharacterCell> cells;
  bool someUndrawn = false;
  bool flagShown = false;
  const auto isFavourite = [&](const std::string& text) {
    return std::find(favouritesAll.begin(), favouritesAll.end(), text) != favouritesAll.end();
  };
  const auto recordCell = [&](const EmojiRecord& record) {
    const std::string shown = emojiAtTone(record, tone);
    const bool drawn = support_.draws(record);
    if (record.category == EmojiCategory::flags) flagShown = true;
    cells.push_back({QString::fromStdString(shown), QString::fromStdString(record.unified),
                     QString::fromStdString(record.name), drawn, isFavourite(shown)});
  };
  const auto textCell = [&](const std::string& text) {
    QString label = QStringLiteral("Emoji");
    bool drawn = true;
    if (const auto* record = emojiByGlyph(text)) {
      label = QString::fromStdString(record->name);
      drawn = support_.draws(*record);
    } else if (catalogue) {
      if (const CharacterEntry* entry = catalogue->entryFor(text))
        label = QString::fromStdString(entry->name);
    }
    if (!drawn) someUndrawn = true;
    cells.push_back({QString::fromStdString(text), QString::fromStdString(text), label, drawn,
                     isFavourite(text)});
  };
  const bool searching = !search_.isEmpty();
  bool personalList = false;
  if (searching) {
    EmojiKeywordSource keywords;
    if (catalogue)
      keywords = [catalogue](const std::string& glyph) { return catalogue->keywordsFor(glyph); };
    for (const auto* record : searchEmoji(search_.toStdString(), keywords)) {
      recordCell(*record);
      if (!cells.back().drawn) someUndrawn = true;
    }
  } else if (state_.favouritesShown) {
    personalList = true;
    for (const auto& f : favourites) textCell(f);
  } else if (!state_.category) {
    personalList = true;
    for (const auto& r : recents_) textCell(r);
  } else {
    for (const auto* record : emojiOf(*state_.category))
      if (support_.draws(*record)) recordCell(*record);
  }

  if (cells.empty()) {
    QString text;
    if (personalList)
      text = QStringLiteral("Long press or right-click an emoji to add it to your favourites.");
    else if (!support_.hasEmojiFont && !searching)
      text = QStringLiteral("Search by name to add an emoji.");
    else
      text = QStringLiteral("No emoji found");
    layout_->addWidget(makeEmptyText(text, this), 1);
    scroll_ = nullptr;
  } else {
    auto* grid = new CharacterGrid(std::move(cells), true);
    grid->setObjectName(QStringLiteral("emoji-grid"));
    grid->setAccessibleName(searching                ? QStringLiteral("Emoji found")
                            : state_.favouritesShown ? QStringLiteral("Favourite emoji")
                            : !state_.category
                                ? QStringLiteral("Recent emoji")
                                : emojiCategoryLabel(*state_.category) + QStringLiteral(" emoji"));
    connect(grid, &CharacterGrid::picked, this, [this](const QString& text) { pick_(text); });
    connect(grid, &CharacterGrid::favouriteToggled, this, [this](const QString& text) {
      toggleCharacterFavourite(settings_, this, text.toStdString());
    });
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(4, 4, 4, 4);
    contentLayout->addWidget(grid);
    contentLayout->addStretch(1);
    scroll_ = makeScroll(content, listKey(), this);
    layout_->addWidget(scroll_, 1);
    restoreScrollPosition(state_.scrollPositions[listKey()]);
  }

  // The note about what this device cannot show.
  QString note;
  if (!support_.hasEmojiFont)
    note = QStringLiteral(
        "This device has no emoji font, so emoji cannot be shown here. They still go out in your "
        "post.");
  else if ((searching || personalList) && someUndrawn)
    note = QStringLiteral(
        "This device cannot show the emoji marked with a plain icon. They still go out in your "
        "post, and show on devices that have them.");
  else if (!support_.flagsDrawnWhole &&
           ((!searching && state_.category == EmojiCategory::flags && !state_.favouritesShown) ||
            (searching && flagShown)))
    note = QStringLiteral(
        "Flags look like letters on this device. The networks show them as flags, but a text "
        "card made here shows the letters.");
  if (!note.isEmpty()) layout_->addWidget(makeNote(note, QStringLiteral("emoji-note"), this));
  restoreCharacterFocus(this, focus);
}

// ---- Panel -----------------------------------------------------------------------------------

EmojiPanel::EmojiPanel(CharacterPanelServices services, CharacterPanelActions actions,
                       bool budgetStrip, QWidget* parent)
    : QFrame(parent),
      services_(services),
      actions_(std::move(actions)),
      tab_(lastTab),
      search_(new QLineEdit(this)),
      contentLayout_(nullptr),
      budgetStrip_(budgetStrip && services.previews != nullptr) {
  setObjectName(QStringLiteral("emoji-panel"));
  setAttribute(Qt::WA_StyledBackground, false);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 8);
  shadow->setColor(currentTheme().tl.shadow);
  setGraphicsEffect(shadow);

  for (const auto& recent : services_.settings->state().emojiRecents)
    if (isOneCluster(recent)) recents_.push_back(recent);
  if (recents_.empty()) emojiState_.category = EmojiCategory::smileysAndEmotion;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(10, 8, 6, 4);
  top->setSpacing(6);
  search_->setObjectName(QStringLiteral("emoji-search"));
  search_->setClearButtonEnabled(true);
  search_
      ->addAction(iconOf(TlIcon::search, 16, currentTheme().tl.textMuted),
                  QLineEdit::LeadingPosition)
      ->setText(QStringLiteral("Search"));
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (content_) content_->setSearch(text.trimmed());
  });
  search_->installEventFilter(this);
  top->addWidget(search_, 1);
  auto* close = new ToolButton(TlIcon::close, QStringLiteral("Close"), 32, this);
  close->setObjectName(QStringLiteral("emoji-close"));
  connect(close, &QAbstractButton::clicked, this, [this] {
    if (actions_.close) actions_.close();
  });
  top->addWidget(close);
  layout->addLayout(top);

  auto* tabs = new QHBoxLayout;
  tabs->setContentsMargins(0, 0, 0, 0);
  tabs->setSpacing(0);
  for (const CharacterTab tab : {CharacterTab::emoji, CharacterTab::symbols, CharacterTab::kaomoji,
                                 CharacterTab::textStyles}) {
    auto* button = new PanelTabButton(tab, this);
    connect(button, &QAbstractButton::clicked, this, [this, tab] { setTab(tab); });
    tabButtons_.push_back(button);
    tabs->addWidget(button, 1);
  }
  layout->addLayout(tabs);
  layout->addWidget(makeDivider(this));
  contentLayout_ = new QVBoxLayout;
  contentLayout_->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(contentLayout_, 1);
  if (budgetStrip_) layout->addWidget(new CharacterBudgetStrip(*services_.previews, this));

  if (services_.catalog) {
    connect(services_.catalog, &CharacterCatalogState::changed, this, [this] {
      if (tab_ != CharacterTab::emoji) rebuildTab();
    });
    services_.catalog->load();
  }
  rebuildTab();
  // The measurement runs once per process; until it is done the starting value holds.
  QTimer::singleShot(0, this, [this] {
    const EmojiDeviceSupport& support = emojiDeviceSupport();
    if (auto* emoji = qobject_cast<EmojiTab*>(content_.data())) emoji->setDeviceSupport(support);
  });
}

void EmojiPanel::setTab(CharacterTab tab) {
  lastTab = tab;
  if (tab == tab_ && content_) return;
  tab_ = tab;
  rebuildTab();
}

void EmojiPanel::targetChanged() {
  if (content_) content_->targetChanged();
}

void EmojiPanel::restyleTabs() {
  for (std::size_t i = 0; i < tabButtons_.size(); ++i)
    tabButtons_[i]->setChecked(static_cast<std::size_t>(tab_) == i);
  search_->setPlaceholderText(searchHint(tab_));
  // The field has no visible label; the placeholder is not read as its name.
  search_->setAccessibleName(searchHint(tab_));
}

void EmojiPanel::rebuildTab() {
  restyleTabs();
  if (content_) {
    if (auto* emoji = qobject_cast<EmojiTab*>(content_.data())) emoji->retire();
    content_->hide();
    content_->deleteLater();
  }
  const QString search = search_->text().trimmed();
  CharacterTabView* view = nullptr;
  if (tab_ == CharacterTab::emoji) {
    auto* emoji = new EmojiTab(*services_.settings, services_.catalog, recents_, actions_.pick,
                               emojiState_, this);
    if (emojiDeviceSupportMeasured()) emoji->setDeviceSupport(emojiDeviceSupport());
    view = emoji;
  } else if (!services_.catalog || !services_.catalog->loaded()) {
    std::optional<std::string> error =
        services_.catalog ? services_.catalog->error() : std::optional<std::string>("not found");
    view = new CatalogueWait(error, this);
  } else if (tab_ == CharacterTab::symbols) {
    view = new SymbolsTab(services_.catalog->catalog(), *services_.settings, actions_.pick, this);
  } else if (tab_ == CharacterTab::kaomoji) {
    view = new KaomojiTab(services_.catalog->catalog(), *services_.settings, actions_.pick, this);
  } else {
    view =
        new TextStylesTab(services_.catalog->catalog(), budgetStrip_ ? services_.previews : nullptr,
                          actions_.selection, actions_.style, this);
  }
  view->setSearch(search);
  content_ = view;
  contentLayout_->addWidget(view, 1);
}

bool EmojiPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched != search_ || event->type() != QEvent::KeyPress || !content_) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Down || key->modifiers() != Qt::NoModifier) return false;
  for (auto* grid : content_->findChildren<CharacterGrid*>())
    if (grid->isVisible() && !grid->cells().empty()) {
      grid->setFocus(Qt::TabFocusReason);
      return true;
    }
  return false;
}

void EmojiPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const TlColors& tl = currentTheme().tl;
  const double radius = Radii::circular(20);
  painter.setPen(QPen(tl.border, 1));
  painter.setBrush(tl.surface);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// ---- Opening and closing ---------------------------------------------------------------------

QRect emojiPanelGeometry(const QSize& window, const QPoint& buttonTopLeft, int buttonHeight) {
  const int width = std::clamp(window.width() - 16, 0, 380);
  const int height = std::clamp(window.height() - 16, 0, 480);
  int top = buttonTopLeft.y() + buttonHeight + height + 8 <= window.height()
                ? buttonTopLeft.y() + buttonHeight + 4
                : buttonTopLeft.y() - height - 4;
  int left = buttonTopLeft.x();
  left = std::clamp(left, 8, std::max(8, window.width() - width - 8));
  top = std::clamp(top, 8, std::max(8, window.height() - height - 8));
  return {left, top, width, height};
}

namespace {

bool isTextField(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
        qobject_cast<QPlainTextEdit*>(w))
      return true;
    if (w->isWindow()) break;
  }
  return false;
}

// The open panel with its button; taps outside it and Escape close it.
class PanelHost : public QObject {
 public:
  PanelHost(const CharacterPanelServices& services, QWidget* anchor)
      : anchor_(anchor), services_(services) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!panel_) return false;
    if (event->type() == QEvent::Resize && watched == panel_->parentWidget()) {
      place();
      return false;
    }
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      auto* receiver = qobject_cast<QWidget*>(watched);
      if (key->key() == Qt::Key_Escape && !AnchoredMenuButton::anyOpen() && receiver &&
          receiver->window() == panel_->window()) {
        close();
        return true;
      }
      return false;
    }
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWidgetType()) return false;
    // Menus of the panel, the panel, its button and any text field count as inside.
    if (AnchoredMenuButton::anyOpen() || panel_->isAncestorOf(widget) || widget == panel_ ||
        (anchor_ && (widget == anchor_ || anchor_->isAncestorOf(widget))) || isTextField(widget))
      return false;
    if (widget->window() != panel_->window()) return false;
    QTimer::singleShot(0, this, [this] { close(); });
    return false;
  }

  void open(QWidget* field) {
    QWidget* window = anchor_->window();
    const bool budgetStrip = anchor_->objectName() == QStringLiteral("emoji-button");
    EmojiTargets::instance().focusEntered(QApplication::focusWidget());
    if (field) EmojiTargetField::attach(field, true);
    CharacterPanelActions actions;
    actions.pick = [this](const QString& text) { pick(text, true); };
    actions.close = [this] { close(); };
    actions.selection = [this] { return selection(); };
    actions.style = [this](const QString& text) { pick(text, false); };
    panel_ = new EmojiPanel(services_, std::move(actions), budgetStrip, window);
    place();
    panel_->show();
    panel_->raise();
    // The keys go to the panel while it is open: its search first, Tab on to the grid. A pick
    // and the closing give the target field its focus back.
    panel_->searchField()->setFocus(Qt::PopupFocusReason);
    qApp->installEventFilter(this);
    // The text styles tab follows the target's selection.
    connect(qApp, &QApplication::focusChanged, this, [this] { followTarget(); });
    followTarget();
    // The button's owner may reset its look once the opening call returns.
    QTimer::singleShot(0, this, [this] {
      if (auto* button = qobject_cast<ToolButton*>(anchor_.data()); button && panel_)
        button->setSelected(true);
    });
  }

  void close() {
    if (std::exchange(closed_, true)) return;
    qApp->removeEventFilter(this);
    if (auto* button = qobject_cast<ToolButton*>(anchor_.data())) button->setSelected(false);
    if (auto* target = EmojiTargets::instance().targetFor(anchor_)) target->refocus();
    if (panel_) {
      panel_->hide();
      panel_->deleteLater();
    }
    deleteLater();
  }

  QWidget* anchor() const { return anchor_; }
  EmojiPanel* panel() const { return closed_ ? nullptr : panel_.data(); }
  bool closed() const { return closed_; }

 private:
  void pick(const QString& text, bool record) {
    auto* target = EmojiTargets::instance().targetFor(anchor_);
    if (!target) return;
    if (!insertAtCursor(target->field(), text, target->focusedOnce(), target->changed())) return;
    target->refocus();
    if (!record) return;
    updateCharacterSettings(
        *services_.settings, anchor_, QStringLiteral("the recent characters"),
        [picked = text.toStdString()](AppSettings::Changes& changes, const AppSettings& old) {
          changes.emojiRecents = withRecentEmoji(old.emojiRecents, picked);
        });
  }

  // Under (or over) the button, inside the window; again whenever the window changes size.
  void place() {
    if (!panel_ || !anchor_) return;
    QWidget* window = panel_->parentWidget();
    const QPoint origin = anchor_->isVisible() ? anchor_->mapTo(window, QPoint(0, 0)) : QPoint();
    panel_->setGeometry(emojiPanelGeometry(window->size(), origin, anchor_->height()));
  }

  void followTarget() {
    auto* target = EmojiTargets::instance().targetFor(anchor_);
    QWidget* field = target ? target->field() : nullptr;
    if (field != followed_) {
      QObject::disconnect(followConnection_);
      followed_ = field;
      if (auto* line = qobject_cast<QLineEdit*>(field))
        followConnection_ = connect(line, &QLineEdit::selectionChanged, this, [this] {
          if (panel_) panel_->targetChanged();
        });
      else if (auto* edit = qobject_cast<QTextEdit*>(field))
        followConnection_ = connect(edit, &QTextEdit::selectionChanged, this, [this] {
          if (panel_) panel_->targetChanged();
        });
      else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        followConnection_ = connect(plain, &QPlainTextEdit::selectionChanged, this, [this] {
          if (panel_) panel_->targetChanged();
        });
    }
    if (panel_) panel_->targetChanged();
  }

  QString selection() const {
    auto* target = EmojiTargets::instance().targetFor(anchor_);
    if (!target) return {};
    const TextFieldValue value = textFieldValue(target->field(), target->focusedOnce());
    const int length = static_cast<int>(value.text.size());
    if (value.selectionStart < 0 || value.selectionStart == value.selectionEnd ||
        value.selectionEnd > length)
      return {};
    return value.text.mid(value.selectionStart, value.selectionEnd - value.selectionStart);
  }

  QPointer<QWidget> anchor_;
  CharacterPanelServices services_;
  QPointer<EmojiPanel> panel_;
  QPointer<QWidget> followed_;
  QMetaObject::Connection followConnection_;
  bool closed_ = false;
};

QPointer<PanelHost> openHost;

}  // namespace

void toggleEmojiPanel(const CharacterPanelServices& services, QWidget* anchor, QWidget* field) {
  if (!anchor || !services.settings) return;
  // A panel closed by its own button, Escape or a tap outside is gone, whatever is left of it.
  const bool sameButton = openHost && !openHost->closed() && openHost->anchor() == anchor;
  closeEmojiPanel();
  if (sameButton) return;
  auto* host = new PanelHost(services, anchor);
  // The panel goes with its button.
  QObject::connect(anchor, &QObject::destroyed, host, [host] { host->close(); });
  openHost = host;
  host->open(field);
}

EmojiPanel* openEmojiPanel() {
  return openHost && !openHost->closed() ? openHost->panel() : nullptr;
}

void closeEmojiPanel() {
  if (openHost) {
    openHost->close();
    openHost = nullptr;
  }
}

void toggleEmojiPanel(AppServices& services, QWidget* anchor, QWidget* field) {
  CharacterPanelServices panel;
  panel.settings = services.settingsNotifier();
  if (auto* composer = services.composer()) {
    panel.catalog = composer->characters();
    panel.previews = composer->previews();
  }
  toggleEmojiPanel(panel, anchor, field);
}

std::function<void(QWidget* anchor, QWidget* field)> emojiPanelHook(AppServices& services) {
  (void)EmojiTargets::instance();
  return
      [&services](QWidget* anchor, QWidget* field) { toggleEmojiPanel(services, anchor, field); };
}

}  // namespace tolvara

#include "ui/compose/target_picker.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>
#include <map>
#include <optional>

#include "adapters/adapter_registry.h"
#include "brand/platform_brand.h"
#include "state/app_services.h"
#include "state/composer/artwork_targets.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/target_choices.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/account_grid_cells.h"
#include "ui/compose/account_grid_summary.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/page_layout.h"
#include "widgets/selection_marks.h"
#include "widgets/switch_field.h"
#include "widgets/tone.h"

namespace tolvara {

namespace {

QString pickerText(const std::string& s) {
  return QString::fromStdString(s);
}

// An account as a chip of the wide windows' wrapping row: a button that says whether the post
// goes there. The picker answers a press by choosing anew, so the press itself changes nothing.
class AccountChip : public QAbstractButton {
 public:
  AccountChip(AccountEntry entry, QString label, std::function<void()> tap,
              QWidget* parent = nullptr)
      : QAbstractButton(parent),
        entry_(std::move(entry)),
        label_(std::move(label)),
        tap_(std::move(tap)) {
    setAttribute(Qt::WA_Hover);
    setCheckable(true);
    setChecked(entry_.posting());
    connect(this, &QAbstractButton::clicked, this, [this] {
      if (entry_.enabled && tap_) tap_();
    });
    setCursor(entry_.enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    setToolTip(entry_.tooltip());
    setAccessibleName(
        entry_.network + QLatin1Char(' ') + pickerText(entry_.account.displayName) +
        (entry_.leftOutReason ? QStringLiteral(", ") + *entry_.leftOutReason : QString()));
    setFocusPolicy(entry_.enabled ? Qt::StrongFocus : Qt::NoFocus);
    face_ = makeAccountFace(entry_.account, 28, this);
    face_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccountFaceDimmed(face_, !entry_.posting());
    face_->move(5, 6);
  }
  QSize sizeHint() const override {
    QFont f(QStringLiteral("Inter"));
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    const double labelWidth = std::min(entry_.leftOutReason ? 290.0 : 190.0,
                                       QFontMetricsF(f).horizontalAdvance(label_) + 4);
    return {static_cast<int>(5 + 28 + 8 + labelWidth + 6 + (entry_.artSite ? 17 : 0) + 13 +
                             (entry_.posting() ? 22 : 0) + 12),
            40};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    face_->move(5, (height() - 28) / 2);
  }
  void nextCheckState() override {}
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
      click();
    else
      QAbstractButton::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hovered = underMouse() && entry_.enabled;
    const bool posting = entry_.posting();
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const double r = std::min(Radii::circular(999), box.height() / 2);
    const QColor fill = entry_.selected ? tl.accentSoft : hovered ? tl.surfaceHover : tl.surface;
    QPen border(tl.border, 1);
    if (entry_.selected)
      border = QPen(tl.accent, 1.5);
    else if (hovered)
      border = QPen(tl.seamless ? tl.border : tl.borderStrong, 1);
    p.setPen(border);
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);
    // A chosen chip is already outlined in the accent: its focus shows in the text's colour.
    if (hasFocus())
      paintFocusRing(p, QRectF(rect()), r, entry_.selected ? chosenFocusRingColour() : tl.accent);
    const QColor tierColour =
        entry_.selected ? toneColors(tierTone(entry_.account.tier), tl).color : tl.textFaint;
    QFont f(QStringLiteral("Inter"));
    double x = 5 + 28 + 8;
    const double right = width() - 12 - 13 - 6 - (entry_.artSite ? 17 : 0) - (posting ? 22 : 0);
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(entry_.selected ? tl.text : tl.textMuted);
    const QString text = QFontMetricsF(f).elidedText(label_, Qt::ElideRight, right - x);
    p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    x = right + 6;
    if (entry_.artSite) {
      paintIcon(p, TlIcon::palette, QRectF(x, (height() - 13) / 2.0, 13, 13), tl.textFaint);
      x += 17;
    }
    paintIcon(p, tierIcon(entry_.account.tier), QRectF(x, (height() - 13) / 2.0, 13, 13),
              tierColour);
    if (posting)
      paintIcon(p, TlIcon::check, QRectF(x + 13 + 6, (height() - 16) / 2.0, 16, 16), tl.accent);
  }

 private:
  AccountEntry entry_;
  QString label_;
  std::function<void()> tap_;
  QWidget* face_;
};

}  // namespace

void setArtworkMode(AppServices& services, bool on, const std::optional<std::string>& accountId) {
  auto* notifier = services.composer()->notifier();
  const auto registry = services.registry();
  const auto& accounts = services.accounts()->state().items;
  if (!registry) return;
  if (!on) {
    notifier->setArtwork(std::nullopt);
    notifier->selectAccounts(defaultPostTargets(accounts, *registry, services.settings()));
    return;
  }
  const bool wasOn = notifier->state().artwork.has_value();
  const auto targets = artworkModeTargets(accounts, *registry, services.settings(),
                                          notifier->state().selected, wasOn, accountId);
  if (!wasOn) notifier->setArtwork(newArtworkDetails(services.settings()));
  notifier->selectAccounts(targets);
}

TargetPicker::TargetPicker(AppServices& services, ComposerSheetHooks sheets, QWidget* parent)
    : QWidget(parent), services_(services), sheets_(std::move(sheets)) {
  setObjectName(QStringLiteral("target-picker"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  auto signature = std::make_shared<QString>();
  const auto maybeRefresh = [this, signature] {
    const auto& state = services_.composer()->notifier()->state();
    QString next;
    for (const auto& id : state.selected) next += pickerText(id) + QLatin1Char(',');
    next += QString::number(services_.accounts()->state().items.size());
    for (const auto& [id, reason] : services_.composer()->previews()->skipReasons())
      next += pickerText(id) + pickerText(reason);
    next += state.artwork ? QStringLiteral("A%1%2%3")
                                .arg(static_cast<int>(state.artwork->maturity))
                                .arg(state.artwork->aiGenerated ? 1 : 0)
                                .arg(state.artwork->disallowAiTraining ? 1 : 0)
                          : QStringLiteral("-");
    if (next == *signature) return;
    *signature = next;
    refresh();
  };
  // Selection and skip reasons are read after the previews were rebuilt (one rebuild per turn of
  // the event loop), never forcing a rebuild on a keystroke.
  connect(services_.composer()->previews(), &ComposerPreviews::changed, this, maybeRefresh);
  // Artwork details change without changing the previews; the options follow them (after the
  // click that changed them has returned, since rebuilding deletes the clicked option).
  auto artwork = std::make_shared<std::optional<ArtworkDetails>>(
      services_.composer()->notifier()->state().artwork);
  connect(services_.composer()->notifier(), &ComposerNotifier::changed, this,
          [this, artwork, maybeRefresh] {
            const auto& now = services_.composer()->notifier()->state().artwork;
            if (now == *artwork) return;
            *artwork = now;
            QTimer::singleShot(0, this, maybeRefresh);
          });
  connect(services_.accounts(), &AccountsNotifier::changed, this, [this, signature] {
    signature->clear();
    rebuild();
  });
  // Folding kept in the settings may change elsewhere (another window, an imported backup).
  connect(services_.settingsNotifier(), &SettingsNotifier::changed, this, [this] {
    if (grid_ && folded() != builtFolded_) QTimer::singleShot(0, this, &TargetPicker::rebuild);
  });
  // Colours are read when the pieces are built: a light/dark switch builds them again.
  followThemeChanges(this, [this] { rebuild(); });
  rebuild();
}

TargetPicker::~TargetPicker() {
  for (const auto& piece : discarded_) delete piece.data();
}

// An old piece leaves the window at once, so that nothing finds it any more, and is deleted
// once the event that may still run inside it has returned (or with the picker).
void TargetPicker::discard(QWidget* piece) {
  std::erase_if(discarded_, [](const QPointer<QWidget>& p) { return p.isNull(); });
  piece->hide();
  piece->setParent(nullptr);
  piece->deleteLater();
  discarded_.emplace_back(piece);
}

void TargetPicker::setGrid(bool grid) {
  if (grid == grid_) return;
  grid_ = grid;
  rebuild();
}

void TargetPicker::setTransientFold(bool transient) {
  if (transient == transientFold_) return;
  transientFold_ = transient;
  open_ = false;
  rebuild();
}

void TargetPicker::setAvailableHeight(std::optional<double> height) {
  if (height == availableHeight_) return;
  availableHeight_ = height;
  arrangeGrid();
}

double TargetPicker::availableHeight() const {
  if (availableHeight_) return *availableHeight_;
  // The page's visible height under its top padding, less the heading an edited post shows.
  const QAbstractScrollArea* page = nullptr;
  for (QWidget* w = parentWidget(); w && !page; w = w->parentWidget())
    page = qobject_cast<QAbstractScrollArea*>(w);
  const int visible = page ? page->viewport()->height() : window()->height();
  if (visible <= 0) return std::numeric_limits<double>::infinity();
  const int windowWidth = window() ? window()->width() : width();
  const bool editing = services_.composer()->notifier()->state().editingPostId.has_value();
  return visible - pageTopPadding(windowWidth, currentTheme().dense) - (editing ? 52 + 26 : 0);
}

bool TargetPicker::folded() const {
  const bool setting = services_.settingsNotifier()->state().targetPickerFolded;
  if (!transientFold_) return setting;
  if (filter_ && filter_->hasFocus()) return setting && !open_;
  return !open_;
}

void TargetPicker::computeEntries() {
  entries_.clear();
  const auto& accounts = services_.accounts()->state().items;
  const auto& state = services_.composer()->notifier()->state();
  const auto registry = services_.registry();
  const bool artwork = state.artwork.has_value();
  const auto& reasons = services_.composer()->previews()->skipReasons();
  // A network's description is built anew on every call and the same few networks come up
  // for every account (and, in the ordering, once per network again): one per network.
  std::map<std::string, std::optional<PlatformDescriptor>> descriptors;
  const auto descriptorOf =
      [&](const ConnectedAccount& a) -> const std::optional<PlatformDescriptor>& {
    auto found = descriptors.find(a.platformId);
    if (found == descriptors.end())
      found = descriptors
                  .emplace(a.platformId, registry ? registry->descriptor(a.platformId)
                                                  : std::optional<PlatformDescriptor>())
                  .first;
    return found->second;
  };
  const auto isArt = [&](const ConnectedAccount& a) {
    const auto& d = descriptorOf(a);
    return d && d->isArtPlatform();
  };
  std::vector<ConnectedAccount> listed;
  for (const auto& a : accounts)
    if (!artwork || isArt(a)) listed.push_back(a);
  const auto ordered = orderedForAccountGrid(
      listed, [&](const ConnectedAccount& a) { return !artwork && isArt(a); });
  std::map<std::string, QString> handles;
  std::map<std::string, QString> identities;
  std::vector<std::string> platforms;
  for (const auto& a : ordered)
    if (std::find(platforms.begin(), platforms.end(), a.platformId) == platforms.end())
      platforms.push_back(a.platformId);
  for (const auto& p : platforms) {
    std::vector<ConnectedAccount> same;
    for (const auto& a : ordered)
      if (a.platformId == p) same.push_back(a);
    for (auto& [k, v] : accountGridHandles(same)) handles[k] = v;
    for (auto& [k, v] : accountGridIdentities(same)) identities[k] = v;
  }
  for (const auto& a : ordered) {
    const auto& d = descriptorOf(a);
    AccountEntry e;
    e.account = a;
    e.network = d ? pickerText(d->displayName) : pickerText(a.platformId);
    e.name = d ? pickerText(d->shortName.value_or(d->displayName)) : pickerText(a.platformId);
    if (handles.count(a.id)) e.handle = handles[a.id];
    if (identities.count(a.id)) e.identity = identities[a.id];
    e.selected = isSelected(state, a.id);
    e.enabled = a.enabled;
    e.artSite = !artwork && isArt(a);
    if (const auto r = reasons.find(a.id); r != reasons.end())
      e.leftOutReason = pickerText(r->second);
    entries_.push_back(std::move(e));
  }
}

std::vector<AccountEntry> TargetPicker::shownEntries() const {
  if (query_.isEmpty()) return entries_;
  std::vector<AccountEntry> out;
  for (const auto& e : entries_)
    if (e.matches(query_)) out.push_back(e);
  return out;
}

void TargetPicker::pick(const std::vector<std::string>& ids) {
  std::optional<TargetSearchScope> search;
  if (grid_ && !query_.isEmpty()) {
    search.emplace();
    for (const auto& e : shownEntries()) search->shown.push_back(e.account.id);
    for (const auto& e : entries_)
      if (e.artSite) search->artSites.push_back(e.account.id);
  }
  auto* notifier = services_.composer()->notifier();
  notifier->selectAccounts(quickChoiceSelection(notifier->state().selected, ids, search));
}

// A tap on an art site switches to an artwork post aimed at that site.
void TargetPicker::tap(const AccountEntry& entry) {
  if (!entry.enabled) return;
  if (entry.artSite)
    setArtworkMode(services_, true, entry.account.id);
  else
    services_.composer()->notifier()->toggleAccount(entry.account.id);
}

// The selection or the skip reasons changed: the open grid updates its cells in place (the
// focused cell keeps its focus); anything else is built again.
void TargetPicker::refresh() {
  std::vector<std::pair<std::string, bool>> before;
  for (const auto& e : entries_) before.emplace_back(e.account.id, e.artSite);
  computeEntries();
  std::vector<std::pair<std::string, bool>> after;
  for (const auto& e : entries_) after.emplace_back(e.account.id, e.artSite);
  if (!grid_ || before != after || (!header_ && !summary_) ||
      services_.composer()->notifier()->state().artwork != builtArtwork_) {
    rebuild();
    return;
  }
  if (summary_) {
    const bool focused = summary_->well()->hasFocus();
    auto* next = new AccountSelectionSummary(entries_, transientFold_);
    connect(next, &AccountSelectionSummary::openRequested, this, [this] { foldTo(false); });
    delete column_->replaceWidget(summary_, next);
    discard(summary_);
    summary_ = next;
    if (focused) summary_->well()->setFocus();
    return;
  }
  if (countLabel_) countLabel_->setEntries(entries_);
  if (foldControl_) foldControl_->setAccessibleName(accountGridFoldLabel(entries_));
  if (gridView_) gridView_->setEntries(shownEntries());
  if (filterHint_) applyQuery(filter_->text());
  arrangeGrid();
}

void TargetPicker::rebuild() {
  computeEntries();
  // With many accounts a build takes tens of milliseconds, and a hidden picker (the window being
  // made, another page) would be built again at its final width: it builds once, when it shows.
  if (!isVisible()) {
    rebuildWhenShown_ = true;
    return;
  }
  rebuildWhenShown_ = false;
  const bool filterFocused = filter_ && filter_->hasFocus();
  const bool foldFocused = foldControl_ && foldControl_->hasFocus();
  // A key on a chip or a quick choice may have changed what is built: its new piece takes the
  // focus back, or the next key would reach whatever control follows the picker.
  QString focusedName;
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
    focusedName = focused->objectName();
  }
  std::vector<QWidget*> old;
  for (int i = 0; i < column_->count(); ++i)
    if (QWidget* w = column_->itemAt(i)->widget()) old.push_back(w);
  clearLayout(column_);
  for (QWidget* w : old) discard(w);
  header_ = nullptr;
  countLabel_ = nullptr;
  foldControl_ = nullptr;
  summary_ = nullptr;
  filter_ = nullptr;
  filterHint_ = nullptr;
  filterClear_ = nullptr;
  noMatch_ = nullptr;
  gridView_ = nullptr;
  artworkSwitchShown_ = false;
  const TlColors& tl = currentTheme().tl;
  const auto& accounts = services_.accounts()->state();
  if (accounts.items.empty()) {
    if (!accounts.loaded) {
      auto* blank = new QWidget;
      blank->setFixedHeight(56);
      column_->addWidget(blank);
      return;
    }
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("target-picker-no-accounts"));
    auto* col = new QVBoxLayout(empty);
    auto* title = new QLabel(QStringLiteral("Connect your first network"), empty);
    title->setStyleSheet(
        QStringLiteral("font-size: 18px; font-weight: 700; color: %1;").arg(hexColor(tl.text)));
    auto* body =
        new QLabel(QStringLiteral("Mastodon and Bluesky take a minute. Instagram and TikTok "
                                  "work with any account through hand-off."),
                   empty);
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.textMuted)));
    auto* add = new PrimaryAction(QStringLiteral("Add an account"), TlIcon::add, false, empty);
    add->setObjectName(QStringLiteral("target-picker-add-account"));
    col->addWidget(title);
    col->addWidget(body);
    col->addWidget(add, 0, Qt::AlignLeft);
    connect(add, &QAbstractButton::clicked, this, &TargetPicker::addAccountRequested);
    if (!services_.isDemo()) {
      auto* demo = makeTextButton(QStringLiteral("Try the demo workspace"), std::nullopt, empty);
      demo->setObjectName(QStringLiteral("target-picker-demo"));
      col->addWidget(demo, 0, Qt::AlignLeft);
      connect(demo, &QPushButton::clicked, this, &TargetPicker::demoRequested);
    }
    column_->addWidget(empty);
    return;
  }
  builtArtwork_ = services_.composer()->notifier()->state().artwork;
  QWidget* artworkRow = artworkSwitch();
  artworkSwitchShown_ = artworkRow != nullptr;
  QWidget* options = artworkOptions();
  if (grid_)
    buildGrid(artworkRow, options);
  else
    buildChips(artworkRow, options);
  column_->addStretch(1);
  if (filterFocused && filter_) {
    filter_->setFocus();
    filter_->setCursorPosition(filter_->text().size());
  }
  if (foldFocused) {
    if (foldControl_) foldControl_->setFocus();
    if (summary_) summary_->well()->setFocus();
  }
  if (QWidget* focused = QApplication::focusWidget();
      !focusedName.isEmpty() && (!focused || !isAncestorOf(focused))) {
    if (auto* same = findChild<QWidget*>(focusedName)) same->setFocus(Qt::OtherFocusReason);
  }
}

void TargetPicker::buildChips(QWidget* artworkRow, QWidget* options) {
  const TlColors& tl = currentTheme().tl;
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("target-picker-open"));
  auto* headerRow = new FlowLayout(header, 8, 4);
  headerRow->setContentsMargins(0, 0, 0, 0);
  int selectedListed = 0;
  for (const auto& e : entries_)
    if (e.selected) ++selectedListed;
  auto* title = new QLabel(QStringLiteral("Post to"), header);
  title->setObjectName(QStringLiteral("target-picker-title"));
  title->setFont(gridTextFont(GridTextStyle::title));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.text)));
  title->setMinimumHeight(30);
  auto* count = new QLabel(
      QString::number(selectedListed) + QStringLiteral(" of ") + QString::number(entries_.size()),
      header);
  count->setObjectName(QStringLiteral("target-picker-count"));
  count->setFont(gridTextFont(GridTextStyle::small));
  count->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.textMuted)));
  count->setMinimumHeight(30);
  headerRow->addWidget(title);
  headerRow->addWidget(count);
  auto* order = new ToolButton(TlIcon::arrowDown, QStringLiteral("Publishing order"), 30, header);
  order->setObjectName(QStringLiteral("target-picker-publishing-order"));
  order->setVisible(static_cast<bool>(sheets_.showPublishingOrder));
  headerRow->addWidget(order);
  connect(order, &QAbstractButton::clicked, this, [this] {
    if (sheets_.showPublishingOrder) sheets_.showPublishingOrder(this);
  });
  const auto quick = [&](const QString& label, const QString& name) {
    auto* b = makeTextButton(label, std::nullopt, header);
    b->setObjectName(name);
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 8px; min-height: 30px; }"));
    headerRow->addWidget(b);
    return b;
  };
  auto* all = quick(QStringLiteral("All"), QStringLiteral("target-picker-all"));
  auto* automatic =
      quick(QStringLiteral("Automatic only"), QStringLiteral("target-picker-automatic"));
  auto* none = quick(QStringLiteral("None"), QStringLiteral("target-picker-none"));
  connect(all, &QPushButton::clicked, this, [this] {
    std::vector<std::string> ids;
    for (const auto& e : entries_)
      if (e.enabled && !e.artSite) ids.push_back(e.account.id);
    pick(ids);
  });
  connect(automatic, &QPushButton::clicked, this,
          [this] { services_.composer()->notifier()->selectAutomatic(); });
  connect(none, &QPushButton::clicked, this, [this] { pick({}); });
  column_->addWidget(header);
  column_->addSpacing(4);
  if (artworkRow) column_->addWidget(artworkRow);
  column_->addSpacing(10);
  auto* chips = new QWidget;
  chips->setObjectName(QStringLiteral("target-picker-chips"));
  auto* flow = new FlowLayout(chips, 8, 8);
  for (const auto& e : entries_) {
    QString label = e.network;
    if (e.handle)
      label += QStringLiteral(" · ") + (e.account.handle ? pickerText(*e.account.handle)
                                                         : pickerText(e.account.displayName));
    if (e.leftOutReason) label += QStringLiteral(" · ") + *e.leftOutReason;
    auto* chip = new AccountChip(
        e, label, [this, e] { tap(e); }, chips);
    chip->setObjectName(QStringLiteral("target-chip-") + pickerText(e.account.id));
    flow->addWidget(chip);
  }
  column_->addWidget(chips);
  if (options) {
    column_->addSpacing(12);
    column_->addWidget(options);
  }
}

QWidget* TargetPicker::buildOpenHeader(bool tight, bool twoRows) {
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("target-picker-open"));
  header->setMinimumHeight(twoRows ? 96 : 48);
  auto* well = new AccountGridWell(header);
  well->setObjectName(QStringLiteral("target-picker-fold"));
  well->setAccessibleName(accountGridFoldLabel(entries_));
  auto* wellRow = new QHBoxLayout(well);
  wellRow->setContentsMargins(4, 0, 4, 0);
  countLabel_ = new AccountCountLabel(entries_, false, !tight, well);
  wellRow->addWidget(countLabel_);
  connect(well, &QAbstractButton::clicked, this, [this] { foldTo(true); });
  foldControl_ = well;
  auto* choices = new QHBoxLayout;
  choices->setContentsMargins(0, 0, 0, 0);
  choices->setSpacing(0);
  const auto quick = [&](const QString& label, const QString& name) {
    auto* b = makeTextButton(label, std::nullopt, header);
    b->setObjectName(name);
    b->setMinimumWidth(48);
    b->setStyleSheet(
        QStringLiteral("QPushButton { padding: 4px %1px; min-height: 30px; }").arg(tight ? 0 : 8));
    choices->addWidget(b);
    return b;
  };
  auto* all = quick(QStringLiteral("All"), QStringLiteral("target-picker-all"));
  auto* automatic =
      quick(QStringLiteral("Automatic only"), QStringLiteral("target-picker-automatic"));
  if (tight) choices->addSpacing(4);
  auto* none = quick(QStringLiteral("None"), QStringLiteral("target-picker-none"));
  // Over the accounts the grid shows: with a search, only those change.
  connect(all, &QPushButton::clicked, this, [this] {
    std::vector<std::string> ids;
    for (const auto& e : shownEntries())
      if (e.enabled && !e.artSite) ids.push_back(e.account.id);
    pick(ids);
  });
  connect(automatic, &QPushButton::clicked, this, [this] {
    if (query_.isEmpty()) {
      services_.composer()->notifier()->selectAutomatic();
      return;
    }
    std::vector<std::string> among;
    for (const auto& e : shownEntries()) among.push_back(e.account.id);
    services_.composer()->notifier()->selectAutomatic(among);
  });
  connect(none, &QPushButton::clicked, this, [this] { pick({}); });
  if (twoRows) {
    auto* col = new QVBoxLayout(header);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(well, 0, Qt::AlignLeft);
    col->addLayout(choices);
    choices->addStretch(1);
  } else {
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(well);
    row->addStretch(1);
    row->addLayout(choices);
  }
  headerTight_ = tight;
  headerTwoRows_ = twoRows;
  return header;
}

QWidget* TargetPicker::buildSearch() {
  const TlColors& tl = currentTheme().tl;
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("target-picker-search"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 8);
  col->setSpacing(2);
  filter_ = new QLineEdit(box);
  filter_->setObjectName(QStringLiteral("target-picker-filter"));
  filter_->setPlaceholderText(QStringLiteral("Find an account"));
  filter_->setAccessibleName(QStringLiteral("Find an account"));
  // The icons are buttons to a screen reader: each is named, as its tooltip is read by the eye.
  filter_->addAction(iconOf(TlIcon::search, 16, tl.textMuted), QLineEdit::LeadingPosition)
      ->setText(QStringLiteral("Search"));
  filterClear_ =
      filter_->addAction(iconOf(TlIcon::clear, 16, tl.textMuted), QLineEdit::TrailingPosition);
  filterClear_->setObjectName(QStringLiteral("target-picker-filter-clear"));
  filterClear_->setText(QStringLiteral("Clear"));
  filterClear_->setToolTip(QStringLiteral("Clear"));
  filter_->setText(query_);
  filter_->installEventFilter(this);
  col->addWidget(filter_);
  filterHint_ = new QLabel(box);
  filterHint_->setObjectName(QStringLiteral("target-picker-filter-hint"));
  filterHint_->setFont(gridTextFont(GridTextStyle::small));
  filterHint_->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.textMuted)));
  col->addWidget(filterHint_);
  connect(filterClear_, &QAction::triggered, filter_, &QLineEdit::clear);
  connect(filter_, &QLineEdit::textChanged, this, &TargetPicker::applyQuery);
  return box;
}

void TargetPicker::buildGrid(QWidget* artworkRow, QWidget* options) {
  const bool fold = folded();
  builtFolded_ = fold;
  const bool hideArtwork = transientFold_ && fold;
  if (fold) {
    summary_ = new AccountSelectionSummary(entries_, transientFold_);
    connect(summary_, &AccountSelectionSummary::openRequested, this, [this] { foldTo(false); });
    column_->addWidget(summary_);
  } else {
    const auto measure = themeGridTextMeasure();
    const double w = width() > 0 ? width() : 600;
    header_ = buildOpenHeader(accountGridHeaderIsTight(entries_, w, measure),
                              accountGridHeaderHeight(entries_, w, measure) > 48);
    column_->addWidget(header_);
  }
  if (artworkRow && !hideArtwork)
    column_->addWidget(artworkRow);
  else
    delete artworkRow;
  if (fold) {
    auto* noGrid = new QWidget;
    noGrid->setObjectName(QStringLiteral("target-picker-no-grid"));
    column_->addWidget(noGrid);
  } else {
    auto* gridBox = new QWidget;
    gridBox->setObjectName(QStringLiteral("target-picker-grid"));
    auto* gridColumn = new QVBoxLayout(gridBox);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    gridColumn->setSpacing(0);
    if (entries_.size() > 24) gridColumn->addWidget(buildSearch());
    gridView_ = new AccountSelectionGrid(shownEntries(), AccountGridForm::names, gridBox);
    gridView_->setOnTap([this](const AccountEntry& entry) { tap(entry); });
    gridColumn->addWidget(gridView_);
    noMatch_ = new QLabel(QStringLiteral("No account matches."), gridBox);
    noMatch_->setObjectName(QStringLiteral("target-picker-no-match"));
    noMatch_->setStyleSheet(
        QStringLiteral("color: %1;").arg(hexColor(currentTheme().tl.textMuted)));
    gridColumn->addWidget(noMatch_);
    column_->addWidget(gridBox);
    applyQuery(query_);
  }
  if (options && !hideArtwork) {
    column_->addSpacing(12);
    column_->addWidget(options);
  } else {
    delete options;
  }
  arrangeGrid();
}

void TargetPicker::applyQuery(const QString& text) {
  const QString query = text.trimmed().toLower();
  const bool changed = query != query_;
  query_ = query;
  const auto shown = shownEntries();
  if (gridView_ && changed) gridView_->setEntries(shown);
  if (gridView_) gridView_->setVisible(!shown.empty());
  if (noMatch_) noMatch_->setVisible(shown.empty());
  if (filterHint_) {
    filterHint_->setVisible(!query_.isEmpty());
    filterHint_->setText(QStringLiteral("All, Automatic only and None act on the ") +
                         QString::number(shown.size()) + QStringLiteral(" shown"));
  }
  if (filterClear_) filterClear_->setVisible(!query_.isEmpty());
  if (changed) arrangeGrid();
}

// Header and grid form for the width and height there are now; the cells only move.
void TargetPicker::arrangeGrid() {
  if (!grid_ || entries_.empty() || width() <= 0) return;
  const auto measure = themeGridTextMeasure();
  const double w = width();
  if (header_) {
    const bool tight = accountGridHeaderIsTight(entries_, w, measure);
    const bool twoRows = accountGridHeaderHeight(entries_, w, measure) > 48;
    if (tight != headerTight_ || twoRows != headerTwoRows_) {
      const bool focused = foldControl_ && foldControl_->hasFocus();
      QWidget* next = buildOpenHeader(tight, twoRows);
      delete column_->replaceWidget(header_, next);
      discard(header_);
      header_ = next;
      if (focused) foldControl_->setFocus();
    }
  }
  if (gridView_) {
    const double other =
        accountGridOtherHeight(entries_, w, artworkSwitchShown_, filter_ != nullptr, measure);
    gridView_->setForm(accountGridFormFor(shownEntries(), other, availableHeight(), w, measure));
  }
}

void TargetPicker::foldTo(bool fold) {
  if (transientFold_ && !(filter_ && filter_->hasFocus())) {
    open_ = !fold;
  } else {
    services_.settingsNotifier()->update([fold](const AppSettings& s) {
      AppSettings next = s;
      next.targetPickerFolded = fold;
      return next;
    });
  }
  // Built after the click returns: the control that was clicked goes with the old build.
  QTimer::singleShot(0, this, [this] {
    rebuild();
    for (const char* key : {"target-picker-open", "target-picker-summary", "target-picker-grid"})
      fadeInAccountGridPiece(findChild<QWidget*>(QString::fromLatin1(key)));
  });
}

void TargetPicker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrangeGrid();
}

void TargetPicker::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Pieces added to a picker that is showing appear a turn later, after the frame it shows up
  // in. A picker with no pieces yet (the window's first showing) builds them in that turn too,
  // so its accounts do not hold up that frame, which would show the empty picker either way.
  if (rebuildWhenShown_ && column_->count() == 0) {
    QTimer::singleShot(0, this, [this] {
      if (rebuildWhenShown_ && isVisible()) rebuild();
    });
  } else if (rebuildWhenShown_) {
    rebuild();
  }
  // The form also depends on the page's height, which changes without changing our width.
  QAbstractScrollArea* page = nullptr;
  for (QWidget* w = parentWidget(); w && !page; w = w->parentWidget())
    page = qobject_cast<QAbstractScrollArea*>(w);
  QObject* viewport = page ? static_cast<QObject*>(page->viewport()) : nullptr;
  if (viewport != watchedViewport_) {
    if (watchedViewport_) watchedViewport_->removeEventFilter(this);
    watchedViewport_ = viewport;
    if (viewport) viewport->installEventFilter(this);
  }
  arrangeGrid();
}

bool TargetPicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedViewport_ && event->type() == QEvent::Resize) {
    arrangeGrid();
  } else if (watched == filter_ && transientFold_ &&
             (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    if (folded() != builtFolded_) QTimer::singleShot(0, this, &TargetPicker::rebuild);
  }
  return QWidget::eventFilter(watched, event);
}

QWidget* TargetPicker::artworkSwitch() {
  const auto& state = services_.composer()->notifier()->state();
  const bool on = state.artwork.has_value();
  const auto registry = services_.registry();
  const auto& accounts = services_.accounts()->state().items;
  const bool anyArt = registry && std::any_of(accounts.begin(), accounts.end(), [&](const auto& a) {
                        return isArtAccount(*registry, a);
                      });
  if (!anyArt && !on) return nullptr;
  const TlColors& tl = currentTheme().tl;
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("target-picker-artwork-row"));
  row->setAccessibleName(QStringLiteral("Artwork"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(0);
  auto* icon = new QLabel(row);
  icon->setPixmap(iconPixmap(TlIcon::palette, 16, tl.textMuted));
  auto* toggle = new TlSwitchField(
      QStringLiteral("Artwork"),
      on ? QStringLiteral("Art sites only receive artwork: add your image, a title and tags.")
         : QStringLiteral("Post artwork to your art sites."),
      on, row);
  toggle->setObjectName(QStringLiteral("target-picker-artwork"));
  toggle->switchWidget()->setScale(0.75);
  toggle->subtitleWidget()->setObjectName(QStringLiteral("target-picker-artwork-sentence"));
  line->addWidget(icon);
  line->addSpacing(6);
  line->addWidget(toggle, 1);
  connect(toggle, &TlSwitchField::changed, this,
          [this](bool checked) { setArtworkMode(services_, checked); });
  return row;
}

// Each option changes one field of the details as they are now.
void TargetPicker::changeArtwork(const ArtworkDetails::Changes& changes) {
  auto* notifier = services_.composer()->notifier();
  if (const auto& current = notifier->state().artwork)
    notifier->setArtwork(current->copyWith(changes));
}

QWidget* TargetPicker::artworkOptions() {
  const auto& state = services_.composer()->notifier()->state();
  if (!state.artwork) return nullptr;
  const ArtworkDetails details = *state.artwork;
  const TlColors& tl = currentTheme().tl;
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("target-picker-artwork-options"));
  auto* flow = new FlowLayout(box, 8, 6);
  flow->setContentsMargins(0, 0, 0, 0);
  auto* rating = new QLabel(QStringLiteral("Rating"), box);
  rating->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(hexColor(tl.textMuted)));
  flow->addWidget(rating);
  struct Segment {
    ArtworkMaturity value;
    QString label;
    QString tooltip;
    QString key;
  };
  const std::vector<Segment> segments{
      {ArtworkMaturity::general, QStringLiteral("General"), QStringLiteral("Suitable for everyone"),
       QStringLiteral("artwork-rating-general")},
      {ArtworkMaturity::mature, QStringLiteral("Mature"),
       QStringLiteral("Suggestive themes, mild nudity or violence"),
       QStringLiteral("artwork-rating-mature")},
      {ArtworkMaturity::adult, QStringLiteral("Adult"),
       QStringLiteral("Explicit. Sites that do not allow it, such as Cara and Dribbble, stop the "
                      "post until you deselect them."),
       QStringLiteral("artwork-rating-adult")},
  };
  for (const auto& segment : segments) {
    auto* pill = new OptionPill(segment.label, details.maturity == segment.value, std::nullopt,
                                segment.tooltip, box);
    pill->setObjectName(segment.key);
    flow->addWidget(pill);
    const ArtworkMaturity value = segment.value;
    connect(pill, &QAbstractButton::clicked, this, [this, value] {
      ArtworkDetails::Changes changes;
      changes.maturity = value;
      changeArtwork(changes);
    });
  }
  const auto filter = [&](const QString& label, const QString& tooltip, const QString& key,
                          bool checked, bool ai) {
    auto* chip = new OptionPill(label, checked, std::nullopt, tooltip, box);
    chip->setObjectName(key);
    flow->addWidget(chip);
    connect(chip, &QAbstractButton::clicked, this, [this, chip, ai] {
      const bool value = !chip->selected();
      chip->setSelected(value);
      ArtworkDetails::Changes changes;
      if (ai)
        changes.aiGenerated = value;
      else
        changes.disallowAiTraining = value;
      changeArtwork(changes);
    });
  };
  filter(QStringLiteral("Made with AI"),
         QStringLiteral("The work was made with generative AI. Some art sites refuse such work."),
         QStringLiteral("artwork-made-with-ai"), details.aiGenerated, true);
  filter(QStringLiteral("Ask not to train AI"),
         QStringLiteral("Sets the NoAI option where a site has one."),
         QStringLiteral("artwork-no-ai-training"), details.disallowAiTraining, false);
  return box;
}

}  // namespace tolvara

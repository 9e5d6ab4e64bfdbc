#include "ui/compose/target_picker.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "adapters/adapter_registry.h"
#include "brand/platform_brand.h"
#include "state/app_services.h"
#include "state/composer/artwork_targets.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/selection_marks.h"
#include "widgets/switch_field.h"
#include "widgets/tone.h"

namespace tolvara {

namespace {

QString pickerText(const std::string& s) {
  return QString::fromStdString(s);
}

// A selectable account: a chip in wide windows, a grid cell in compact ones.
class AccountButton : public QWidget {
 public:
  AccountButton(AccountEntry entry, bool chip, QString label, std::function<void()> tap,
                QWidget* parent = nullptr)
      : QWidget(parent),
        entry_(std::move(entry)),
        chip_(chip),
        label_(std::move(label)),
        tap_(std::move(tap)) {
    setAttribute(Qt::WA_Hover);
    setCursor(entry_.enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    setToolTip(entry_.tooltip());
    setAccessibleName(entry_.semanticLabel());
    setFocusPolicy(entry_.enabled ? Qt::StrongFocus : Qt::NoFocus);
  }
  QSize sizeHint() const override {
    if (!chip_) return {width() > 0 ? width() : 80, 48};
    QFont f(QStringLiteral("Inter"));
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    const double labelWidth = std::min(entry_.leftOutReason ? 290.0 : 190.0,
                                       QFontMetricsF(f).horizontalAdvance(label_) + 4);
    return {static_cast<int>(5 + 28 + 8 + labelWidth + 6 + 13 + (entry_.posting() ? 22 : 0) + 12),
            40};
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && entry_.enabled && rect().contains(event->pos()) &&
        tap_)
      tap_();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && entry_.enabled && tap_)
      tap_();
    else
      QWidget::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hovered = underMouse() && entry_.enabled;
    const bool posting = entry_.posting();
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const double r = chip_ ? std::min(Radii::circular(999), box.height() / 2) : Radii::circular(6);
    QColor fill = chip_ ? (entry_.selected ? tl.accentSoft
                           : hovered       ? tl.surfaceHover
                                           : tl.surface)
                        : (!entry_.enabled ? tl.surfaceSunken
                           : posting       ? tl.accentSoft
                           : hovered       ? tl.surfaceHover
                                           : tl.surface);
    QPen border(tl.border, 1);
    if (chip_ && entry_.selected)
      border = QPen(tl.accent, 1.5);
    else if (!chip_ && posting)
      border = QPen(withOpacity(tl.accent, 0.45), 1);
    else if (hovered)
      border = QPen(tl.seamless ? tl.border : tl.borderStrong, 1);
    p.setPen(border);
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);
    if (hasFocus()) {
      p.setPen(QPen(tl.accent, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box, r, r);
    }
    const QString platform = pickerText(entry_.account.platformId);
    const QColor quiet = entry_.enabled ? tl.textFaint : tl.textMuted;
    const QColor tierColour = posting ? toneColors(tierTone(entry_.account.tier), tl).color : quiet;
    PlatformTileOptions options;
    options.muted = !posting;
    QFont f(QStringLiteral("Inter"));
    if (chip_) {
      paintPlatformTile(p, QRectF(5, (height() - 28) / 2.0, 28, 28), platform, options);
      double x = 5 + 28 + 8;
      const double right = width() - 12 - 13 - 6 - (posting ? 22 : 0);
      f.setPixelSize(13);
      f.setWeight(QFont::DemiBold);
      p.setFont(f);
      p.setPen(entry_.selected ? tl.text : tl.textMuted);
      const QString text = QFontMetricsF(f).elidedText(label_, Qt::ElideRight, right - x);
      p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
      x = right + 6;
      paintIcon(p, tierIcon(entry_.account.tier), QRectF(x, (height() - 13) / 2.0, 13, 13),
                tierColour);
      if (posting)
        paintIcon(p, TlIcon::check, QRectF(x + 13 + 6, (height() - 16) / 2.0, 16, 16), tl.accent);
      return;
    }
    paintPlatformTile(p, QRectF(4, 4, 18, 18), platform, options);
    const TlIcon mark = !entry_.enabled  ? TlIcon::notAllowed
                        : posting        ? TlIcon::check
                        : entry_.artSite ? TlIcon::palette
                                         : TlIcon::circle;
    paintIcon(p, mark, QRectF(width() - 4 - 15, 4, 15, 15), posting ? tl.accent : quiet);
    paintIcon(p, tierIcon(entry_.account.tier), QRectF(width() - 4 - 15 - 2 - 13, 5, 13, 13),
              tierColour);
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    f.setStrikeOut(entry_.enabled && !posting && !entry_.artSite);
    p.setFont(f);
    p.setPen(posting ? tl.text : tl.textMuted);
    const QRectF nameBox(4, 24, width() - 8, height() - 26);
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, entry_.name);
    if (entry_.handle) {
      QFont h(QStringLiteral("Inter"));
      h.setPixelSize(10);
      p.setFont(h);
      p.setPen(posting || !entry_.enabled ? tl.textMuted : tl.textFaint);
      p.drawText(QRectF(4, height() - 16, width() - 8, 14), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(h).elidedText(*entry_.handle, Qt::ElideRight, width() - 8));
    }
  }

 private:
  AccountEntry entry_;
  bool chip_;
  QString label_;
  std::function<void()> tap_;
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
  std::vector<std::string> targets;
  if (!accountId) {
    targets = defaultPostTargets(accounts, *registry, services.settings(), true);
  } else {
    if (wasOn)
      for (const auto& id : notifier->state().selected)
        for (const auto& a : accounts)
          if (a.id == id && isArtAccount(*registry, a) && id != *accountId) targets.push_back(id);
    targets.push_back(*accountId);
  }
  if (!wasOn) notifier->setArtwork(newArtworkDetails(services.settings()));
  notifier->selectAccounts(targets);
}

TargetPicker::TargetPicker(AppServices& services, ComposerSheetHooks sheets, QWidget* parent)
    : QWidget(parent), services_(services), sheets_(std::move(sheets)) {
  setObjectName(QStringLiteral("target-picker"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(10);
  folded_ = services_.settings().targetPickerFolded;
  auto signature = std::make_shared<QString>();
  const auto maybeRebuild = [this, signature] {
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
    rebuild();
  };
  // Selection and skip reasons are read after the previews were rebuilt (one rebuild per turn of
  // the event loop), never forcing a rebuild on a keystroke.
  connect(services_.composer()->previews(), &ComposerPreviews::changed, this, maybeRebuild);
  // Artwork details change without changing the previews; the options follow them (after the
  // click that changed them has returned, since rebuilding deletes the clicked option).
  auto artwork = std::make_shared<std::optional<ArtworkDetails>>(
      services_.composer()->notifier()->state().artwork);
  connect(services_.composer()->notifier(), &ComposerNotifier::changed, this,
          [this, artwork, maybeRebuild] {
            const auto& now = services_.composer()->notifier()->state().artwork;
            if (now == *artwork) return;
            *artwork = now;
            QTimer::singleShot(0, this, maybeRebuild);
          });
  connect(services_.accounts(), &AccountsNotifier::changed, this, [this, signature] {
    signature->clear();
    rebuild();
  });
  rebuild();
}

void TargetPicker::setGrid(bool grid) {
  if (grid == grid_) return;
  grid_ = grid;
  rebuild();
}

void TargetPicker::computeEntries() {
  entries_.clear();
  const auto& accounts = services_.accounts()->state().items;
  const auto& state = services_.composer()->notifier()->state();
  const auto registry = services_.registry();
  const bool artwork = state.artwork.has_value();
  const auto& reasons = services_.composer()->previews()->skipReasons();
  const auto isArt = [&](const ConnectedAccount& a) {
    const auto d =
        registry ? registry->descriptor(a.platformId) : std::optional<PlatformDescriptor>();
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
    const auto d =
        registry ? registry->descriptor(a.platformId) : std::optional<PlatformDescriptor>();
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
  auto* notifier = services_.composer()->notifier();
  if (query_.isEmpty() || !grid_) {
    notifier->selectAccounts(ids);
    return;
  }
  // With a search, the choice acts on the shown accounts only.
  std::vector<std::string> next;
  const auto shown = shownEntries();
  const auto isShown = [&](const std::string& id) {
    return std::any_of(shown.begin(), shown.end(),
                       [&](const AccountEntry& e) { return e.account.id == id && !e.artSite; });
  };
  for (const auto& e : entries_)
    if (e.selected && !isShown(e.account.id) && !e.artSite) next.push_back(e.account.id);
  next.insert(next.end(), ids.begin(), ids.end());
  notifier->selectAccounts(next);
}

void TargetPicker::rebuild() {
  computeEntries();
  clearLayout(column_);
  filter_ = nullptr;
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

  // Header: the title and count (the fold control in grid mode), then the quick choices.
  auto* header = new QWidget;
  header->setObjectName(grid_ && folded_ ? QStringLiteral("target-picker-summary")
                                         : QStringLiteral("target-picker-open"));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  auto* title = new QPushButton(header);
  title->setObjectName(QStringLiteral("target-picker-fold"));
  title->setFlat(true);
  title->setCursor(grid_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  title->setMinimumHeight(grid_ ? 48 : 30);
  int selectedListed = 0;
  for (const auto& e : entries_)
    if (e.selected) ++selectedListed;
  const QString count = grid_ ? accountCountLabel(entries_).value_or(QString())
                              : QString::number(selectedListed) + QStringLiteral(" of ") +
                                    QString::number(entries_.size());
  title->setText(QStringLiteral("Post to   ") + count);
  title->setStyleSheet(
      QStringLiteral("QPushButton { border: none; background: transparent; color: %1;"
                     " font-size: 18px; font-weight: 700; text-align: left; }")
          .arg(hexColor(tl.text)));
  headerRow->addWidget(title);
  headerRow->addStretch(1);
  const auto quick = [&](const QString& label, const QString& name) {
    auto* b = makeTextButton(label, std::nullopt, header);
    b->setObjectName(name);
    headerRow->addWidget(b);
    return b;
  };
  if (!grid_) {
    auto* order = new ToolButton(TlIcon::arrowDown, QStringLiteral("Publishing order"), 30, header);
    order->setObjectName(QStringLiteral("target-picker-publishing-order"));
    headerRow->addWidget(order);
    connect(order, &QAbstractButton::clicked, this, [this] {
      if (sheets_.showPublishingOrder) sheets_.showPublishingOrder(this);
    });
  }
  auto* all = quick(QStringLiteral("All"), QStringLiteral("target-picker-all"));
  auto* automatic =
      quick(QStringLiteral("Automatic only"), QStringLiteral("target-picker-automatic"));
  auto* none = quick(QStringLiteral("None"), QStringLiteral("target-picker-none"));
  column_->addWidget(header);
  connect(all, &QPushButton::clicked, this, [this] {
    std::vector<std::string> ids;
    for (const auto& e : grid_ ? shownEntries() : entries_)
      if (e.enabled && !e.artSite) ids.push_back(e.account.id);
    pick(ids);
  });
  connect(automatic, &QPushButton::clicked, this, [this] {
    if (grid_ && !query_.isEmpty()) {
      std::vector<std::string> among;
      for (const auto& e : shownEntries()) among.push_back(e.account.id);
      services_.composer()->notifier()->selectAutomatic(among);
    } else {
      services_.composer()->notifier()->selectAutomatic();
    }
  });
  connect(none, &QPushButton::clicked, this, [this] { pick({}); });
  if (grid_)
    connect(title, &QPushButton::clicked, this, [this] {
      folded_ = !folded_;
      const bool folded = folded_;
      services_.settingsNotifier()->update([folded](const AppSettings& s) {
        AppSettings next = s;
        next.targetPickerFolded = folded;
        return next;
      });
      rebuild();
    });

  if (auto* row = artworkSwitch()) column_->addWidget(row);
  QWidget* options = artworkOptions();
  if (grid_ && folded_) {
    auto* noGrid = new QWidget;
    noGrid->setObjectName(QStringLiteral("target-picker-no-grid"));
    column_->addWidget(noGrid);
    if (options) {
      column_->addSpacing(2);
      column_->addWidget(options);
    }
    return;
  }

  // Choosing an art-only network with artwork mode disabled enables the mode.
  const auto tapFor = [this](const AccountEntry& e) -> std::function<void()> {
    if (!e.enabled) return {};
    const std::string id = e.account.id;
    if (e.artSite) return [this, id] { setArtworkMode(services_, true, id); };
    return [this, id] { services_.composer()->notifier()->toggleAccount(id); };
  };

  if (!grid_) {
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("target-picker-chips"));
    auto* flow = new FlowLayout(chips, 8, 8);
    for (const auto& e : entries_) {
      const bool showHandle = e.handle.has_value();
      QString label = e.network;
      if (showHandle)
        label += QStringLiteral(" · ") + (e.account.handle ? pickerText(*e.account.handle)
                                                           : pickerText(e.account.displayName));
      if (e.leftOutReason) label += QStringLiteral(" · ") + *e.leftOutReason;
      auto* chip = new AccountButton(e, true, label, tapFor(e), chips);
      chip->setObjectName(QStringLiteral("target-chip-") + pickerText(e.account.id));
      flow->addWidget(chip);
    }
    column_->addWidget(chips);
    if (options) {
      column_->addSpacing(2);
      column_->addWidget(options);
    }
    return;
  }

  auto* gridBox = new QWidget;
  gridBox->setObjectName(QStringLiteral("target-picker-grid"));
  auto* gridColumn = new QVBoxLayout(gridBox);
  gridColumn->setContentsMargins(0, 0, 0, 0);
  if (entries_.size() > 24) {
    filter_ = new QLineEdit(gridBox);
    filter_->setObjectName(QStringLiteral("target-picker-filter"));
    filter_->setPlaceholderText(QStringLiteral("Find an account"));
    filter_->setText(query_);
    filter_->setClearButtonEnabled(true);
    gridColumn->addWidget(filter_);
    connect(filter_, &QLineEdit::textEdited, this, [this](const QString& t) {
      query_ = t.trimmed().toLower();
      rebuild();
      if (filter_) {
        filter_->setFocus();
        filter_->setCursorPosition(filter_->text().size());
      }
    });
  }
  const auto shown = shownEntries();
  if (shown.empty()) {
    auto* none = new QLabel(QStringLiteral("No account matches."), gridBox);
    gridColumn->addWidget(none);
  } else {
    QFont nameFont(QStringLiteral("Inter"));
    nameFont.setPixelSize(12);
    nameFont.setWeight(QFont::DemiBold);
    const QFontMetricsF fm(nameFont);
    double widest = 0;
    for (const auto& e : shown)
      for (const auto& word : e.name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, fm.horizontalAdvance(word));
    const double width = std::max(200, this->width() > 0 ? this->width() : 600);
    const int columns = accountGridColumns(AccountGridForm::names, width, widest);
    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    int row = 0;
    int col = 0;
    for (const auto& e : shown) {
      auto* cell = new AccountButton(e, false, e.name, tapFor(e), gridBox);
      cell->setObjectName(QStringLiteral("account-cell-box-") + pickerText(e.account.id));
      cell->setMinimumHeight(e.handle ? 60 : 48);
      grid->addWidget(cell, row, col);
      if (++col == columns) {
        col = 0;
        ++row;
      }
    }
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    gridColumn->addLayout(grid);
  }
  column_->addWidget(gridBox);
  if (options) {
    column_->addSpacing(2);
    column_->addWidget(options);
  }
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
  flow->setContentsMargins(0, 10, 0, 0);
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

#include "ui/settings/settings_screen.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

#include "platform/update_check.h"
#include "state/app_services.h"
#include "state/providers.h"
#include "theme/icons.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "ui/settings/settings_sections.h"
#include "ui/sheets/guide_sheet.h"
#include "widgets/buttons.h"
#include "widgets/external_links.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/focus_chain.h"
#include "widgets/layout_clearing.h"
#include "widgets/motion.h"
#include "widgets/page_layout.h"
#include "widgets/toast.h"

namespace tolvara {

// ---- SettingsContext ------------------------------------------------------------------------

SettingsContext::SettingsContext(AppServices& s, SettingsScreenHooks h)
    : services(s), hooks(std::move(h)) {}

const AppSettings& SettingsContext::settings() const {
  return services.settingsNotifier()->state();
}

void SettingsContext::update(QWidget* context,
                             std::function<AppSettings(const AppSettings&)> change,
                             std::function<void()> saved) const {
  QPointer<QWidget> alive(context);
  services.settingsNotifier()->update(change, [alive, saved = std::move(saved)](
                                                  const std::optional<QString>& error) {
    if (error) {
      if (alive)
        showToast(alive, QStringLiteral("Could not save the setting: ") + *error, TlIcon::error);
      return;
    }
    if (saved) saved();
  });
}

void SettingsContext::changes(QWidget* context, const AppSettings::Changes& changes,
                              std::function<void()> saved) const {
  update(
      context, [changes](const AppSettings& s) { return s.copyWith(changes); }, std::move(saved));
}

void SettingsContext::openGuide(QWidget* context, const QString& name, const QString& asset) const {
  if (hooks.openGuide) {
    hooks.openGuide(context, name, asset);
    return;
  }
  showGuideSheet(context, name, asset);
}

bool SettingsContext::openWebPage(const QString& address) const {
  return hooks.openWebPage ? hooks.openWebPage(address) : openWebAddress(address);
}

bool SettingsContext::confirm(QWidget* context, const QString& title, const QString& message,
                              const QString& confirmLabel, bool destructive) const {
  // A copy: the question waits in a dialog, and the screen holding these hooks may close meanwhile.
  const auto hook = hooks.confirm;
  return hook ? hook(context, title, message, confirmLabel, destructive)
              : confirmDialog(context, title, message, confirmLabel, destructive);
}

// ---- SettingsPageSection --------------------------------------------------------------------

SettingsPageSection::SettingsPageSection(SettingsContext& context, const QString& title,
                                         TlIcon icon, const QString& help, QWidget* parent)
    : SettingsSection(title, icon, help, parent), ctx_(context) {
  connect(ctx_.services.settingsNotifier(), &SettingsNotifier::changed, this, [this] {
    if (needsRebuild(built_, ctx_.settings())) refresh();
  });
  // On the next turn: the switch itself paints first, and a click that switched the theme is not
  // inside a control this removes.
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, [this] {
    if (followsTheme()) QTimer::singleShot(0, this, &SettingsPageSection::refresh);
  });
}

void SettingsPageSection::refresh() {
  rebuild(std::nullopt);
}

void SettingsPageSection::refreshFocusing(const QString& focusTo) {
  rebuild(focusTo);
}

void SettingsPageSection::rebuild(const std::optional<QString>& focusTo) {
  built_ = ctx_.settings();
  // A control about to go must not hand the focus on: Qt would give it to the next control and the
  // page would scroll to wherever that one is. The new control of the same name takes it back.
  QWidget* focus = QApplication::focusWidget();
  if (focus && body()->isAncestorOf(focus)) {
    pendingFocus_ = focusTo.value_or(focus->objectName());
    focus->clearFocus();
  } else if (focusTo && !pendingFocus_.isEmpty()) {
    pendingFocus_ = *focusTo;
  }
  clearRows();
  build();
  // The new rows were made last of the window's controls: Tab meets them under their header.
  placeFocusChainAfter(header(), body());
  if (pendingFocus_.isEmpty()) return;
  // The new rows are shown by their layout on the next turn of the event loop; focus waits for it.
  // Only the newest rebuild places it: the rows an earlier one waited for are gone.
  const quint64 round = ++rebuilds_;
  QPointer<SettingsPageSection> self(this);
  QTimer::singleShot(0, this, [self, round] {
    if (!self || self->rebuilds_ != round) return;
    const QString target = std::exchange(self->pendingFocus_, QString());
    if (QApplication::focusWidget()) return;
    for (auto* again : self->body()->findChildren<QWidget*>(target)) {
      if (!again->isVisible() || !again->isEnabled() || again->focusPolicy() == Qt::NoFocus)
        continue;
      again->setFocus(Qt::OtherFocusReason);
      break;
    }
  });
}

bool SettingsPageSection::needsRebuild(const AppSettings& before, const AppSettings& now) const {
  // The folded set belongs to the page, not to the rows; light or dark reaches the rows through
  // the theme (the style sheet, and the sections that follow the theme).
  AppSettings a = before;
  AppSettings b = now;
  a.collapsedSettingsSections.clear();
  b.collapsedSettingsSections.clear();
  b.themeMode = a.themeMode;
  return !(a == b);
}

void SettingsPageSection::highlight() {
  highlighted_ = true;
  update();
  QPointer<SettingsPageSection> self(this);
  QTimer::singleShot(2400, this, [self] {
    if (!self) return;
    self->highlighted_ = false;
    self->update();
  });
}

void SettingsPageSection::paintEvent(QPaintEvent* event) {
  SettingsSection::paintEvent(event);
  if (!highlighted_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(currentTheme().tl.accent, 2));
  p.setBrush(Qt::NoBrush);
  const double r = Radii::circular(20);
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r, r);
}

// ---- SettingsScreen -------------------------------------------------------------------------

namespace {

// A button reads "&" as a shortcut mark; a section title such as "Data & privacy" shows it as is.
QString buttonLabel(QString title) {
  return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

TlIcon iconOfSection(const SettingsPageSection* section) {
  return section->icon();
}

QString keyOf(const QString& prefix, const QString& title) {
  return prefix + title;
}

// The look comes from the application style sheet ("nav", "nav-chip"), so a theme change
// restyles the entries without building them again.
void styleNavButton(QPushButton* button, bool selected, const char* role = "nav") {
  QFont font = currentTheme().text.labelLarge.font();
  font.setWeight(selected ? QFont::Bold : QFont::Medium);
  if (button->font() != font) button->setFont(font);
  setStyleProperty(button, "tlRole", QString::fromLatin1(role));
  setStyleProperty(button, "tlSelected", selected);
  button->setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
}

}  // namespace

SettingsScreen::SettingsScreen(AppServices& services, SettingsScreenHooks hooks,
                               std::optional<QString> section, QWidget* parent)
    : QWidget(parent), ctx_(services, std::move(hooks)), pendingSection_(std::move(section)) {
  setObjectName(QStringLiteral("settings-screen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The chip bar of narrow windows.
  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("settings-section-bar"));
  auto* barRow = new QHBoxLayout(bar_);
  barRow->setSpacing(8);
  chipScroll_ = new QScrollArea(bar_);
  chipScroll_->setFrameShape(QFrame::NoFrame);
  chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll_->setWidgetResizable(true);
  chipScroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* chipRow = new QWidget;
  chipRow->setAutoFillBackground(false);
  chips_ = new QHBoxLayout(chipRow);
  chips_->setContentsMargins(0, 0, 0, 0);
  chips_->setSpacing(8);
  chipScroll_->setWidget(chipRow);
  chipScroll_->setFixedHeight(44);
  barRow->addWidget(chipScroll_, 1);
  auto* divider = new QFrame(bar_);
  divider->setFixedSize(1, 24);
  divider->setObjectName(QStringLiteral("settings-bar-divider"));
  barRow->addWidget(divider);
  auto* jump = makeTextButton(QStringLiteral("Jump to"), TlIcon::more, bar_);
  jump->setObjectName(QStringLiteral("settings-jump-to"));
  connect(jump, &QPushButton::clicked, this, [this] { openJumpSheet(); });
  barRow->addWidget(jump);
  column->addWidget(bar_);

  outer_ = new QHBoxLayout;
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(32);
  column->addLayout(outer_, 1);

  // The table of contents of wide windows. It scrolls by itself where the window is too short
  // for it, by its bar or by the keyboard; the wheel over it moves the page (eventFilter).
  toc_ = new QScrollArea(this);
  toc_->setObjectName(QStringLiteral("settings-contents"));
  toc_->setAccessibleName(QStringLiteral("On this page"));
  toc_->setFixedWidth(200);
  toc_->setFrameShape(QFrame::NoFrame);
  toc_->setFocusPolicy(Qt::NoFocus);
  toc_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  toc_->setWidgetResizable(true);
  toc_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* tocList = new QWidget;
  tocList->setObjectName(QStringLiteral("settings-contents-list"));
  tocList->setAutoFillBackground(false);
  // The list takes the width its bar leaves, and never scrolls sideways.
  tocList->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* tocColumn = new QVBoxLayout(tocList);
  tocColumn->setContentsMargins(0, 0, 0, 0);
  tocColumn->setSpacing(4);
  auto* onThisPage = new QLabel(QStringLiteral("ON THIS PAGE"), tocList);
  onThisPage->setObjectName(QStringLiteral("settings-contents-header"));
  QFont small = currentTheme().text.labelSmall.font();
  small.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  onThisPage->setFont(small);
  tocColumn->addWidget(onThisPage);
  // The two buttons wrap rather than be cut where the list's bar leaves too little width.
  auto* foldBox = new QWidget(tocList);
  auto* foldRow = new FlowLayout(foldBox, 4, 4);
  foldRow->setContentsMargins(0, 0, 0, 0);
  tocExpand_ = makeTextButton(QStringLiteral("Expand all"), std::nullopt, foldBox);
  tocExpand_->setObjectName(QStringLiteral("settings-expand-all"));
  tocCollapse_ = makeTextButton(QStringLiteral("Collapse all"), std::nullopt, foldBox);
  tocCollapse_->setObjectName(QStringLiteral("settings-collapse-all"));
  connect(tocExpand_, &QPushButton::clicked, this, &SettingsScreen::expandAll);
  connect(tocCollapse_, &QPushButton::clicked, this, &SettingsScreen::collapseAll);
  foldRow->addWidget(tocExpand_);
  foldRow->addWidget(tocCollapse_);
  tocColumn->addWidget(foldBox);
  tocEntries_ = new QVBoxLayout;
  tocEntries_->setSpacing(2);
  tocColumn->addLayout(tocEntries_);
  tocColumn->addStretch(1);
  toc_->setWidget(tocList);
  toc_->viewport()->installEventFilter(this);
  toc_->verticalScrollBar()->installEventFilter(this);
  // An entry reached by the keyboard is scrolled into the list's view.
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && toc_->widget()->isAncestorOf(now)) toc_->ensureWidgetVisible(now, 0, 8);
  });
  outer_->addWidget(toc_, 0);

  body_ = new PageBody(1120, this);
  body_->setObjectName(QStringLiteral("settings-body"));
  outer_->addWidget(body_, 1);
  QVBoxLayout* page = body_->column();
  auto* header = new PageHeader(QStringLiteral("Settings"), QStringLiteral("Make TOLVARA yours"),
                                {}, body_->content());
  page->addWidget(header);
  page->addSpacing(32);

  // Before the sections' own slots: the page's place is taken before any of them builds rows.
  connect(ctx_.services.settingsNotifier(), &SettingsNotifier::changed, this,
          &SettingsScreen::holdScroll);
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, &SettingsScreen::holdScroll);

  sections_ = {
      makeAppearanceSection(ctx_),   makePostingSection(ctx_), makeSchedulingSection(ctx_),
      makeTextCardSection(ctx_),     makeArtworkSection(ctx_), makeActivitySection(ctx_),
      makeMediaHostSection(ctx_),    makeDesktopSection(ctx_), makeBrowserExtensionSection(ctx_),
      makeNotificationSection(ctx_), makeSyncSection(ctx_),    makeWorkspaceSection(ctx_),
      makeDataSection(ctx_)};
  const bool packaged = ctx_.hooks.installedByPackageManager
                            ? ctx_.hooks.installedByPackageManager()
                            : installedByPackageManager();
  if (!packaged) sections_.push_back(makeUpdateSection(ctx_));
  sections_.push_back(makeAboutSection(ctx_));
  for (auto* section : sections_) {
    page->addWidget(section);
    page->addSpacing(32);
    gaps_[section] = page->itemAt(page->count() - 1)->spacerItem();
    section->refresh();
    connect(section, &SettingsSection::toggleRequested, this, &SettingsScreen::toggle);
  }
  page->addStretch(1);
  body_->column()->setContentsMargins(0, 0, 0, 48);

  scroll_.setEasingCurve(easeOutCubic());
  chipMotion_.setEasingCurve(easeOutCubic());
  connect(&chipMotion_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { chipScroll_->horizontalScrollBar()->setValue(v.toInt()); });
  connect(&scroll_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { body_->verticalScrollBar()->setValue(v.toInt()); });
  connect(body_->verticalScrollBar(), &QScrollBar::valueChanged, this, &SettingsScreen::notePlace);
  connect(body_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &SettingsScreen::updateCurrent);
  // The page grew or shrank: the bar says so before it clamps its value, and the place read last
  // is put back. A section moved by one above it says so itself.
  connect(body_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          &SettingsScreen::restorePlace);
  for (auto* section : sections_) section->installEventFilter(this);
  connect(ctx_.services.settingsNotifier(), &SettingsNotifier::changed, this, [this] {
    applyFolded();
    refreshNavigation();
  });
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, &SettingsScreen::refreshNavigation);
  applyFolded();
  buildNavigation();
  // "On this page" stands left of the sections but was made after them; Tab meets it first.
  if (const auto contents = focusStops(toc_); !contents.empty())
    placeFocusChainAfter(contents.back(), body_);
  arrange();
}

SettingsScreen::~SettingsScreen() {
  // The focus moves while the children go; the list it looks into may be gone by then.
  disconnect(focusWatch_);
  scroll_.stop();
  chipMotion_.stop();
  if (sheet_) sheet_->deleteLater();
}

QStringList SettingsScreen::titles() const {
  QStringList out;
  for (auto* s : sections_) out << s->title();
  return out;
}

SettingsPageSection* SettingsScreen::section(const QString& title) const {
  for (auto* s : sections_)
    if (s->title() == title) return s;
  return nullptr;
}

std::set<QString> SettingsScreen::folded() const {
  std::set<QString> out;
  for (const auto& t : ctx_.settings().collapsedSettingsSections)
    out.insert(QString::fromStdString(t));
  return out;
}

void SettingsScreen::applyFolded() {
  const auto set = folded();
  for (auto* s : sections_) {
    const bool isFolded = set.count(s->title()) > 0;
    s->setFolded(isFolded);
    // A folded section is a line of its own: it keeps closer to the next.
    if (QSpacerItem* gap = gaps_[s]; gap && gap->sizeHint().height() != (isFolded ? 16 : 32)) {
      gap->changeSize(0, isFolded ? 16 : 32, QSizePolicy::Minimum, QSizePolicy::Fixed);
      body_->column()->invalidate();
    }
  }
}

void SettingsScreen::setCollapsed(const QStringList& titles, bool collapse) {
  ctx_.update(this, [titles, collapse](const AppSettings& s) {
    std::vector<std::string> list = s.collapsedSettingsSections;
    for (const auto& title : titles) {
      const std::string t = title.toStdString();
      list.erase(std::remove(list.begin(), list.end(), t), list.end());
      if (collapse) list.push_back(t);
    }
    AppSettings::Changes c;
    c.collapsedSettingsSections = list;
    return s.copyWith(c);
  });
  QPointer<SettingsScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->updateCurrent();
  });
}

void SettingsScreen::toggle(const QString& title) {
  setCollapsed({title}, folded().count(title) == 0);
}

void SettingsScreen::collapseAll() {
  setCollapsed(titles(), true);
}

void SettingsScreen::expandAll() {
  setCollapsed(titles(), false);
}

void SettingsScreen::jumpTo(const QString& title, bool highlight) {
  SettingsPageSection* target = section(title);
  if (!target) return;
  if (folded().count(title)) setCollapsed({title}, false);
  current_ = title;
  jumpTarget_ = title;
  refreshNavigation();
  revealChip(title);
  QPointer<SettingsScreen> self(this);
  QTimer::singleShot(0, this, [self, title, highlight] {
    if (!self) return;
    SettingsPageSection* s = self->section(title);
    if (!s) return;
    self->body_->widget()->layout()->activate();
    QScrollBar* bar = self->body_->verticalScrollBar();
    const int top = s->mapTo(self->body_->widget(), QPoint(0, 0)).y();
    const int goal = std::clamp(top - static_cast<int>(0.02 * self->body_->viewport()->height()), 0,
                                bar->maximum());
    const int duration = currentTheme().motion(420);
    // The mark starts once the page has arrived, so none of its time is spent scrolling.
    const auto finish = [self, title, highlight] {
      if (!self || self->jumpTarget_ != title) return;
      self->jumpTarget_.reset();
      self->notePlace();
      if (SettingsPageSection* arrived = self->section(title); arrived && highlight)
        arrived->highlight();
    };
    self->scroll_.stop();
    if (duration <= 0 || bar->value() == goal) {
      bar->setValue(goal);
      finish();
      return;
    }
    self->scroll_.setDuration(duration);
    self->scroll_.setStartValue(bar->value());
    self->scroll_.setEndValue(goal);
    QObject::disconnect(&self->scroll_, &QVariantAnimation::finished, self, nullptr);
    QObject::connect(&self->scroll_, &QVariantAnimation::finished, self, finish);
    self->scroll_.start();
  });
}

void SettingsScreen::holdScroll() {
  if (holding_ || scroll_.state() == QAbstractAnimation::Running) return;
  // Until the rows are built again, nothing they do on the way (a focus handed on, a page shorter
  // for a moment) counts as the person's place.
  holding_ = true;
  // A page not scrolled since it opened has its place taken now.
  if (!place_.section) place_ = placeInView();
  QPointer<SettingsScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->holding_) return;
    self->holding_ = false;
    if (self->jumpTarget_) return;
    self->body_->widget()->layout()->activate();
    self->restorePlace();
  });
}

SettingsScreen::PagePlace SettingsScreen::placeInView() const {
  PagePlace place;
  QWidget* content = body_->widget();
  const int top = body_->verticalScrollBar()->value();
  for (auto* s : sections_) {
    const int sectionTop = s->mapTo(content, QPoint(0, 0)).y();
    if (sectionTop + s->height() <= top) continue;
    place.section = s;
    place.fromTop = sectionTop - top;
    break;
  }
  return place;
}

void SettingsScreen::notePlace() {
  if (restoring_ || holding_) return;
  place_ = placeInView();
}

void SettingsScreen::restorePlace() {
  if (!place_.section || restoring_ || jumpTarget_ ||
      scroll_.state() == QAbstractAnimation::Running)
    return;
  QScrollBar* bar = body_->verticalScrollBar();
  const int goal = place_.section->mapTo(body_->widget(), QPoint(0, 0)).y() - place_.fromTop;
  restoring_ = true;
  bar->setValue(std::clamp(goal, bar->minimum(), bar->maximum()));
  restoring_ = false;
  // Sections around the one held may have moved past the reading line without a scroll.
  updateCurrent();
}

void SettingsScreen::updateCurrent() {
  if (jumpTarget_ || sections_.empty()) return;
  QScrollBar* bar = body_->verticalScrollBar();
  const int reading =
      bar->value() + std::min(static_cast<int>(0.3 * body_->viewport()->height()), 160);
  QString found = sections_.front()->title();
  for (auto* s : sections_) {
    const int top = s->mapTo(body_->widget(), QPoint(0, 0)).y();
    if (top > reading) break;
    found = s->title();
  }
  if (bar->maximum() > 0 && bar->value() >= bar->maximum() - 1) found = sections_.back()->title();
  if (current_ == found) return;
  current_ = found;
  refreshNavigation();
  revealChip(found);
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Move && watched == place_.section) {
    restorePlace();
    return false;
  }
  if (event->type() == QEvent::Wheel &&
      (watched == toc_->viewport() || watched == toc_->verticalScrollBar())) {
    // The wheel over the contents moves the page; the list itself never takes it.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    QWidget* page = body_->viewport();
    QWheelEvent moved(page->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                      wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                      wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
    QCoreApplication::sendEvent(page, &moved);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void SettingsScreen::revealChip(const QString& title) {
  // After the bar is laid out: the chip is centred in it, or as near as its ends allow.
  QPointer<SettingsScreen> self(this);
  QTimer::singleShot(0, this, [self, title] {
    if (!self || !self->bar_->isVisible()) return;
    auto* chip =
        self->bar_->findChild<QPushButton*>(keyOf(QStringLiteral("settings-chip-"), title));
    if (!chip) return;
    QScrollBar* bar = self->chipScroll_->horizontalScrollBar();
    const int centre = chip->mapTo(self->chipScroll_->widget(), chip->rect().center()).x();
    const int goal =
        std::clamp(centre - self->chipScroll_->viewport()->width() / 2, 0, bar->maximum());
    QVariantAnimation& motion = self->chipMotion_;
    motion.stop();
    const int duration = currentTheme().motion(240);
    if (duration <= 0 || bar->value() == goal) {
      bar->setValue(goal);
      return;
    }
    motion.setDuration(duration);
    motion.setStartValue(bar->value());
    motion.setEndValue(goal);
    motion.start();
  });
}

void SettingsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void SettingsScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  arrange();
  if (pendingSection_) {
    const QString title = *pendingSection_;
    pendingSection_.reset();
    jumpTo(title, true);
  } else {
    QPointer<SettingsScreen> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->updateCurrent();
    });
  }
}

void SettingsScreen::arrange() {
  const bool wide = width() >= kWideFrom;
  const bool changed = wide != wide_ || !arranged_;
  wide_ = wide;
  arranged_ = true;
  toc_->setVisible(wide);
  bar_->setVisible(!wide);
  const int gutter = pageGutters(window() ? window()->width() : width());
  if (wide) {
    const int left = gutter + std::max(0, (width() - 2 * gutter - 1120) / 2);
    outer_->setContentsMargins(left, 0, 0, 0);
    toc_->widget()->layout()->setContentsMargins(
        0, pageTopPadding(width(), currentTheme().dense) + 16, 0, 0);
    body_->content()->setMaximumWidth(1120);
  } else {
    outer_->setContentsMargins(0, 0, 0, 0);
    bar_->layout()->setContentsMargins(gutter, 6, gutter, 6);
    body_->content()->setMaximumWidth(880);
  }
  if (!changed) return;
  refreshNavigation();
  if (!wide) revealChip(current_.value_or(sections_.front()->title()));
}

void SettingsScreen::buildNavigation() {
  const TlColors& tl = currentTheme().tl;
  bar_->setAttribute(Qt::WA_StyledBackground);
  for (auto* s : sections_) {
    const QString title = s->title();
    auto* entry = new QPushButton(iconOf(iconOfSection(s), 17, tl.textMuted), buttonLabel(title),
                                  toc_->widget());
    entry->setObjectName(keyOf(QStringLiteral("settings-contents-"), title));
    entry->setCursor(Qt::PointingHandCursor);
    entry->setIconSize(QSize(17, 17));
    // A folded section shows a mark after its title.
    auto* mark = new QLabel(entry);
    mark->setObjectName(keyOf(QStringLiteral("settings-contents-folded-"), title));
    mark->setFixedSize(14, 14);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->hide();
    auto* markRow = new QHBoxLayout(entry);
    markRow->setContentsMargins(0, 0, 9, 0);
    markRow->addStretch(1);
    markRow->addWidget(mark, 0, Qt::AlignVCenter);
    connect(entry, &QPushButton::clicked, this, [this, title] { jumpTo(title); });
    tocEntries_->addWidget(entry);
    auto* chip = new QPushButton(buttonLabel(title));
    chip->setObjectName(keyOf(QStringLiteral("settings-chip-"), title));
    chip->setCursor(Qt::PointingHandCursor);
    connect(chip, &QPushButton::clicked, this, [this, title] { jumpTo(title); });
    chips_->addWidget(chip);
  }
  chips_->addStretch(1);
}

void SettingsScreen::refreshNavigation() {
  const auto set = folded();
  const QString shown = current_.value_or(sections_.front()->title());
  const TlColors& tl = currentTheme().tl;
  for (auto* s : sections_) {
    const QString title = s->title();
    const bool isFolded = set.count(title) > 0;
    if (auto* entry =
            toc_->findChild<QPushButton*>(keyOf(QStringLiteral("settings-contents-"), title))) {
      styleNavButton(entry, title == shown);
      entry->setText(buttonLabel(title));
      entry->setToolTip(isFolded ? QStringLiteral("Collapsed") : QString());
      if (auto* mark = entry->findChild<QLabel*>(
              keyOf(QStringLiteral("settings-contents-folded-"), title))) {
        mark->setPixmap(
            iconPixmap(TlIcon::chevronRight, 14, title == shown ? tl.onHighlight : tl.textMuted));
        mark->setVisible(isFolded);
      }
      entry->setIcon(iconOf(s->icon(), 17, title == shown ? tl.onHighlight : tl.textMuted));
    }
    if (auto* chip =
            bar_->findChild<QPushButton*>(keyOf(QStringLiteral("settings-chip-"), title))) {
      const bool selected = title == shown;
      styleNavButton(chip, selected, "nav-chip");
    }
  }
  const int count = static_cast<int>(sections_.size());
  int foldedShown = 0;
  for (auto* s : sections_) foldedShown += set.count(s->title()) ? 1 : 0;
  tocExpand_->setEnabled(foldedShown > 0);
  tocCollapse_->setEnabled(foldedShown < count);
  if (sheet_) sheet_->refresh();
}

SettingsJumpSheet* SettingsScreen::openJumpSheet() {
  if (sheet_) return sheet_;
  sheet_ = new SettingsJumpSheet(this, window());
  QPointer<SettingsScreen> self(this);
  connect(sheet_, &QDialog::finished, this, [self](int) {
    if (!self || !self->sheet_) return;
    const auto chosen = self->sheet_->chosen();
    self->sheet_->deleteLater();
    self->sheet_.clear();
    if (chosen) self->jumpTo(*chosen);
  });
  sheet_->open();
  return sheet_;
}

// ---- SettingsJumpSheet ----------------------------------------------------------------------

SettingsJumpSheet::SettingsJumpSheet(SettingsScreen* screen, QWidget* parent)
    : QDialog(parent), screen_(screen) {
  setObjectName(QStringLiteral("settings-jump-sheet"));
  setWindowTitle(QStringLiteral("Jump to"));
  const QWidget* top = parent ? parent->window() : screen;
  setMaximumHeight(static_cast<int>(top->height() * 0.85));
  setMinimumWidth(std::min(420, top->width()));
  auto* column = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Jump to"), this);
  title->setFont(currentTheme().text.titleMedium.font());
  head->addWidget(title, 1);
  auto* expand = makeTextButton(QStringLiteral("Expand all"), std::nullopt, this);
  expand->setObjectName(QStringLiteral("settings-sheet-expand-all"));
  auto* collapse = makeTextButton(QStringLiteral("Collapse all"), std::nullopt, this);
  collapse->setObjectName(QStringLiteral("settings-sheet-collapse-all"));
  connect(expand, &QPushButton::clicked, screen_, &SettingsScreen::expandAll);
  connect(collapse, &QPushButton::clicked, screen_, &SettingsScreen::collapseAll);
  head->addWidget(expand);
  head->addWidget(collapse);
  column->addLayout(head);
  list_ = new QVBoxLayout;
  list_->setSpacing(2);
  column->addLayout(list_);
  refresh();
}

void SettingsJumpSheet::refresh() {
  clearLayout(list_);
  const TlColors& tl = currentTheme().tl;
  const QString shown = screen_->current().value_or(screen_->titles().value(0));
  int foldedCount = 0;
  const QStringList titles = screen_->titles();
  for (const QString& title : titles) {
    SettingsPageSection* s = screen_->section(title);
    const bool isFolded = s->folded();
    foldedCount += isFolded ? 1 : 0;
    const bool selected = title == shown;
    auto* tile = new QPushButton(
        iconOf(s->icon(), 20, tl.textMuted),
        buttonLabel(isFolded ? title + QStringLiteral("  ·  Collapsed") : title), this);
    tile->setObjectName(QStringLiteral("settings-jump-") + title);
    tile->setIconSize(QSize(20, 20));
    tile->setCursor(Qt::PointingHandCursor);
    styleNavButton(tile, selected);
    if (selected) tile->setIcon(iconOf(TlIcon::check, 20, tl.onHighlight));
    connect(tile, &QPushButton::clicked, this, [this, title] {
      chosen_ = title;
      accept();
    });
    list_->addWidget(tile);
  }
  if (auto* e = findChild<QPushButton*>(QStringLiteral("settings-sheet-expand-all")))
    e->setEnabled(foldedCount > 0);
  if (auto* c = findChild<QPushButton*>(QStringLiteral("settings-sheet-collapse-all")))
    c->setEnabled(foldedCount < titles.size());
}

}  // namespace tolvara

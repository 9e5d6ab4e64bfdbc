#include "ui/compose/preview_pane.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <vector>

#include "media/text_card.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/text_card_preview.h"
#include "widgets/page_layout.h"
#include "widgets/plain_text.h"

namespace tolvara {

namespace {

// How soon after a refresh the cards out of view are looked at again.
constexpr int kCatchUpCheckMs = 250;

bool previewHasError(const TargetPreview& p) {
  return std::any_of(p.issues.begin(), p.issues.end(),
                     [](const auto& i) { return i.severity == IssueSeverity::error; });
}

// The pane's order as pointers into `previews`: a keystroke copies no preview to sort them.
std::vector<const TargetPreview*> paneOrderOf(const std::vector<TargetPreview>& previews) {
  std::vector<const TargetPreview*> order;
  order.reserve(previews.size());
  for (const auto& preview : previews) order.push_back(&preview);
  std::stable_sort(order.begin(), order.end(), [](const TargetPreview* a, const TargetPreview* b) {
    return previewHasError(*a) && !previewHasError(*b);
  });
  return order;
}

}  // namespace

std::vector<TargetPreview> previewPaneOrder(std::vector<TargetPreview> previews) {
  std::vector<TargetPreview> ordered;
  ordered.reserve(previews.size());
  for (const TargetPreview* preview : paneOrderOf(previews)) ordered.push_back(*preview);
  return ordered;
}

namespace {

// The setting as the screens show it: a change counts at once, before it is saved.
bool compactPreviewsOf(AppServices& services) {
  const SettingsNotifier* settings = services.settingsNotifier();
  return settings ? settings->state().compactPreviews : services.settings().compactPreviews;
}

}  // namespace

PreviewPane::PreviewPane(AppServices& services, PreviewCard::Customize customize,
                         PreviewCard::ArticleSection articleSection, QWidget* parent)
    : QWidget(parent),
      services_(services),
      customize_(std::move(customize)),
      articleSection_(std::move(articleSection)) {
  setObjectName(QStringLiteral("preview-pane"));
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("preview-pane-scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The bar keeps its width whether or not there is anything to scroll. Coming and going, it made
  // every card narrower or wider by that width and wrap again, also when cards below the fold
  // caught up once the keys stopped and the list grew or shrank past the pane's foot.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QScrollBar* bar = scroll_->verticalScrollBar();
  // With nothing to scroll it shows no handle.
  const auto showHandle = [bar](int minimum, int maximum) {
    const bool idle = maximum <= minimum;
    const QVariant was = bar->property("tlIdle");
    if (was.isValid() && was.toBool() == idle) return;
    bar->setProperty("tlIdle", idle);
    bar->setStyleSheet(idle ? QStringLiteral("QScrollBar::handle { background: transparent; }")
                            : QString());
  };
  connect(bar, &QScrollBar::rangeChanged, this, showHandle);
  showHandle(bar->minimum(), bar->maximum());
  scroll_->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* inner = new QWidget;
  list_ = new QVBoxLayout(inner);
  list_->setSpacing(12);
  list_->setContentsMargins(20, 40, 20, 20);
  scroll_->setWidget(inner);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll_);

  header_ = new QWidget(inner);
  header_->setObjectName(QStringLiteral("preview-header"));
  auto* headerRow = new QHBoxLayout(header_);
  headerRow->setContentsMargins(0, 0, 0, 4);
  headerRow->setSpacing(8);
  auto* title = plainLabel(new QLabel(QStringLiteral("Preview"), header_));
  title->setObjectName(QStringLiteral("preview-header-title"));
  headerRow->addWidget(title);
  headerCount_ = plainLabel(new QLabel(header_));
  headerCount_->setObjectName(QStringLiteral("preview-header-count"));
  headerRow->addWidget(headerCount_);
  headerRow->addStretch(1);
  headerAttention_ = plainLabel(new QLabel(header_));
  headerAttention_->setObjectName(QStringLiteral("preview-header-attention"));
  headerRow->addWidget(headerAttention_);
  list_->addWidget(header_);
  list_->addStretch(1);
  compact_ = compactPreviewsOf(services_);
  placeMaster();

  auto* composer = services_.composer();
  catchUpTimer_.setSingleShot(true);
  connect(&catchUpTimer_, &QTimer::timeout, this, [this] {
    // The previews follow a long run of keys now and then; cards out of view wait until the keys
    // stop.
    if (services_.composer()->previews()->untilQuietFor(kOutOfViewQuietMs) > 0) {
      catchUpOnceQuiet();
      return;
    }
    catchUp(false);
  });
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { catchUp(true); });
  connect(composer->previews(), &ComposerPreviews::changed, this, &PreviewPane::refresh);
  connect(services_.accounts(), &AccountsNotifier::changed, this, &PreviewPane::refresh);
  followThemeChanges(this, [this] { rebuildAll(); });
  if (auto* settings = services_.settingsNotifier())
    connect(settings, &SettingsNotifier::changed, this, &PreviewPane::followSettings);
  refresh();
}

void PreviewPane::followSettings() {
  const bool compact = compactPreviewsOf(services_);
  if (compact == compact_) return;
  compact_ = compact;
  placeMaster();
  rebuildAll();
}

QWidget* PreviewPane::wrapped(QWidget* widget, const QString& key) {
  if (!compact_) return widget;
  auto* holder = new ScaledDown(widget, kCompactScale, list_->parentWidget());
  holder->setObjectName(key);
  return holder;
}

void PreviewPane::placeMaster() {
  delete masterItem_;  // a holder takes its panel with it
  master_ = new TextCardMasterPanel(services_, compact_ ? nullptr : list_->parentWidget());
  master_->hide();
  masterItem_ = wrapped(master_, QStringLiteral("compact-text-card-master"));
  list_->insertWidget(list_->indexOf(header_) + 1, masterItem_);
}

QWidget* PreviewPane::itemFor(const std::string& accountId) const {
  const auto found = items_.find(accountId);
  return found == items_.end() ? nullptr : found->second;
}

void PreviewPane::setListPadding(const QMargins& padding) {
  list_->setContentsMargins(padding);
}

void PreviewPane::setHeaderShown(bool shown) {
  headerShown_ = shown;
  refresh();
}

PreviewCard* PreviewPane::cardFor(const std::string& accountId) const {
  const auto found = cards_.find(accountId);
  return found == cards_.end() ? nullptr : found->second;
}

void PreviewPane::rebuildAll() {
  headerStyled_ = false;
  for (auto& [id, item] : items_) delete item;
  items_.clear();
  cards_.clear();
  pending_.clear();
  order_.clear();
  delete empty_;
  empty_ = nullptr;
  emptyKind_ = -1;
  refresh();
}

void PreviewPane::refreshHeader(int count) {
  const TlColors& tl = currentTheme().tl;
  header_->setVisible(headerShown_ && count > 0);
  // Colours only after the theme changed: a style sheet costs a restyle on every keystroke.
  if (!headerStyled_) {
    headerStyled_ = true;
    header_->findChild<QLabel*>(QStringLiteral("preview-header-title"))
        ->setStyleSheet(
            QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(hexColor(tl.text)));
    headerCount_->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.textMuted)));
    headerAttention_->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600;").arg(hexColor(tl.warning)));
  }
  const QString shown = QString::number(count) +
                        (count == 1 ? QStringLiteral(" network") : QStringLiteral(" networks"));
  if (headerCount_->text() != shown) headerCount_->setText(shown);
  const int attention = services_.composer()->previews()->readiness().blocked;
  headerAttention_->setVisible(attention > 0);
  const QString need = QString::number(attention) + QStringLiteral(" need attention");
  if (headerAttention_->text() != need) headerAttention_->setText(need);
}

void PreviewPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!refreshWhenShown_) return;
  refreshWhenShown_ = false;
  refresh();
}

void PreviewPane::refresh() {
  // Fifty cards hold megabytes of widgets: a pane nobody sees makes none until it shows.
  if (!isVisible()) {
    refreshWhenShown_ = true;
    return;
  }
  const auto& previews = services_.composer()->previews()->previews();
  const int count = static_cast<int>(previews.size());
  refreshHeader(count);

  // Nothing to show: say why.
  const int emptyKind = count > 0 ? -1 : (services_.accounts()->state().items.empty() ? 0 : 1);
  if (emptyKind != emptyKind_) {
    delete empty_;
    empty_ = nullptr;
    emptyKind_ = emptyKind;
    if (emptyKind >= 0) {
      empty_ = emptyKind == 0
                   ? new EmptyState(QStringLiteral("Previews show up here"),
                                    QStringLiteral("Connect an account and you will see how your "
                                                   "post looks on each network before it goes "
                                                   "out."),
                                    TlIcon::search)
                   : new EmptyState(QStringLiteral("Pick where to post"),
                                    QStringLiteral("Select one or more accounts under \"Post to\" "
                                                   "to see how your post will look on each "
                                                   "network."),
                                    TlIcon::search);
      empty_->setObjectName(QStringLiteral("preview-empty"));
      list_->insertWidget(0, empty_);
    }
  }

  const Post post = postBeingWritten();
  const auto sorted = paneOrderOf(previews);
  const auto firstCard =
      std::find_if(previews.begin(), previews.end(), &TextCardMasterPanel::startsWithCard);
  master_->setPreviews(previews, sorted.empty() ? QString()
                                                : cardWordsOf(post, firstCard == previews.end()
                                                                        ? sorted.front()->target
                                                                        : firstCard->target));

  std::vector<std::string> order;
  std::map<std::string, PreviewCard*> kept;
  std::map<std::string, QWidget*> keptItems;
  int made = 0;
  bool deferred = false;
  // Once the keys stopped, the cards out of view take the change in this pass too.
  const bool typing = services_.composer()->previews()->untilQuietFor(kOutOfViewQuietMs) > 0;
  for (const TargetPreview* preview : sorted) {
    const std::string& id = preview->account.id;
    auto found = cards_.find(id);
    if (found == cards_.end() && made == kCardsPerTurn) {
      deferred = true;
      continue;
    }
    order.push_back(id);
    if (found != cards_.end()) {
      if (!typing || inView(id)) {
        found->second->setPreview(*preview, cardWordsOf(post, preview->target));
        pending_.erase(id);
      } else {
        // Only the account is noted: the card takes the previews as they are when it catches up.
        pending_.insert(id);
      }
      kept[id] = found->second;
      keptItems[id] = items_[id];
      items_.erase(id);
      cards_.erase(found);
    } else {
      auto* card =
          new PreviewCard(services_, *preview, cardWordsOf(post, preview->target), customize_,
                          articleSection_, compact_ ? nullptr : list_->parentWidget());
      kept[id] = card;
      keptItems[id] = wrapped(card, QStringLiteral("compact-") + QString::fromStdString(id));
      ++made;
    }
  }
  for (auto& [id, item] : items_) {
    pending_.erase(id);
    delete item;
  }
  cards_ = std::move(kept);
  items_ = std::move(keptItems);
  if (!pending_.empty()) catchUpOnceQuiet();
  // A card takes several milliseconds to make: with many networks only the first few are made
  // in this turn, the rest on the following turns, so the window paints in between.
  if (deferred && !moreQueued_) {
    moreQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      moreQueued_ = false;
      refresh();
    });
  }
  if (order != order_) {
    // Placed after the header and the panel, in the pane's order.
    const int first = list_->indexOf(masterItem_) + 1;
    for (size_t i = 0; i < order.size(); ++i) {
      QWidget* item = items_[order[i]];
      list_->removeWidget(item);
      list_->insertWidget(first + static_cast<int>(i), item);
      item->show();
    }
    order_ = order;
  }
}

void PreviewPane::catchUpOnceQuiet() {
  // Timed from the last key, so that keys coming steadily wake nothing until they stop.
  catchUpTimer_.start(std::max(services_.composer()->previews()->untilQuietFor(kOutOfViewQuietMs),
                               kCatchUpCheckMs));
}

bool PreviewPane::inView(const std::string& accountId) const {
  // A card drawn by a holder is a window of its own: the holder tells whether it shows.
  const QWidget* item = itemFor(accountId);
  return item && item->isVisible() && !item->visibleRegion().isEmpty();
}

void PreviewPane::catchUp(bool onlyInView) {
  // Showing a card can scroll the pane, which asks for a catch-up again from inside this one: the
  // due accounts leave the list before any card is updated.
  std::vector<std::string> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (cardFor(*it) && onlyInView && !inView(*it)) {
      ++it;
      continue;
    }
    due.push_back(*it);
    it = pending_.erase(it);
  }
  if (due.empty()) return;
  // The latest previews: reading them may rebuild them, and their change is signalled later.
  const auto& previews = services_.composer()->previews()->previews();
  const Post post = postBeingWritten();
  for (const auto& id : due) {
    PreviewCard* card = cardFor(id);
    // A newer change that came meanwhile waits for its own turn.
    if (!card || pending_.contains(id)) continue;
    const auto preview = std::find_if(previews.begin(), previews.end(),
                                      [&](const TargetPreview& p) { return p.account.id == id; });
    if (preview != previews.end()) card->setPreview(*preview, cardWordsOf(post, preview->target));
  }
}

Post PreviewPane::postBeingWritten() const {
  // The words each card shows come from the post as it is being written.
  return services_.composer()->notifier()->state().toPost(
      "preview",
      Timestamp(std::chrono::milliseconds(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch())),
      PostStatus::draft);
}

QString PreviewPane::cardWordsOf(const Post& post, const PostTarget& target) {
  return QString::fromStdString(textCardText(post, target));
}

}  // namespace tolvara

#include "ui/accounts/add_account_steps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "adapters/adapter_registry.h"
#include "brand/platform_tile.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/accounts/accounts_page_parts.h"
#include "util/enum_names.h"
#include "widgets/badges.h"
#include "widgets/buttons.h"
#include "widgets/clamped_text.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/page_layout.h"
#include "widgets/plain_text.h"
#include "widgets/platform_site_link.h"
#include "widgets/selection_marks.h"
#include "widgets/status_pill.h"
#include "widgets/surfaces.h"

namespace tolvara {

namespace {

QString stepQ(const std::string& s) {
  return QString::fromStdString(s);
}

QLabel* tierFactLine(TlIcon icon, const QString& text, QWidget* parent) {
  // The icon as a pixmap beside a plain label keeps the text from ever being read as markup.
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* glyph = new QLabel(row);
  glyph->setPixmap(iconPixmap(icon, 14, currentTheme().tl.textMuted));
  layout->addWidget(glyph, 0, Qt::AlignTop);
  auto* label = accountsLabel(text, true, 12.5, 400, row);
  label->setWordWrap(true);
  layout->addWidget(label, 1);
  row->setObjectName(QStringLiteral("tier-fact"));
  label->setObjectName(QStringLiteral("tier-fact-text"));
  return label;
}

}  // namespace

// ---- Platform picker -------------------------------------------------------------------------

PlatformPicker::PlatformPicker(const AdapterRegistry& registry,
                               std::map<std::string, int> accountCounts, Picked picked,
                               QWidget* parent)
    : QWidget(parent),
      descriptors_(registry.descriptors()),
      counts_(std::move(accountCounts)),
      picked_(std::move(picked)) {
  setObjectName(QStringLiteral("platform-picker"));
  const bool any =
      std::any_of(counts_.begin(), counts_.end(), [](const auto& c) { return c.second > 0; });
  filter_ = initialPlatformFilter(any);
  const TlColors& tl = currentTheme().tl;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("platform-search"));
  search_->setAccessibleName(QStringLiteral("Search platforms"));
  search_->setPlaceholderText(
      QStringLiteral("Search %1 platforms").arg(static_cast<qsizetype>(descriptors_.size())));
  search_->setClearButtonEnabled(true);
  search_->addAction(iconOf(TlIcon::search, 16, tl.textMuted), QLineEdit::LeadingPosition)
      ->setText(QStringLiteral("Search"));
  setThemedStyleSheet(search_, [=](const TlColors& tl) {
    return QStringLiteral(
               "QLineEdit { background: %1; border: 1px solid"
               " %2; border-radius: %3px; padding: 9px 10px;"
               " font-size: 14px; }")
        .arg(hexColor(tl.surface), hexColor(tl.border))
        .arg(Radii::circular(12));
  });
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    term_ = text.trimmed().toLower();
    rebuild();
  });
  column->addWidget(search_);
  column->addSpacing(12);
  chips_ = new QWidget(this);
  auto* chipFlow = new FlowLayout(chips_, 8, 8);
  chipFlow->setContentsMargins(0, 0, 0, 0);
  for (PlatformFilter f : platformFilters()) {
    auto* chip = new OptionPill(platformFilterLabel(f), false, std::nullopt, {}, chips_);
    chip->setObjectName(QStringLiteral("filter-") + platformFilterLabel(f));
    connect(chip, &QAbstractButton::clicked, this, [this, f] { setFilter(f); });
    chipFlow->addWidget(chip);
  }
  column->addWidget(chips_);
  column->addSpacing(8);
  description_ = accountsLabel({}, true, 13, 400, this);
  description_->setObjectName(QStringLiteral("filter-description"));
  description_->setWordWrap(true);
  column->addWidget(description_);
  groups_ = new QVBoxLayout;
  groups_->setSpacing(0);
  column->addLayout(groups_);
  rebuild();
}

void PlatformPicker::setFilter(PlatformFilter filter) {
  filter_ = filter;
  rebuild();
}

void PlatformPicker::setSearch(const QString& text) {
  search_->setText(text);
}

QStringList PlatformPicker::shownPlatforms() const {
  return shown_;
}

void PlatformPicker::rebuild() {
  int index = 0;
  for (auto* chip : chips_->findChildren<OptionPill*>(QString(), Qt::FindDirectChildrenOnly))
    chip->setSelected(platformFilters()[static_cast<std::size_t>(index++)] == filter_);
  description_->setText(platformFilterDescription(filter_));
  clearLayout(groups_);
  shown_.clear();
  for (const auto& group : platformGroups(descriptors_)) {
    std::vector<const PlatformDescriptor*> matching;
    for (const auto& d : group.platforms) {
      const auto count = counts_.find(d.id);
      const int n = count == counts_.end() ? 0 : count->second;
      if (platformFilterMatches(filter_, d, n) && platformMatchesSearch(d, term_))
        matching.push_back(&d);
    }
    if (matching.empty()) continue;
    groups_->addSpacing(20);
    auto* caption = accountsLabel(group.title.toUpper(), true, 11.5, 700);
    caption->setObjectName(QStringLiteral("platform-group"));
    caption->setStyleSheet(caption->styleSheet() +
                           QStringLiteral(" .QLabel { letter-spacing: 1.4px; }"));
    groups_->addWidget(caption);
    groups_->addSpacing(12);
    std::vector<QWidget*> tiles;
    for (const auto* d : matching) {
      tiles.push_back(tile(*d));
      shown_ << stepQ(d->id);
    }
    groups_->addWidget(accountsTileGrid(tiles, 230, 12, 4));
  }
  emptyTitle_.clear();
  if (shown_.isEmpty()) {
    QString title;
    QString body;
    if (term_.isEmpty() && filter_ == PlatformFilter::notAdded) {
      title = QStringLiteral("Every platform is added");
      body = QStringLiteral("Pick Added to add another account on one of them.");
    } else if (term_.isEmpty() && filter_ == PlatformFilter::added) {
      title = QStringLiteral("No platforms added yet");
      body = QStringLiteral("Pick one under Not added yet or All.");
    } else {
      title = QStringLiteral("No platform matches");
      body = QStringLiteral("Try another name or clear the filters.");
    }
    emptyTitle_ = title;
    groups_->addSpacing(24);
    auto* empty = new EmptyState(title, body, TlIcon::search);
    empty->setObjectName(QStringLiteral("platform-empty"));
    groups_->addWidget(empty);
  }
}

QWidget* PlatformPicker::tile(const PlatformDescriptor& d) {
  auto* card = new TlCard;
  card->setObjectName(QStringLiteral("platform-") + stepQ(d.id));
  card->setTappable(true);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  head->addWidget(new PlatformTile(stepQ(d.id), 44, card));
  auto* name = accountsLabel(stepQ(d.displayName), false, 14.5, 700, card);
  accountsElide(name);
  head->addWidget(name, 1);
  const auto count = counts_.find(d.id);
  if (count != counts_.end() && count->second > 0) {
    auto* added = new QLabel(card);
    added->setObjectName(QStringLiteral("platform-added"));
    added->setTextFormat(Qt::PlainText);
    added->setText(count->second == 1 ? QStringLiteral("✓ 1 account")
                                      : QStringLiteral("✓ %1 accounts").arg(count->second));
    added->setToolTip(QStringLiteral("Added: pick it to add another account"));
    setThemedStyleSheet(added, [=](const TlColors& tl) {
      return QStringLiteral("color: %1; font-size: 12px; font-weight: 600;")
          .arg(hexColor(tl.success));
    });
    head->addWidget(added);
  }
  column->addLayout(head);
  auto* badges = new QWidget(card);
  auto* badgeFlow = new FlowLayout(badges, 6, 4);
  badgeFlow->setContentsMargins(0, 0, 0, 0);
  for (PlatformTier tier : {PlatformTier::openApi, PlatformTier::byokApi, PlatformTier::handoff,
                            PlatformTier::webSession})
    if (d.supportsTier(tier)) badgeFlow->addWidget(new TierBadge(tier, true, badges));
  column->addWidget(badges);
  if (!d.requirements.empty()) {
    // Up to three lines, the rest elided; the whole text is in the tooltip and is what a screen
    // reader says.
    QFont small = currentTheme().text.bodySmall.font();
    small.setPixelSize(12);
    auto* requirements = new ClampedText(stepQ(d.requirements), small, 3, card);
    requirements->setObjectName(QStringLiteral("platform-requirements"));
    requirements->setMuted(true);
    setPlainToolTip(requirements, stepQ(d.requirements));
    requirements->setAccessibleDescription(stepQ(d.requirements));
    column->addWidget(requirements);
  }
  if (!d.homepage.empty())
    column->addWidget(new PlatformSiteLink(d, std::nullopt, card), 0, Qt::AlignLeft);
  const QString id = stepQ(d.id);
  connect(card, &TlCard::tapped, this, [this, id] {
    if (picked_) picked_(id);
  });
  return card;
}

// ---- Tier picker -----------------------------------------------------------------------------

TierPicker::TierPicker(PlatformDescriptor descriptor, std::function<void(PlatformTier)> chosen,
                       QWidget* parent)
    : QWidget(parent), descriptor_(std::move(descriptor)), selected_(descriptor_.defaultTier) {
  setObjectName(QStringLiteral("tier-picker"));
  const TlColors& tl = currentTheme().tl;
  const auto tiers = offeredTiers(descriptor_);
  if (std::find(tiers.begin(), tiers.end(), selected_) == tiers.end() && !tiers.empty())
    selected_ = tiers.front();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  for (PlatformTier tier : tiers) {
    auto* card = new TlCard(this);
    card->setObjectName(QStringLiteral("tier-") + stepQ(std::string(enumName(tier))));
    card->setTappable(true);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    auto* radio = new QLabel(card);
    radio->setObjectName(QStringLiteral("tier-radio"));
    radio->setFixedSize(20, 20);
    row->addWidget(radio, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(accountsLabel(tierPickerTitle(tier), false, 15, 700, card));
    titleRow->addWidget(new TierBadge(tier, true, card));
    if (tier == descriptor_.defaultTier) {
      auto* recommended =
          new StatusPill(QStringLiteral("Recommended"), Tone::accent, std::nullopt, true, card);
      recommended->setObjectName(QStringLiteral("tier-recommended"));
      titleRow->addWidget(recommended);
    }
    titleRow->addStretch(1);
    text->addLayout(titleRow);
    auto* sentence = accountsLabel(tierSentence(tier), true, 13, 400, card);
    sentence->setWordWrap(true);
    text->addWidget(sentence);
    text->addSpacing(6);
    if (tier == PlatformTier::handoff) {
      text->addWidget(
          tierFactLine(
              TlIcon::check,
              QStringLiteral(
                  "No keys, no business account, no review. Works with your normal account."),
              card)
              ->parentWidget());
      text->addWidget(
          tierFactLine(TlIcon::info,
                       QStringLiteral("Each post needs one click from you in the app, so it "
                                      "cannot be fully automatic."),
                       card)
              ->parentWidget());
    } else {
      if (!descriptor_.requirements.empty())
        text->addWidget(
            tierFactLine(TlIcon::key, stepQ(descriptor_.requirements), card)->parentWidget());
      if (!descriptor_.pricing.empty())
        text->addWidget(
            tierFactLine(TlIcon::info, stepQ(descriptor_.pricing), card)->parentWidget());
      for (const QString& fact : tierQuotaFacts(descriptor_, tier))
        text->addWidget(tierFactLine(TlIcon::schedule, fact, card)->parentWidget());
    }
    row->addLayout(text, 1);
    connect(card, &TlCard::tapped, this, [this, tier] { select(tier); });
    column->addWidget(card);
    cards_.emplace_back(tier, card);
  }
  column->addSpacing(8);
  auto* go = new PrimaryAction(QStringLiteral("Continue"), TlIcon::forward, false, this);
  go->setObjectName(QStringLiteral("tier-continue"));
  connect(go, &QAbstractButton::clicked, this, [this, chosen] {
    if (chosen) chosen(selected_);
  });
  column->addWidget(go, 0, Qt::AlignRight);
  (void)tl;
  paintSelection();
}

void TierPicker::select(PlatformTier tier) {
  selected_ = tier;
  paintSelection();
}

void TierPicker::paintSelection() {
  const TlColors& tl = currentTheme().tl;
  for (auto& [tier, card] : cards_) {
    const bool on = tier == selected_;
    card->setSelected(on);
    if (auto* radio = card->findChild<QLabel*>(QStringLiteral("tier-radio")))
      radio->setPixmap(
          iconPixmap(on ? TlIcon::check : TlIcon::circle, 18, on ? tl.accent : tl.textMuted));
  }
}

// ---- Tier explainer --------------------------------------------------------------------------

QWidget* makeTierExplainer(const AdapterRegistry& registry, QWidget* parent) {
  std::vector<QWidget*> cards;
  for (const auto& entry : tierExplainerCards()) {
    auto* card = new TlCard;
    card->setObjectName(QStringLiteral("explainer-") + stepQ(std::string(enumName(entry.tier))));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(new TierBadge(entry.tier, true, card), 0, Qt::AlignLeft);
    column->addSpacing(12);
    column->addWidget(accountsLabel(entry.title, false, 15, 700, card));
    column->addSpacing(4);
    auto* sentence = accountsLabel(tierSentence(entry.tier), true, 13, 400, card);
    sentence->setWordWrap(true);
    column->addWidget(sentence);
    column->addSpacing(12);
    auto* icons = new QWidget(card);
    auto* flow = new FlowLayout(icons, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& id : entry.examples) {
      const auto descriptor = registry.descriptor(id.toStdString());
      if (!descriptor) continue;
      auto* tile = new PlatformTile(id, 26, icons);
      tile->setToolTip(stepQ(descriptor->displayName));
      flow->addWidget(tile);
    }
    column->addWidget(icons);
    column->addStretch(1);
    cards.push_back(card);
  }
  QWidget* grid = accountsTileGrid(cards, 250, 16, 3, parent);
  grid->setObjectName(QStringLiteral("tier-explainer"));
  return grid;
}

}  // namespace tolvara

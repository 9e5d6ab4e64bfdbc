#include "ui/compose/account_grid_summary.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "ui/compose/account_grid_cells.h"
#include "widgets/flow_layout.h"
#include "widgets/tone.h"

namespace tolvara {

namespace {

constexpr PlatformTier kSummaryTierOrder[] = {PlatformTier::openApi, PlatformTier::byokApi,
                                              PlatformTier::handoff, PlatformTier::webSession};

QString tierCountsSpoken(const std::vector<AccountTierCount>& counts) {
  QStringList parts;
  for (const auto& c : counts)
    parts << QString::number(c.count) + QLatin1Char(' ') + tierWord(c.tier);
  return parts.join(QStringLiteral(", "));
}

QString summarySpokenName(const AccountEntry& e) {
  const std::optional<QString> who = e.identity ? e.identity : e.handle;
  return who && !who->isEmpty() ? e.name + QLatin1Char(' ') + *who : e.name;
}

QFont tierCountFont() {
  QFont f = gridTextFont(GridTextStyle::small);
  f.setWeight(QFont::DemiBold);
  return f;
}

// The count label drawn from `x` (measured only without a painter); answers where it ends.
double countLabelRun(QPainter* p, double x, double height, bool title, const QString& text,
                     bool folded) {
  const TlColors& tl = currentTheme().tl;
  if (title) {
    const QFont font = gridTextFont(GridTextStyle::title);
    const double w = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Post to"));
    if (p) {
      p->setFont(font);
      p->setPen(tl.textMuted);
      p->drawText(QRectF(x, 0, w + 2, height), Qt::AlignLeft | Qt::AlignVCenter,
                  QStringLiteral("Post to"));
    }
    x += w + 8;
  }
  if (!text.isEmpty()) {
    const QFont font = gridTextFont(GridTextStyle::small);
    const double w = QFontMetricsF(font).horizontalAdvance(text);
    if (p) {
      p->setFont(font);
      p->setPen(tl.text);
      p->drawText(QRectF(x, 0, w + 2, height), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    x += w + 2;
  }
  if (p)
    paintIcon(*p, folded ? TlIcon::chevronDown : TlIcon::chevronUp,
              QRectF(x, (height - 16) / 2, 16, 16), tl.textMuted);
  return x + 16;
}

// Tier icons and counts drawn from `x`; answers where they end.
double tierCountsRun(QPainter* p, double x, double height,
                     const std::vector<AccountTierCount>& counts, bool leftOut) {
  const TlColors& tl = currentTheme().tl;
  const QFont font = tierCountFont();
  bool first = true;
  for (const auto& c : counts) {
    if (!first) x += 8;
    first = false;
    if (p)
      paintIcon(*p, tierIcon(c.tier), QRectF(x, (height - 14) / 2, 14, 14),
                leftOut ? tl.textMuted : toneColors(tierTone(c.tier), tl).color);
    x += 14 + 2;
    const QString n = QString::number(c.count);
    const double w = QFontMetricsF(font).horizontalAdvance(n);
    if (p) {
      p->setFont(font);
      p->setPen(tl.textMuted);
      p->drawText(QRectF(x, 0, w + 2, height), Qt::AlignLeft | Qt::AlignVCenter, n);
    }
    x += w;
  }
  return x;
}

// The summary's first row; shrinks as a whole when the width is short.
class SummaryHeadline : public QWidget {
 public:
  SummaryHeadline(const AccountSelectionSummaryView& view, QWidget* parent)
      : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("target-picker-summary-headline"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {static_cast<int>(std::ceil(run(nullptr))), 48}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double natural = run(nullptr);
    if (natural > width() && natural > 0) {
      const double s = width() / natural;
      p.translate(0, height() * (1 - s) / 2);
      p.scale(s, s);
    }
    run(&p);
  }

 private:
  double run(QPainter* p) const {
    const double h = 48;
    double x = countLabelRun(p, 0, h, true, view_.headline, true);
    if (!view_.posting.empty()) x = tierCountsRun(p, x + 12, h, view_.posting, false);
    if (view_.showsLeftOut) {
      const QFont font = gridTextFont(GridTextStyle::small);
      const QString label = QStringLiteral("Left out");
      const double w = QFontMetricsF(font).horizontalAdvance(label);
      x += 12;
      if (p) {
        p->setFont(font);
        p->setPen(currentTheme().tl.textMuted);
        p->drawText(QRectF(x, 0, w + 2, h), Qt::AlignLeft | Qt::AlignVCenter, label);
      }
      x = tierCountsRun(p, x + w + 6, h, view_.leftOut, true);
    }
    return x;
  }
  AccountSelectionSummaryView view_;
};

// One account in a summary group: its face, the words and its tier.
class SummaryItem : public QWidget {
 public:
  SummaryItem(const AccountEntry& entry, bool compact, QWidget* parent)
      : QWidget(parent),
        entry_(entry),
        text_(accountSummaryItemText(entry, compact)),
        faceSize_(compact ? 18 : 15) {
    setObjectName(QStringLiteral("target-picker-summary-item-") +
                  QString::fromStdString(entry.account.id));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    face_ = makeAccountFace(entry.account, faceSize_, this);
    setAccountFaceDimmed(face_, !entry.posting());
    face_->move(0, (sizeHint().height() - faceSize_) / 2);
  }
  QString text() const { return text_; }
  QSize sizeHint() const override {
    double w = faceSize_;
    if (!text_.isEmpty()) w += 4 + std::min(textWidth(), kMaxText);
    w += 2 + 12;
    if (!entry_.enabled) w += 2 + 12;
    return {static_cast<int>(std::ceil(w)), std::max(faceSize_, 18)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double x = faceSize_;
    if (!text_.isEmpty()) {
      const QFont font = itemFont();
      const double w = std::min(textWidth(), kMaxText);
      p.setFont(font);
      p.setPen(tl.text);
      p.drawText(QRectF(x + 4, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(font).elidedText(text_, Qt::ElideRight, w + 1));
      x += 4 + w;
    }
    paintIcon(p, tierIcon(entry_.account.tier), QRectF(x + 2, (height() - 12) / 2.0, 12, 12),
              tl.textMuted);
    x += 2 + 12;
    if (!entry_.enabled)
      paintIcon(p, TlIcon::notAllowed, QRectF(x + 2, (height() - 12) / 2.0, 12, 12), tl.textMuted);
  }

 private:
  static constexpr double kMaxText = 180;
  static QFont itemFont() {
    QFont f = gridTextFont(GridTextStyle::small);
    f.setWeight(QFont::Medium);
    return f;
  }
  double textWidth() const { return QFontMetricsF(itemFont()).horizontalAdvance(text_); }
  AccountEntry entry_;
  QString text_;
  int faceSize_;
  QWidget* face_;
};

}  // namespace

std::vector<AccountTierCount> accountTierCountsOf(const std::vector<AccountEntry>& entries,
                                                  bool leftOut) {
  std::vector<AccountTierCount> out;
  for (const PlatformTier tier : kSummaryTierOrder) {
    const auto n = std::count_if(entries.begin(), entries.end(), [&](const AccountEntry& e) {
      return e.enabled && !e.artSite && e.selected != leftOut && e.account.tier == tier;
    });
    if (n > 0) out.push_back({tier, static_cast<int>(n)});
  }
  return out;
}

QString accountSummaryItemText(const AccountEntry& entry, bool compact) {
  if (compact) return entry.handle.value_or(QString());
  return entry.handle ? entry.name + QLatin1Char(' ') + *entry.handle : entry.name;
}

QString accountGridFoldLabel(const std::vector<AccountEntry>& entries) {
  const auto count = accountCountLabel(entries);
  return (count ? QStringLiteral("Post to, ") + *count : QStringLiteral("Post to")) +
         QStringLiteral(". Fold the accounts");
}

AccountSelectionSummaryView accountSelectionSummaryOf(const std::vector<AccountEntry>& entries,
                                                      bool transientFold) {
  AccountSelectionSummaryView view;
  std::vector<std::size_t> chosen;
  std::vector<std::size_t> unchosen;
  AccountSummaryGroup disabled{QStringLiteral("Disabled"), {}};
  AccountSummaryGroup art{QStringLiteral("Art sites"), {}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (!e.enabled)
      disabled.entries.push_back(i);
    else if (e.artSite)
      art.entries.push_back(i);
    else
      (e.selected ? chosen : unchosen).push_back(i);
  }
  std::optional<AccountSummaryGroup> named;
  if (!chosen.empty() && !unchosen.empty())
    named = unchosen.size() > chosen.size()
                ? AccountSummaryGroup{QStringLiteral("Only"), chosen}
                : AccountSummaryGroup{QStringLiteral("Left out"), unchosen};
  for (auto* group : {named ? &*named : nullptr, &disabled, &art})
    if (group && !group->entries.empty()) view.groups.push_back(*group);

  const auto count = accountCountLabel(entries);
  view.headline = count             ? *count
                  : entries.empty() ? QStringLiteral("No art sites connected")
                                    : QStringLiteral("Only art sites connected");
  view.posting = accountTierCountsOf(entries);
  view.leftOut = accountTierCountsOf(entries, true);
  view.showsLeftOut =
      (!named || named->label != QStringLiteral("Left out")) && !view.leftOut.empty();
  std::size_t grouped = 0;
  for (const auto& g : view.groups) grouped += g.entries.size();
  view.compact = transientFold && grouped > 4;

  QStringList spoken{count ? QStringLiteral("Post to, ") + *count : QStringLiteral("Post to")};
  if (!view.posting.empty()) spoken << tierCountsSpoken(view.posting);
  if (view.showsLeftOut) spoken << QStringLiteral("Left out ") + tierCountsSpoken(view.leftOut);
  for (const auto& g : view.groups) {
    QStringList names;
    for (const std::size_t i : g.entries) names << summarySpokenName(entries[i]);
    spoken << g.label + QStringLiteral(": ") + names.join(QStringLiteral(", "));
  }
  spoken << QStringLiteral("Show all accounts");
  view.spokenLabel = spoken.join(QStringLiteral(". "));
  return view;
}

// ---- AccountGridWell -------------------------------------------------------------------

AccountGridWell::AccountGridWell(QWidget* parent) : QAbstractButton(parent) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

QSize AccountGridWell::sizeHint() const {
  const QSize inner = layout() ? layout()->sizeHint() : QSize();
  return inner.expandedTo(QSize(48, 48));
}

QSize AccountGridWell::minimumSizeHint() const {
  const QSize inner = layout() ? layout()->minimumSize() : QSize();
  return inner.expandedTo(QSize(48, 48));
}

void AccountGridWell::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double r = Radii::circular(10);
  if (underMouse() || isDown()) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(tl.accent, isDown() ? 0.12 : 0.06));
    p.drawRoundedRect(QRectF(rect()), r, r);
  }
  if (hasFocus()) {
    p.setPen(QPen(tl.accent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r, r);
  }
}

// ---- AccountCountLabel -----------------------------------------------------------------

AccountCountLabel::AccountCountLabel(const std::vector<AccountEntry>& entries, bool folded,
                                     bool showTitle, QWidget* parent)
    : QWidget(parent), count_(accountCountLabel(entries)), folded_(folded), showTitle_(showTitle) {
  setObjectName(QStringLiteral("account-count-label"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

void AccountCountLabel::setEntries(const std::vector<AccountEntry>& entries) {
  count_ = accountCountLabel(entries);
  updateGeometry();
  update();
}

QSize AccountCountLabel::sizeHint() const {
  return {static_cast<int>(std::ceil(
              countLabelRun(nullptr, 0, 24, showTitle_, count_.value_or(QString()), folded_))),
          24};
}

void AccountCountLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  countLabelRun(&p, 0, height(), showTitle_, count_.value_or(QString()), folded_);
}

// ---- AccountTierCounts -----------------------------------------------------------------

AccountTierCounts::AccountTierCounts(std::vector<AccountTierCount> counts, bool leftOut,
                                     QWidget* parent)
    : QWidget(parent), counts_(std::move(counts)), leftOut_(leftOut) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

AccountTierCounts* AccountTierCounts::of(const std::vector<AccountEntry>& entries, bool leftOut,
                                         QWidget* parent) {
  return new AccountTierCounts(accountTierCountsOf(entries, leftOut), leftOut, parent);
}

QSize AccountTierCounts::sizeHint() const {
  return {static_cast<int>(std::ceil(tierCountsRun(nullptr, 0, 18, counts_, leftOut_))), 18};
}

void AccountTierCounts::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  tierCountsRun(&p, 0, height(), counts_, leftOut_);
}

// ---- AccountSelectionSummary -----------------------------------------------------------

AccountSelectionSummary::AccountSelectionSummary(const std::vector<AccountEntry>& entries,
                                                 bool transientFold, QWidget* parent)
    : QWidget(parent), view_(accountSelectionSummaryOf(entries, transientFold)) {
  setObjectName(QStringLiteral("target-picker-summary"));
  const TlColors& tl = currentTheme().tl;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  well_ = new AccountGridWell(this);
  well_->setObjectName(QStringLiteral("target-picker-fold"));
  well_->setAccessibleName(view_.spokenLabel);
  well_->setCheckable(false);
  outer->addWidget(well_);
  auto* column = new QVBoxLayout(well_);
  column->setContentsMargins(4, 0, 4, view_.groups.empty() ? 0 : 8);
  column->setSpacing(2);
  column->addWidget(new SummaryHeadline(view_, well_));
  for (const auto& group : view_.groups) {
    auto* wrap = new QWidget(well_);
    wrap->setObjectName(QStringLiteral("target-picker-summary-group"));
    wrap->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* flow = new FlowLayout(wrap, view_.compact ? 4 : 8, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(group.label + QLatin1Char(':'), wrap);
    label->setObjectName(QStringLiteral("target-picker-summary-label"));
    QFont f = gridTextFont(GridTextStyle::small);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(hexColor(tl.textMuted)));
    flow->addWidget(label);
    for (const std::size_t i : group.entries)
      flow->addWidget(new SummaryItem(entries[i], view_.compact, wrap));
    column->addWidget(wrap);
  }
  connect(well_, &QAbstractButton::clicked, this, &AccountSelectionSummary::openRequested);
}

}  // namespace tolvara

#include "ui/characters/text_styles_tab.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <map>
#include <tuple>

#include "characters/grapheme_clusters.h"
#include "state/composer/composer_previews.h"
#include "text/text_counter.h"
#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/theme.h"
#include "ui/characters/character_cells.h"
#include "ui/characters/character_tabs.h"
#include "ui/characters/symbol_support.h"

namespace tolvara {

namespace {

constexpr int kThreadRank = -1073741824;
const QString kSample = QStringLiteral("AaZz09");
const QString kPlaceholder = QStringLiteral("Your text 123");

QString networkLabel(const TargetPreview& preview) {
  const auto& d = preview.descriptor;
  return QString::fromStdString(d.shortName && !d.shortName->empty() ? *d.shortName
                                                                     : d.displayName);
}

// One style: its label, the words in it, and what it costs on each way of counting.
class StyleRow : public QAbstractButton {
 public:
  StyleRow(QString label, QString preview, QString cost, bool present, QWidget* parent)
      : QAbstractButton(parent),
        label_(std::move(label)),
        preview_(std::move(preview)),
        cost_(std::move(cost)),
        present_(present) {
    setCursor(present ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(label_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {200, cost_.isEmpty() ? 56 : 72}; }
  QSize minimumSizeHint() const override { return {80, sizeHint().height()}; }
  const QString& preview() const { return preview_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const Theme& theme = currentTheme();
    const TlColors& tl = theme.tl;
    if (underMouse() && present_) painter.fillRect(rect(), tl.surfaceHover);
    const QRect inner = rect().adjusted(12, 6, -12, -6);
    painter.setFont(theme.text.labelSmall.font());
    painter.setPen(tl.textMuted);
    painter.drawText(QRect(inner.left(), inner.top(), inner.width(), 16),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label_);
    const QFont previewFont = characterCellFont(17);
    painter.setFont(previewFont);
    painter.setPen(present_ ? tl.text : tl.textFaint);
    const QFontMetrics metrics(previewFont);
    painter.drawText(QRect(inner.left(), inner.top() + 17, inner.width(), 26),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(preview_, Qt::ElideRight, inner.width()));
    if (!cost_.isEmpty()) {
      const QFont mono = monoFont(10.5);
      painter.setFont(mono);
      painter.setPen(tl.textFaint);
      painter.drawText(QRect(inner.left(), inner.top() + 44, inner.width(), 16),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QFontMetrics(mono).elidedText(cost_, Qt::ElideRight, inner.width()));
    }
    paintFocusRingIfFocused(painter, *this, Radii::circular(6));
  }

 private:
  QString label_;
  QString preview_;
  QString cost_;
  bool present_;
};

}  // namespace

QString cutToCharacters(const QString& text) {
  const auto clusters = graphemeClusters(text.toStdU16String());
  if (clusters.size() <= 40) return text;
  std::u16string cut;
  for (std::size_t i = 0; i < 40; ++i) cut += clusters[i];
  return QString::fromStdU16String(cut) + QStringLiteral("\u2026");
}

std::vector<NetworkRuleEntry> distinctRules(const std::vector<TargetPreview>& previews) {
  std::vector<NetworkRuleEntry> out;
  std::vector<std::pair<CountingRule, std::optional<int>>> seen;
  for (const auto& preview : previews) {
    const TextRules& rules = preview.descriptor.text;
    if (!rules.maxLength) continue;
    const auto key = std::make_pair(rules.counting, rules.urlWeight);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    out.push_back({networkLabel(preview), rules});
  }
  return out;
}

std::vector<BudgetItem> budgetItems(const std::vector<TargetPreview>& previews,
                                    BudgetCounter& counter) {
  // The counter answers one record per limited preview, in the previews' order.
  const auto records = counter.records(previews);
  std::vector<BudgetItem> items;
  std::size_t r = 0;
  for (const auto& preview : previews) {
    if (!preview.descriptor.text.maxLength) continue;
    if (r >= records.size()) break;
    const auto& record = records[r++];
    items.push_back({record.maximum - record.used, networkLabel(preview), record.parts});
  }
  std::stable_sort(items.begin(), items.end(), [](const BudgetItem& a, const BudgetItem& b) {
    const auto rank = [](const BudgetItem& item) {
      return item.parts > 1 ? kThreadRank : item.remaining;
    };
    return rank(a) < rank(b);
  });
  return items;
}

QString budgetItemText(const BudgetItem& item) {
  if (item.parts > 1) return item.label + QStringLiteral(" %1-part thread").arg(item.parts);
  if (item.remaining < 0) return item.label + QStringLiteral(" %1 over").arg(-item.remaining);
  return item.label + QStringLiteral(" %1 left").arg(item.remaining);
}

// ---- Tab -------------------------------------------------------------------------------------

TextStylesTab::TextStylesTab(std::shared_ptr<const BundledCharacterCatalog> catalog,
                             ComposerPreviews* previews, std::function<QString()> selection,
                             std::function<void(const QString&)> style, QWidget* parent)
    : CharacterTabView(parent),
      catalog_(std::move(catalog)),
      previews_(previews),
      selection_(std::move(selection)),
      style_(std::move(style)),
      selectionLabel_(new QLabel(this)),
      input_(new QLineEdit(this)),
      listLayout_(nullptr) {
  setObjectName(QStringLiteral("text-styles-tab"));
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new QWidget(this);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(12, 8, 12, 8);
  selectionLabel_->setObjectName(QStringLiteral("text-styles-selection"));
  selectionLabel_->setTextFormat(Qt::PlainText);
  selectionLabel_->setFont(theme.text.bodyMedium.font());
  selectionLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.text)));
  selectionLabel_->setMinimumWidth(10);
  headerLayout->addWidget(selectionLabel_);
  input_->setObjectName(QStringLiteral("text-styles-input"));
  input_->setPlaceholderText(QStringLiteral("Select text in your post, or type it here"));
  connect(input_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  headerLayout->addWidget(input_);
  layout->addWidget(header);
  layout->addWidget(makeDivider(this));
  auto* list = new QWidget;
  listLayout_ = new QVBoxLayout(list);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(0);
  layout->addWidget(makeScroll(list, QStringLiteral("text-styles-list"), this), 1);
  layout->addWidget(makeNote(QStringLiteral("Screen readers may spell styled letters one by one or "
                                            "skip them. Use them for a word or two, not a whole "
                                            "post."),
                             QStringLiteral("text-styles-note"), this));
  if (previews_) connect(previews_, &ComposerPreviews::changed, this, [this] { rebuild(); });
  rebuild();
}

void TextStylesTab::setSearch(const QString& trimmed) {
  if (trimmed == search_) return;
  search_ = trimmed;
  rebuild();
}

void TextStylesTab::targetChanged() {
  if ((selection_ ? selection_() : QString()) != shownSelection_) rebuild();
}

void TextStylesTab::rebuild() {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  shownSelection_ = selection_ ? selection_() : QString();
  const bool hasSelection = !shownSelection_.isEmpty();
  selectionLabel_->setVisible(hasSelection);
  input_->setVisible(!hasSelection);
  if (hasSelection) {
    const QString full = QStringLiteral("Styles your selection: \"") +
                         cutToCharacters(shownSelection_) + QStringLiteral("\"");
    selectionLabel_->setToolTip(full);
    selectionLabel_->setText(
        QFontMetrics(selectionLabel_->font())
            .elidedText(full, Qt::ElideRight, std::max(60, selectionLabel_->width())));
    selectionLabel_->setProperty("fullText", full);
  }
  const QString source = hasSelection ? shownSelection_ : input_->text();
  const bool present = !source.trimmed().isEmpty();

  while (auto* item = listLayout_->takeAt(0)) {
    if (auto* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const TextStyles& styles = catalog_->textStyles();
  const std::vector<NetworkRuleEntry> rules =
      previews_ ? distinctRules(previews_->previews()) : std::vector<NetworkRuleEntry>{};
  int shown = 0;
  for (const TextStyleKind kind : kAllTextStyleKinds) {
    if (!search_.isEmpty() && !matches(kind, search_.toStdString())) continue;
    const QString sample = QString::fromStdString(styles.apply(kSample.toStdString(), kind));
    const auto parts = drawnParts({sample});
    if (!std::all_of(parts.begin(), parts.end(),
                     [](const QString& part) { return symbolDraws(part, 16); }))
      continue;
    const QString preview =
        QString::fromStdString(styles.apply((present ? source : kPlaceholder).toStdString(), kind));
    QStringList costs;
    if (present)
      for (const auto& entry : rules)
        costs << entry.label + QStringLiteral(" ") +
                     QString::number(TextCounter::count(preview.toStdString(), entry.rules));
    auto* row = new StyleRow(QString::fromUtf8(enumLabel(kind).data()), preview,
                             costs.join(QStringLiteral(" \u00B7 ")), present, nullptr);
    row->setObjectName(QStringLiteral("text-style-") + QString::fromUtf8(enumName(kind).data()));
    if (present)
      connect(row, &QAbstractButton::clicked, this, [this, preview] {
        if (style_) style_(preview);
        rebuild();
      });
    if (shown > 0) listLayout_->addWidget(makeDivider());
    listLayout_->addWidget(row);
    ++shown;
  }
  if (shown == 0) listLayout_->addWidget(makeEmptyText(QStringLiteral("No styles found")));
  listLayout_->addStretch(1);
  (void)tl;
}

// ---- Budget strip ----------------------------------------------------------------------------

CharacterBudgetStrip::CharacterBudgetStrip(ComposerPreviews& previews, QWidget* parent)
    : QWidget(parent), previews_(previews) {
  setObjectName(QStringLiteral("character-budget"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&previews_, &ComposerPreviews::changed, this, [this] { refresh(); });
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, [this] { update(); });
  refresh();
}

void CharacterBudgetStrip::refresh() {
  items_ = budgetItems(previews_.previews(), counter_);
  setVisible(!items_.empty());
  update();
}

QString CharacterBudgetStrip::text() const {
  QStringList parts;
  for (std::size_t i = 0; i < items_.size() && i < 4; ++i) parts << budgetItemText(items_[i]);
  return parts.join(QStringLiteral("  \u00B7  "));
}

QSize CharacterBudgetStrip::sizeHint() const {
  return {200, QFontMetrics(monoFont(11)).height() + 14};
}

QSize CharacterBudgetStrip::minimumSizeHint() const {
  return {10, sizeHint().height()};
}

void CharacterBudgetStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TlColors& tl = currentTheme().tl;
  painter.fillRect(QRect(0, 0, width(), 1), tl.divider);
  // One line, coloured per item, cut with an ellipsis where the room ends.
  const QRect line = rect().adjusted(12, 1, -12, 0);
  int x = line.left();
  for (std::size_t i = 0; i < items_.size() && i < 4; ++i) {
    const auto& item = items_[i];
    QFont font = monoFont(11, item.parts > 1 || item.remaining < 0 ? 700 : 400);
    const QColor colour = item.parts > 1       ? tl.warning
                          : item.remaining < 0 ? tl.danger
                                               : tl.textMuted;
    QString piece = (i > 0 ? QStringLiteral("  \u00B7  ") : QString()) + budgetItemText(item);
    const QFontMetrics metrics(font);
    const int room = line.right() - x;
    const bool cut = metrics.horizontalAdvance(piece) > room;
    if (cut) piece = metrics.elidedText(piece, Qt::ElideRight, room);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRect(x, line.top(), room, line.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece);
    if (cut) break;
    x += metrics.horizontalAdvance(piece);
  }
}

}  // namespace tolvara

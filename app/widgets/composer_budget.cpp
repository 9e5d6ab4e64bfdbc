#include "widgets/composer_budget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

#include "state/composer/composer_previews.h"
#include "text/text_counter.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "widgets/char_ring.h"

namespace tolvara {

namespace {

// The length of the whole text before the network's cut, from the resolver's note on it
// ("Truncated from 412 to 300 characters for …"); none when the text was not cut.
std::optional<int> lengthBeforeCut(const TargetPreview& preview) {
  for (const auto& issue : preview.issues) {
    if (issue.code != "text.truncated") continue;
    static const QRegularExpression from(QStringLiteral("^Truncated from (\\d+) to "));
    const auto match = from.match(QString::fromStdString(issue.message));
    if (match.hasMatch()) return match.captured(1).toInt();
    // A thread part was cut: the whole is over, by an amount this note does not give.
    return preview.descriptor.text.maxLength.value_or(0) + 1;
  }
  return std::nullopt;
}

QString leftOrOver(const BudgetRecord& r) {
  if (r.cut) {
    const int over = r.used - r.maximum;
    return (over > 0 ? QString::number(over) + QStringLiteral(" over, ") : QString()) +
           QStringLiteral("the end is cut");
  }
  if (r.used > r.maximum) return QString::number(r.used - r.maximum) + QStringLiteral(" over");
  return QString::number(r.maximum - r.used) + QStringLiteral(" left");
}

}  // namespace

std::vector<BudgetRecord> BudgetCounter::records(const std::vector<TargetPreview>& previews) {
  std::vector<BudgetRecord> out;
  std::map<std::string, Entry> next;
  // Networks that count alike share one count of the same text (the limit plays no part).
  std::vector<std::pair<const Entry*, int>> countedNow;
  const auto countsAlike = [](const TextRules& a, const TextRules& b) {
    return a.counting == b.counting && a.urlWeight == b.urlWeight &&
           a.countFullMentions == b.countFullMentions;
  };
  for (const auto& preview : previews) {
    const TextRules& rules = preview.descriptor.text;
    if (!rules.maxLength) continue;
    const std::string& id = preview.account.id;
    const std::string& text = preview.variant.text;
    std::optional<int> used;
    if (auto found = memo_.find(id); found != memo_.end() && found->second.text == text &&
                                     countsAlike(found->second.rules, rules))
      used = found->second.used;
    for (const auto& [entry, count] : countedNow)
      if (!used && entry->text == text && countsAlike(entry->rules, rules)) used = count;
    if (!used) {
      used = static_cast<int>(TextCounter::count(text, rules));
      ++counted_;
    }
    const Entry& entry = next[id] = Entry{text, rules, *used};
    countedNow.emplace_back(&entry, *used);
    const int parts = preview.variant.threadParts.size() > 1
                          ? static_cast<int>(preview.variant.threadParts.size())
                          : 1;
    // A network that cuts an over-long text gets the cut text: its count would read "1 left".
    // The length before the cut is the one the resolver noted when it cut.
    const std::optional<int> before = lengthBeforeCut(preview);
    out.push_back({QString::fromStdString(preview.descriptor.displayName), *rules.maxLength,
                   before ? std::max(*before, *used) : *used, parts, before.has_value()});
  }
  memo_ = std::move(next);
  return out;
}

BudgetView budgetView(std::vector<BudgetRecord> records) {
  BudgetView view;
  if (records.empty()) return view;
  const auto ratio = [](const BudgetRecord& r) {
    return r.maximum == 0 ? 1.0 : static_cast<double>(r.used) / r.maximum;
  };
  std::stable_sort(records.begin(), records.end(),
                   [&](const auto& a, const auto& b) { return ratio(a) > ratio(b); });
  view.visible = true;
  const auto thread = std::find_if(records.begin(), records.end(),
                                   [](const BudgetRecord& r) { return r.parts > 1; });
  const BudgetRecord& fullest = records.front();
  if (thread != records.end())
    view.summary = thread->name + QStringLiteral(" → ") + QString::number(thread->parts) +
                   QStringLiteral("-part thread");
  else
    view.summary = fullest.name + QStringLiteral(" · ") + leftOrOver(fullest);
  view.used = fullest.used;
  view.maximum = fullest.maximum;
  view.parts = thread != records.end() ? thread->parts : 1;
  QStringList lines;
  for (size_t i = 0; i < records.size() && i < 6; ++i) {
    const auto& r = records[i];
    lines << (r.parts > 1
                  ? r.name + QStringLiteral(": ") + QString::number(r.parts) +
                        QStringLiteral(" parts")
                  : r.name + QStringLiteral(": ") + leftOrOver(r) + QStringLiteral(" (limit ") +
                        QString::number(r.maximum) + QStringLiteral(")"));
  }
  view.tooltip = lines.join(QLatin1Char('\n'));
  return view;
}

BudgetIndicator::BudgetIndicator(ComposerPreviews& previews, QWidget* parent)
    : QWidget(parent), previews_(previews) {
  setObjectName(QStringLiteral("budget-indicator"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("budget-summary"));
  summary_->setFont(monoFont(11.5));
  ring_ = new CharRing(24, this);
  row->addWidget(summary_);
  row->addWidget(ring_);
  connect(&previews_, &ComposerPreviews::changed, this, &BudgetIndicator::refresh);
  // Styled when the theme changes only: a style sheet set again polishes the label and lays the
  // toolbar out again, which a keystroke must not pay for.
  const auto style = [this] {
    summary_->setStyleSheet(
        QStringLiteral("color: %1;").arg(hexColor(currentTheme().tl.textMuted)));
  };
  connect(&ThemeHost::instance(), &ThemeHost::changed, summary_, style);
  style();
  refresh();
}

void BudgetIndicator::setCompact(bool compact) {
  compact_ = compact;
  summary_->setVisible(view_.visible && !compact_);
}

void BudgetIndicator::refresh() {
  view_ = budgetView(counter_.records(previews_.previews()));
  ++updates_;
  summary_->setText(view_.summary);
  summary_->setVisible(view_.visible && !compact_);
  ring_->setVisible(view_.visible);
  if (view_.visible) ring_->setValues(view_.used, view_.maximum, view_.parts);
  setToolTip(view_.tooltip);
}

}  // namespace tolvara

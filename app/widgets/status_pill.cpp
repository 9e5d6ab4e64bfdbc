#include "widgets/status_pill.h"

#include <QFontMetrics>
#include <QPainter>

#include "theme/theme.h"

namespace tolvara {

StatusPill::StatusPill(QString label, Tone tone, std::optional<TlIcon> icon, bool compact,
                       QWidget* parent)
    : QWidget(parent), label_(std::move(label)), tone_(tone), icon_(icon), compact_(compact) {
  setAccessibleName(label_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

QFont StatusPill::font() const {
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(compact_ ? 11 : 12);
  f.setWeight(QFont::DemiBold);
  return f;
}

QSize StatusPill::sizeHint() const {
  const QFontMetrics fm(font());
  const int iconSize = icon_ ? (compact_ ? 12 : 14) + 4 : 0;
  return {fm.horizontalAdvance(label_) + iconSize + (compact_ ? 16 : 20), compact_ ? 20 : 24};
}

void StatusPill::paintEvent(QPaintEvent*) {
  const Theme& theme = currentTheme();
  const ToneColors colors = toneColors(tone_, theme.tl);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  const double radius = std::min(Radii::circular(999), box.height() / 2);
  p.setPen(Qt::NoPen);
  p.setBrush(colors.soft);
  p.drawRoundedRect(box, radius, radius);
  double x = compact_ ? 8 : 10;
  if (icon_) {
    const int s = compact_ ? 12 : 14;
    paintIcon(p, *icon_, QRectF(x, (height() - s) / 2.0, s, s), colors.color);
    x += s + 4;
  }
  p.setPen(colors.color);
  p.setFont(font());
  p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

PostStatusStyle postStatusStyleOf(const Post& post) {
  if (post.status == PostStatus::scheduled) {
    for (const auto& target : post.targets)
      if (target.status == TargetStatus::published || target.status == TargetStatus::handedOff)
        return {QStringLiteral("Partly published"), Tone::accent, TlIcon::schedule};
  }
  switch (post.status) {
    case PostStatus::draft:
      return {QStringLiteral("Draft"), Tone::neutral, TlIcon::compose};
    case PostStatus::scheduled:
      return {QStringLiteral("Scheduled"), Tone::accent, TlIcon::schedule};
    case PostStatus::publishing:
      return {QStringLiteral("Publishing"), Tone::info, TlIcon::send};
    case PostStatus::published:
      return {QStringLiteral("Published"), Tone::success, TlIcon::check};
    case PostStatus::partial:
      // "Needs you" is what waits for a hand-off; a post that only failed in part says that.
      for (const auto& target : post.targets)
        if (target.status == TargetStatus::awaitingHandoff)
          return {QStringLiteral("Needs you"), Tone::warning, TlIcon::warning};
      return {QStringLiteral("Partly posted"), Tone::warning, TlIcon::warning};
    case PostStatus::failed:
      return {QStringLiteral("Failed"), Tone::danger, TlIcon::error};
    case PostStatus::cancelled:
      return {QStringLiteral("Cancelled"), Tone::neutral, TlIcon::notAllowed};
  }
  return {QStringLiteral("Draft"), Tone::neutral, TlIcon::compose};
}

}  // namespace tolvara

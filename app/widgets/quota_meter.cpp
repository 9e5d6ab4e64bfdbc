#include "widgets/quota_meter.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>

#include "theme/theme.h"

namespace tolvara {

namespace {

constexpr int kQuotaBarHeight = 4;
constexpr int kQuotaGrowMs = 420;

QFont quotaLabelFont() {
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(12);
  f.setWeight(QFont::Medium);
  return f;
}

}  // namespace

QString quotaWindowLabel(std::chrono::seconds window) {
  using namespace std::chrono;
  const auto days = duration_cast<hours>(window).count() / 24;
  if (days >= 28) return QStringLiteral("This month");
  if (window == hours(24)) return QStringLiteral("Last 24 hours");
  if (days > 1) return QStringLiteral("Last %1 days").arg(days);
  if (const auto h = duration_cast<hours>(window).count(); h > 0)
    return QStringLiteral("Last %1 h").arg(h);
  if (const auto m = duration_cast<minutes>(window).count(); m > 0)
    return QStringLiteral("Last %1 min").arg(m);
  return QStringLiteral("Last %1 s").arg(window.count());
}

QString quotaUseLabel(const QuotaStatus& status) {
  // Grouped as the networks' own texts write them ("about 1,600 posts an hour").
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  return english.toString(static_cast<qlonglong>(status.used)) + QStringLiteral(" / ") +
         english.toString(static_cast<qlonglong>(status.limit));
}

QuotaMeter::QuotaMeter(const QuotaStatus& status, QWidget* parent)
    : QWidget(parent), status_(status) {
  setObjectName(QStringLiteral("quota-meter-") + QString::fromStdString(status.rule.id));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  grow_ = new QVariantAnimation(this);
  grow_->setEasingCurve(QEasingCurve::OutCubic);
  connect(grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    shown_ = value.toDouble();
    update();
  });
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
  setStatus(status);
}

void QuotaMeter::setStatus(const QuotaStatus& status) {
  status_ = status;
  target_ = std::clamp(status.fraction(), 0.0, 1.0);
  setAccessibleName(quotaWindowLabel(status.rule.window) + QStringLiteral(", ") +
                    quotaUseLabel(status));
  grow_->stop();
  const int duration = currentTheme().motion(kQuotaGrowMs);
  if (duration <= 0) {
    shown_ = target_;
    update();
    return;
  }
  grow_->setDuration(duration);
  grow_->setStartValue(shown_);
  grow_->setEndValue(target_);
  grow_->start();
  update();
}

QSize QuotaMeter::sizeHint() const {
  const QFontMetricsF label(quotaLabelFont());
  const QFontMetricsF use(monoFont(12));
  const double width = label.horizontalAdvance(quotaWindowLabel(status_.rule.window)) + 16 +
                       use.horizontalAdvance(quotaUseLabel(status_));
  return {qCeil(std::max(160.0, width)),
          qCeil(std::max(label.height(), use.height())) + 6 + kQuotaBarHeight};
}

void QuotaMeter::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont labelFont = quotaLabelFont();
  const QFont useFont = monoFont(12);
  const double textHeight =
      std::max(QFontMetricsF(labelFont).height(), QFontMetricsF(useFont).height());
  const QRectF textRow(0, 0, width(), textHeight);
  p.setFont(labelFont);
  p.setPen(tl.textMuted);
  p.drawText(textRow, Qt::AlignLeft | Qt::AlignVCenter, quotaWindowLabel(status_.rule.window));
  p.setFont(useFont);
  p.setPen(tl.text);
  p.drawText(textRow, Qt::AlignRight | Qt::AlignVCenter, quotaUseLabel(status_));
  const QRectF track(0, height() - kQuotaBarHeight, width(), kQuotaBarHeight);
  const double r = Radii::circular(kQuotaBarHeight / 2.0);
  p.setPen(Qt::NoPen);
  p.setBrush(tl.accentSoft);
  p.drawRoundedRect(track, r, r);
  if (shown_ > 0) {
    p.setBrush(tl.accent);
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * shown_, track.height()), r,
                      r);
  }
}

}  // namespace tolvara

#include "ui/shell/shell_banners.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "theme/theme.h"
#include "theme/themed_style.h"
#include "widgets/plain_text.h"

namespace tolvara {

ShellBanner::ShellBanner(const QString& key, TlIcon icon, const QString& tone, QWidget* parent)
    : QFrame(parent),
      icon_(icon),
      iconLabel_(new QLabel(this)),
      text_(new QLabel(this)),
      row_(new QHBoxLayout(this)) {
  setObjectName(key);
  setProperty("tlRole", QStringLiteral("banner"));
  setProperty("tlTone", tone);
  row_->setContentsMargins(16, 8, 16, 8);
  row_->setSpacing(12);
  iconLabel_->setFixedSize(16, 16);
  text_->setObjectName(key + QStringLiteral("-text"));
  text_->setProperty("tlRole", QStringLiteral("banner-text"));
  text_->setTextFormat(Qt::PlainText);
  // A banner says something the user must be able to read whole: it wraps, it is never cut.
  text_->setWordWrap(true);
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
  row_->addWidget(iconLabel_);
  row_->addWidget(text_, 1);
  followThemeChanges(this, [this] { refreshIcon(); });
  refreshIcon();
}

void ShellBanner::refreshIcon() {
  const TlColors& tl = currentTheme().tl;
  const QString tone = property("tlTone").toString();
  const QColor color = tone == QLatin1String("warning") ? tl.warning
                       : tone == QLatin1String("info")  ? tl.info
                                                        : tl.textMuted;
  iconLabel_->setPixmap(iconPixmap(icon_, 16, color));
}

void ShellBanner::setText(const QString& text) {
  text_->setText(text);
  setPlainToolTip(text_, text);
}

QString ShellBanner::text() const {
  return text_->text();
}

QPushButton* ShellBanner::addTextButton(const QString& key, const QString& label) {
  auto* button = new QPushButton(label, this);
  button->setObjectName(key);
  button->setProperty("tlRole", QStringLiteral("text"));
  button->setCursor(Qt::PointingHandCursor);
  row_->addWidget(button);
  return button;
}

QToolButton* ShellBanner::addIconButton(const QString& key, TlIcon icon, const QString& tooltip) {
  auto* button = new QToolButton(this);
  button->setObjectName(key);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setIcon(iconOf(icon, 16, currentTheme().tl.textMuted));
  row_->addWidget(button);
  return button;
}

void ShellBanner::setInnerSpacing(int left, int top, int right, int bottom) {
  row_->setContentsMargins(left, top, right, bottom);
}

}  // namespace tolvara

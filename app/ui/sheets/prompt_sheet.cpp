#include "ui/sheets/prompt_sheet.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScreen>

#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/own_style.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"

namespace tolvara {

int promptWindowWidth(QWidget* context) {
  QWidget* window = context ? context->window() : nullptr;
  return window ? window->width() : kExpandedFrom;
}

QLabel* makeIconLabel(TlIcon icon, int size, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(iconPixmap(icon, size, color));
  label->setFixedSize(size, size);
  return label;
}

PromptSheet::PromptSheet(QWidget* context, const QString& key, int maxWidth)
    : QDialog(context ? context->window() : nullptr),
      window_(context ? context->window() : nullptr),
      maxWidth_(maxWidth),
      compact_(isCompactWidth(promptWindowWidth(context))),
      column_(new QVBoxLayout(this)) {
  setObjectName(key);
  setThemedStyleSheet(this, [=, this](const TlColors& tl) {
    return QStringLiteral("%1 { background: %2; }")
        .arg(ownStyleSelector(*this, "QDialog"), hexColor(tl.surface));
  });
  column_->setContentsMargins(24, compact_ ? 20 : 24, 24, 20);
  column_->setSpacing(0);
  if (compact_) {
    // A bottom sheet: no window frame, the full width of the window, along its bottom edge.
    setWindowFlag(Qt::FramelessWindowHint);
  }
}

QLabel* PromptSheet::addTitle(const QString& text, const QString& key) {
  auto* label = new QLabel(text, this);
  if (!key.isEmpty()) label->setObjectName(key);
  label->setWordWrap(true);
  label->setFont(currentTheme().text.titleLarge.font());
  setTextTone(label, TextTone::text);
  column_->addWidget(label);
  return label;
}

QLabel* PromptSheet::addText(const QString& text, bool muted, const QString& key) {
  auto* label = new QLabel(text, this);
  if (!key.isEmpty()) label->setObjectName(key);
  label->setWordWrap(true);
  const Theme& theme = currentTheme();
  label->setFont((muted ? theme.text.bodySmall : theme.text.bodyMedium).font());
  setThemedStyleSheet(label, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; background: transparent;")
        .arg(hexColor(muted ? tl.textMuted : tl.text));
  });
  column_->addWidget(label);
  return label;
}

void PromptSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  place();
}

int PromptSheet::preferredHeight(int width, int available) const {
  const int wanted = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
  return std::min(wanted, compact_ ? available * 92 / 100 : std::max(200, available - 48));
}

void PromptSheet::place() {
  const QRect frame = window_ ? QRect(window_->mapToGlobal(QPoint(0, 0)), window_->size())
                              : (screen() ? screen()->availableGeometry() : QRect(0, 0, 1180, 800));
  const int width =
      compact_ ? frame.width() : std::min(maxWidth_, std::max(280, frame.width() - 48));
  const int available = compact_ ? frame.height() * 92 / 100 : std::max(200, frame.height() - 48);
  // A short window: the content scrolls rather than the sheet leaving the window.
  if (minimumHeight() > available) setMinimumHeight(available);
  setFixedWidth(width);
  resize(width, std::clamp(preferredHeight(width, frame.height()), minimumHeight(), available));
  if (compact_)
    move(frame.left(), frame.bottom() + 1 - height());
  else
    move(frame.center().x() - width / 2, frame.center().y() - height() / 2);
}

}  // namespace tolvara

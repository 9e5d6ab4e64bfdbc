#include "ui/accounts/accounts_page_parts.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPainter>

#include "theme/color_math.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "widgets/page_layout.h"
#include "widgets/plain_text.h"
#include "widgets/toast.h"

namespace tolvara {

bool AccountScreensHooks::ask(QWidget* parent, const QString& title, const QString& message,
                              const QString& confirmLabel) const {
  if (confirm) return confirm(parent, title, message, confirmLabel);
  return confirmDialog(parent, title, message, confirmLabel, true);
}

void AccountScreensHooks::copy(const QString& text) const {
  if (copyText) {
    copyText(text);
    return;
  }
  if (auto* clipboard = QApplication::clipboard()) clipboard->setText(text);
}

QLabel* accountsLabel(const QString& text, bool muted, double size, int weight, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  // Scoped to the label's own class: a sheet without a selector also dresses the tooltip the
  // label opens (transparent, so a black box with dark text).
  setThemedStyleSheet(label, [muted, size, weight](const TlColors& tl) {
    return QStringLiteral(
               ".QLabel { color: %1; font-size: %2px; font-weight: %3;"
               " background: transparent; border: none; }")
        .arg(hexColor(muted ? tl.textMuted : tl.text))
        .arg(size)
        .arg(weight);
  });
  return label;
}

namespace {

// Paints its text on one line, elided at the right.
class AccountsElision : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* label = static_cast<QLabel*>(watched);
    QPainter p(label);
    p.setFont(label->font());
    p.setPen(label->palette().color(label->foregroundRole()));
    const QRect box = label->contentsRect();
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
               label->fontMetrics().elidedText(label->text(), Qt::ElideRight, box.width()));
    return true;
  }
};

}  // namespace

void accountsElide(QLabel* label) {
  label->setWordWrap(false);
  label->setMinimumWidth(24);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setPlainToolTip(label, label->text());
  label->installEventFilter(new AccountsElision(label));
}

QLayout* accountsCentred(QLabel* label, int maxWidth) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter);
  label->setMaximumWidth(maxWidth);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addStretch(1);
  row->addWidget(label, 100);
  row->addStretch(1);
  return row;
}

QWidget* accountsDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setProperty("tlRole", QStringLiteral("divider"));
  return line;
}

QWidget* accountsTileGrid(const std::vector<QWidget*>& tiles, int minTile, int spacing,
                          int maxColumns, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* grid = new ResponsiveGrid(holder, minTile, spacing, maxColumns);
  for (QWidget* tile : tiles) grid->addWidget(tile);
  return holder;
}

}  // namespace tolvara

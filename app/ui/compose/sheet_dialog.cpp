#include "ui/compose/sheet_dialog.h"

#include <QVBoxLayout>

#include <QScrollArea>

#include <algorithm>

#include "theme/theme.h"

namespace tolvara {

SheetDialog::SheetDialog(QWidget* parent, bool bottomSheet, bool dismissible)
    : QDialog(parent, bottomSheet ? Qt::Dialog | Qt::FramelessWindowHint
                                  : Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      bottomSheet_(bottomSheet),
      dismissible_(dismissible) {
  setProperty("sheetForm", bottomSheet ? QStringLiteral("bottom") : QStringLiteral("dialog"));
  if (bottomSheet && parent) {
    setFixedWidth(parent->window()->width());
    setMaximumHeight(parent->window()->height());
  }
}

void SheetDialog::setContent(QWidget* content) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
}

int SheetDialog::execSized(QSize dialogSize) {
  if (bottomSheet_) {
    fit();
  } else {
    setMaximumSize(dialogSize);
    resize(dialogSize);
  }
  return exec();
}

void SheetDialog::fit() {
  adjustSize();
  if (!bottomSheet_ || !parentWidget()) return;
  QWidget* host = parentWidget()->window();
  const QRect area(host->mapToGlobal(QPoint(0, 0)), host->size());
  const int height = std::min(sizeHint().height(), area.height());
  setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

void SheetDialog::reject() {
  if (dismissible_) QDialog::reject();
}

bool sheetIsCompact(const QWidget* parent) {
  return parent && isCompactWidth(parent->window()->width());
}

QScrollArea* makeSheetScroll(QWidget* parent, const QString& objectName) {
  auto* scroll = new QScrollArea(parent);
  if (!objectName.isEmpty()) scroll->setObjectName(objectName);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  return scroll;
}

}  // namespace tolvara

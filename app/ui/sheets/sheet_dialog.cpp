#include "ui/sheets/sheet_dialog.h"

#include <QVBoxLayout>

#include <QScrollArea>

#include <algorithm>

#include "theme/theme.h"
#include "widgets/host_window.h"

namespace tolvara {

namespace {

// A sheet asked for from inside a scaled-down holder belongs to the holder's window: it shows
// over that window and outlives the widget that asked.
QWidget* sheetParentOf(QWidget* parent) {
  return parent && parent->window()->graphicsProxyWidget() ? hostWindowOf(parent) : parent;
}

}  // namespace

SheetDialog::SheetDialog(QWidget* parent, bool bottomSheet, bool dismissible)
    : QDialog(sheetParentOf(parent),
              bottomSheet ? Qt::Dialog | Qt::FramelessWindowHint
                          : Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      bottomSheet_(bottomSheet),
      dismissible_(dismissible) {
  setProperty("sheetForm", bottomSheet ? QStringLiteral("bottom") : QStringLiteral("dialog"));
  if (bottomSheet && parentWidget()) {
    setFixedWidth(parentWidget()->window()->width());
    setMaximumHeight(parentWidget()->window()->height());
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
  if (!bottomSheet_) {
    // Qt keeps a window it sizes within two thirds of the screen, which hides rows a sheet has
    // room for: a dialog grows to what it shows, up to its own maximum and its window's height.
    int room = maximumHeight();
    if (parentWidget()) room = std::min(room, parentWidget()->window()->height());
    const int wanted = std::min(sizeHint().height(), room);
    if (wanted > height()) resize(width(), wanted);
    return;
  }
  if (!parentWidget()) return;
  QWidget* host = parentWidget()->window();
  const QRect area(host->mapToGlobal(QPoint(0, 0)), host->size());
  const int height = std::min(sizeHint().height(), area.height());
  setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

void SheetDialog::reject() {
  if (dismissible_)
    QDialog::reject();
  else if (escape_)
    escape_();
}

bool sheetIsCompact(const QWidget* parent) {
  return parent && isCompactWidth(hostWindowOf(parent)->width());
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

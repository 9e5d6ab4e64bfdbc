#include "ui/shell/switching_splash.h"

#include <QBoxLayout>
#include <QPainter>

#include "brand/tolvara_mark.h"
#include "theme/theme.h"

namespace tolvara {

SwitchingSplash::SwitchingSplash(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("switching-splash"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new TolvaraMark(72, true, this), 0, Qt::AlignCenter);
}

void SwitchingSplash::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), currentTheme().tl.background);
}

}  // namespace tolvara

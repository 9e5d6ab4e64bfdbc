// Sizing, titling and showing the main window at start.
#pragma once

#include <QSize>
#include <QSizeF>

class QWidget;

namespace tolvara {

// 92 % of the display's width within 420..1320, 86 % of its height within 560..860; 1320 x 860
// when no display is known.
QSizeF windowSizeFor(const QSizeF& logicalDisplaySize);

// Sizes and centres the window on the first screen, sets its title and minimum size, and hands
// it to the desktop integration, which shows it unless the application was started minimized.
void initWindow(QWidget* window, bool minimized);

}  // namespace tolvara

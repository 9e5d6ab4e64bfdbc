// Text ink made readable on the grounds it is drawn on, changed as little as that takes.
#pragma once

#include <QColor>
#include <initializer_list>

namespace tolvara {

// `ink` moved the least towards white (over dark grounds) or black (over light ones) until it
// reads at `ratio` or better on each of `grounds`; unchanged when it already does.
QColor inkReaching(const QColor& ink, std::initializer_list<QColor> grounds, double ratio = 4.5);

}  // namespace tolvara

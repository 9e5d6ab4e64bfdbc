// Text from outside (a server's answer, a name someone chose) is shown as typed: a label or a
// tooltip left to guess would read it as markup, so `<img src=…>` would make the interface load
// whatever file the text names.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tolvara {

// Makes the label show its text literally, now and after every later setText.
QLabel* plainLabel(QLabel* label);
// A tooltip string that shows `text` literally (tooltips guess at markup and cannot be told not
// to); ordinary text comes back unchanged.
[[nodiscard]] QString plainToolTip(const QString& text);
void setPlainToolTip(QWidget* widget, const QString& text);

}  // namespace tolvara

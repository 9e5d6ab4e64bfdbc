// The bars across the top of the page column: demo workspace, keychain trouble, and a notice
// the shell was asked to show (such as a workspace switch that failed). A banner with nothing
// to say is hidden and takes no space.
#pragma once

#include <QFrame>

#include "theme/icons.h"

class QLabel;
class QPushButton;
class QToolButton;
class QHBoxLayout;

namespace tolvara {

class ShellBanner : public QFrame {
  Q_OBJECT
 public:
  ShellBanner(const QString& key, TlIcon icon, const QString& tone, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const;
  QPushButton* addTextButton(const QString& key, const QString& label);
  QToolButton* addIconButton(const QString& key, TlIcon icon, const QString& tooltip);
  void setInnerSpacing(int left, int top, int right, int bottom);

 private:
  void refreshIcon();
  TlIcon icon_;
  QLabel* iconLabel_;
  QLabel* text_;
  QHBoxLayout* row_;
};

}  // namespace tolvara

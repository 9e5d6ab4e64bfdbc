// The frame of the shell's questions: a sheet along the bottom of the window when the window is
// compact (narrower than 720), else a dialog centred over it no wider than asked.
#pragma once

#include <QDialog>

#include "theme/icons.h"

class QLabel;
class QVBoxLayout;

namespace tolvara {

class PromptSheet : public QDialog {
  Q_OBJECT
 public:
  PromptSheet(QWidget* context, const QString& key, int maxWidth);
  // Whether it shows as a bottom sheet (decided from the window when made).
  bool compact() const { return compact_; }
  QVBoxLayout* column() const { return column_; }

  // Text in the theme's styles, made for this sheet.
  QLabel* addTitle(const QString& text, const QString& key = {});
  QLabel* addText(const QString& text, bool muted = false, const QString& key = {});

 protected:
  void showEvent(QShowEvent* event) override;
  // The height at `width` within the window's height; by default what the content asks for.
  virtual int preferredHeight(int width, int available) const;

 private:
  void place();
  QWidget* window_;
  int maxWidth_;
  bool compact_;
  QVBoxLayout* column_;
};

// The window width the prompts measure compactness by.
int promptWindowWidth(QWidget* context);

// A label holding an icon at a size, in a colour of the theme.
QLabel* makeIconLabel(TlIcon icon, int size, const QColor& color, QWidget* parent);

}  // namespace tolvara

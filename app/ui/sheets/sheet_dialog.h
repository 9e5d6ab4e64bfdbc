// How the composer's sheets are presented: a dialog of bounded size over wide windows, and a sheet
// along the bottom edge of the window, as wide as it and as high as its content, on compact ones.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QScrollArea;

namespace tolvara {

class SheetDialog : public QDialog {
 public:
  // `dismissible` false: Escape does not close it (only its own buttons do).
  SheetDialog(QWidget* parent, bool bottomSheet, bool dismissible = true);
  bool bottomSheet() const { return bottomSheet_; }
  // Sizes the sheet to its content; a bottom sheet is put back on the window's bottom edge.
  void fit();
  // Holds `content` edge to edge.
  void setContent(QWidget* content);
  // Runs the sheet: a bottom sheet fitted to its content, a dialog at `dialogSize`, at most.
  int execSized(QSize dialogSize);
  // What Escape does on a sheet that is not dismissible (by default nothing).
  void setEscape(std::function<void()> escape) { escape_ = std::move(escape); }
  void reject() override;

 private:
  bool bottomSheet_;
  bool dismissible_;
  std::function<void()> escape_;
};

// Whether a sheet over `parent` takes the compact (bottom) form.
bool sheetIsCompact(const QWidget* parent);

// The scrolling middle of a sheet: frameless and see-through, its body as wide as the sheet (its
// content wraps, it never scrolls sideways). The caller sets the body with `setWidget`.
QScrollArea* makeSheetScroll(QWidget* parent, const QString& objectName = QString());

}  // namespace tolvara

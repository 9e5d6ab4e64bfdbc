// One block of the article editor: its drag handle, its body and its menu button.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "model/article_block.h"

class QAbstractButton;
class QHBoxLayout;
class QPushButton;

namespace tolvara {

class ArticleEditor;
class ToolButton;

// Shows a list's kind on its kind button: the list's icon and what pressing it does, which is
// also what a screen reader calls it.
void showListKind(ToolButton* button, bool ordered);

// The grip a row is dragged by; the editor moves the row when it is let go.
class ArticleDragHandle : public QWidget {
 public:
  ArticleDragHandle(ArticleEditor& editor, std::string id, QWidget* parent);
  QSize sizeHint() const override { return {28, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ArticleEditor& editor_;
  std::string id_;
  bool pressed_ = false;
  bool dragging_ = false;
  QPoint pressAt_;
};

class ArticleBlockRow : public QWidget {
 public:
  ArticleBlockRow(ArticleEditor& editor, const std::string& id, QWidget* parent);

  std::string id;
  std::optional<ArticleBlock> shown;  // the block as the row last showed it
  int shownIndex = -1;                // where it stood then, of how many blocks
  int shownCount = -1;
  QString signature;  // what the body was built from
  ArticleDragHandle* handle;
  QWidget* body = nullptr;
  QHBoxLayout* row;
  QAbstractButton* menu;
  QPointer<QPushButton> level;    // a heading's level button
  QPointer<ToolButton> listKind;  // a list's kind button
};

}  // namespace tolvara

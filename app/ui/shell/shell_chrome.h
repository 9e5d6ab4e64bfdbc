// The navigation chrome of the shell: the sidebar (from 1180 wide), the rail (from 720) and
// the bottom bar (below 720), with their items, badges, history buttons and "New post".
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "ui/shell/app_section.h"

class QToolButton;
class QLabel;

namespace tolvara {

class NavHistory;
struct ShellState;

// Paints a count badge at the top-right of an icon box; a count of 0 paints nothing.
void paintChromeBadge(QPainter& painter, const QRectF& iconBox, int count,
                      bool onIndicator = false);

// One section in the chrome, painted from the theme's chrome tokens.
class ChromeNavItem : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(int badge READ badge)
 public:
  enum class Kind { sidebar, rail, bar };
  ChromeNavItem(AppSection section, Kind kind, QWidget* parent = nullptr);
  AppSection section() const { return section_; }
  void setCurrent(bool current);
  bool current() const { return current_; }
  void setBadge(int count);
  int badge() const { return badge_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void updateAccessibility();
  bool keyboardFocus_ = false;
  AppSection section_;
  Kind kind_;
  bool current_ = false;
  bool hovered_ = false;
  int badge_ = 0;
};

// Back and forward through the navigation history.
class HistoryButtons : public QWidget {
  Q_OBJECT
 public:
  HistoryButtons(NavHistory* history, int size, QWidget* parent = nullptr);
  QToolButton* backButton() const { return back_; }
  QToolButton* forwardButton() const { return forward_; }

 private:
  void refresh();
  QPointer<NavHistory> history_;
  QToolButton* back_;
  QToolButton* forward_;
  int size_;
};

// "New post": a wide button in the sidebar, a square in the rail, filled with the chrome's
// action gradient.
class NewPostAction : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Shape { wide, square };
  NewPostAction(Shape shape, bool dense, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  bool keyboardFocus_ = false;
  Shape shape_;
  bool dense_;
};

// The card at the foot of the sidebar that tells how many accounts are connected.
class AccountsSummary : public QAbstractButton {
  Q_OBJECT
 public:
  explicit AccountsSummary(QWidget* parent = nullptr);
  void setState(const ShellState& state);
  QString countText() const;
  QString detailText() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList platforms_;
  int count_ = 0;
  int automatic_ = 0;
  int handoff_ = 0;
};

// Base of the three chromes: paints the chrome background and its edge line, keeps the items.
class ShellChrome : public QWidget {
  Q_OBJECT
 public:
  enum class Edge { right, top };
  ShellChrome(Edge edge, QWidget* parent = nullptr);
  ChromeNavItem* item(AppSection section) const;
  void setCurrent(AppSection section);
  virtual void setState(const ShellState& state);

 Q_SIGNALS:
  void sectionChosen(AppSection section);
  void newPostChosen();
  void accountsChosen();

 protected:
  void paintEvent(QPaintEvent* event) override;
  ChromeNavItem* addItem(AppSection section, ChromeNavItem::Kind kind);

 private:
  Edge edge_;
  std::vector<ChromeNavItem*> items_;
};

class ShellSidebar : public ShellChrome {
  Q_OBJECT
 public:
  static constexpr int kWidth = 264;
  ShellSidebar(NavHistory* history, bool dense, QWidget* parent = nullptr);
  void setState(const ShellState& state) override;

 private:
  AccountsSummary* summary_ = nullptr;
};

class ShellRail : public ShellChrome {
  Q_OBJECT
 public:
  static constexpr int kWidth = 88;
  ShellRail(NavHistory* history, bool dense, QWidget* parent = nullptr);
};

class ShellBottomBar : public ShellChrome {
  Q_OBJECT
 public:
  ShellBottomBar(bool dense, QWidget* parent = nullptr);
};

}  // namespace tolvara

// The router: five branches over a QStackedWidget, each keeping its own stack of pages, so a
// section left and re-entered shows what it showed. Pages move only through `go`.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <array>
#include <functional>
#include <vector>

#include "ui/shell/routes.h"

namespace tolvara {

class Router : public QObject {
  Q_OBJECT
 public:
  // Builds the page of a route; pages of screens not in this build get the shell's empty state.
  using PageBuilder = std::function<QWidget*(const RouteMatch& match, QWidget* parent)>;

  explicit Router(PageBuilder builder, QObject* parent = nullptr);
  ~Router() override;

  // The widget the shell places where the current page goes.
  QStackedWidget* view() const { return view_; }

  // Shows a location; an unknown location is refused (false) and nothing changes.
  bool go(const QString& location);
  // Goes to a branch: to its first page when `initialLocation`, else to where it was left.
  void goBranch(int index, bool initialLocation = false);

  QString location() const;
  int currentIndex() const { return current_; }
  AppSection currentSection() const { return static_cast<AppSection>(current_); }
  QWidget* currentPage() const;
  // The locations stacked in a branch, first page first (empty until the branch was visited).
  QStringList branchStack(int index) const;

 Q_SIGNALS:
  // After every navigation, with the location now shown.
  void locationChanged(const QString& location);

 private:
  struct Page {
    RouteMatch match;
    QPointer<QWidget> widget;
  };
  struct Branch {
    QStackedWidget* stack = nullptr;
    std::vector<Page> pages;
  };
  Branch& branch(int index);
  void show(const RouteMatch& match);
  QWidget* build(const RouteMatch& match, QWidget* parent);

  PageBuilder builder_;
  QPointer<QStackedWidget> view_;
  std::array<Branch, 5> branches_;
  int current_ = 0;
};

}  // namespace tolvara

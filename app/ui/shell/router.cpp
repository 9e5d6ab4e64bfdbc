#include "ui/shell/router.h"

#include <QLoggingCategory>

namespace tolvara {

Q_LOGGING_CATEGORY(lcRouter, "router")

Router::Router(PageBuilder builder, QObject* parent)
    : QObject(parent), builder_(std::move(builder)), view_(new QStackedWidget) {
  view_->setObjectName(QStringLiteral("shell-pages"));
  for (std::size_t i = 0; i < branches_.size(); ++i) {
    auto* stack = new QStackedWidget(view_);
    stack->setObjectName(QStringLiteral("shell-branch-") +
                         sectionInfo(static_cast<AppSection>(i)).name);
    branches_[i].stack = stack;
    view_->addWidget(stack);
  }
  go(initialLocation());
}

Router::~Router() {
  // The view belongs to the shell's layout once placed; delete it only if nobody took it.
  if (view_ && !view_->parent()) delete view_;
}

Router::Branch& Router::branch(int index) {
  return branches_[static_cast<std::size_t>(index)];
}

QWidget* Router::build(const RouteMatch& match, QWidget* parent) {
  QWidget* page = builder_ ? builder_(match, parent) : nullptr;
  if (!page) page = new QWidget(parent);
  if (page->objectName().isEmpty())
    page->setObjectName(QStringLiteral("page-") + routeKey(match.route));
  return page;
}

void Router::show(const RouteMatch& match) {
  Branch& b = branch(branchIndex(match.section));
  std::vector<RouteMatch> wanted;
  if (match.branchRoot) {
    wanted.push_back(match);
  } else {
    // A child page sits over its branch's first page (kept as it was when there is one).
    if (!b.pages.empty() && b.pages.front().match.branchRoot)
      wanted.push_back(b.pages.front().match);
    else
      wanted.push_back(*matchRoute(match.parentLocation()));
    wanted.push_back(match);
  }
  std::vector<Page> pages;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (i < b.pages.size() && b.pages[i].widget &&
        b.pages[i].match.location == wanted[i].location) {
      pages.push_back(b.pages[i]);
      continue;
    }
    pages.push_back({wanted[i], nullptr});
  }
  for (std::size_t i = 0; i < b.pages.size(); ++i) {
    const bool kept = i < pages.size() && pages[i].widget == b.pages[i].widget && pages[i].widget;
    if (!kept && b.pages[i].widget) b.pages[i].widget->deleteLater();
  }
  for (auto& page : pages) {
    if (!page.widget) {
      page.widget = build(page.match, b.stack);
      b.stack->addWidget(page.widget);
    }
  }
  b.pages = std::move(pages);
  b.stack->setCurrentWidget(b.pages.back().widget);
  current_ = branchIndex(match.section);
  view_->setCurrentIndex(current_);
}

bool Router::go(const QString& location) {
  const auto match = matchRoute(location);
  if (!match) {
    qCWarning(lcRouter) << "No page for" << location;
    return false;
  }
  show(*match);
  Q_EMIT locationChanged(this->location());
  return true;
}

void Router::goBranch(int index, bool initialLocationOfBranch) {
  if (index < 0 || index >= static_cast<int>(branches_.size())) return;
  const Branch& b = branch(index);
  const QString root = sectionInfo(static_cast<AppSection>(index)).location;
  if (initialLocationOfBranch || b.pages.empty()) {
    go(root);
    return;
  }
  go(b.pages.back().match.location);
}

QString Router::location() const {
  const auto& b = branches_[static_cast<std::size_t>(current_)];
  return b.pages.empty() ? QString() : b.pages.back().match.location;
}

QWidget* Router::currentPage() const {
  const auto& b = branches_[static_cast<std::size_t>(current_)];
  return b.pages.empty() ? nullptr : b.pages.back().widget.data();
}

QStringList Router::branchStack(int index) const {
  QStringList out;
  for (const auto& page : branches_[static_cast<std::size_t>(index)].pages)
    out << page.match.location;
  return out;
}

}  // namespace tolvara

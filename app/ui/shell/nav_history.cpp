#include "ui/shell/nav_history.h"

#include <QApplication>
#include <QDialog>
#include <QLoggingCategory>
#include <QMenu>
#include <QWidget>

#include "ui/shell/router.h"
#include "ui/shell/routes.h"

namespace tolvara {

Q_LOGGING_CATEGORY(lcNav, "nav")

void NavModalWatch::watch(QWidget* popup) {
  if (popup) popups_.emplace_back(popup);
}

QWidget* NavModalWatch::top() {
  std::erase_if(popups_, [](const QPointer<QWidget>& p) { return !p || !p->isVisible(); });
  if (!popups_.empty()) return popups_.back();
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return nullptr;
}

bool NavModalWatch::dismissible(const QWidget* popup) {
  if (!popup) return false;
  if (qobject_cast<const QMenu*>(popup) || popup->windowType() == Qt::Popup) return true;
  const QVariant flag = popup->property("barrierDismissible");
  return !flag.isValid() || flag.toBool();
}

void NavModalWatch::politePop(QWidget* popup) {
  if (auto* dialog = qobject_cast<QDialog*>(popup))
    dialog->reject();
  else
    popup->close();
}

NavHistory::NavHistory(Router* router, NavModalWatch* modalWatch, QObject* parent)
    : QObject(parent), router_(router), modalWatch_(modalWatch) {
  connect(router, &Router::locationChanged, this, &NavHistory::record);
  record(router->location());
}

void NavHistory::record(const QString& routerLocation) {
  // A page that redirects while the router tells of the first location has already moved the
  // router on: what counts is where the router is now.
  const QString location = historyLocationOf(router_ ? router_->location() : routerLocation);
  if (location.isEmpty()) return;
  if (entries_.isEmpty()) {
    entries_ = {location};
    index_ = 0;
    return;
  }
  if (location == entries_[index_]) {
    pending_.clear();
    replaceNext_ = false;
    return;
  }
  if (pending_.removeOne(location)) return;
  pending_.clear();
  entries_ = entries_.mid(0, index_ + 1);
  if (replaceNext_) {
    replaceNext_ = false;
    entries_[index_] = location;
  } else {
    entries_.append(location);
    while (entries_.size() > kMaxEntries) entries_.removeFirst();
    index_ = static_cast<int>(entries_.size()) - 1;
  }
  Q_EMIT changed();
}

void NavHistory::replay(int target, const char* label) {
  qCDebug(lcNav).noquote() << "nav" << label << entries_[index_] << "->" << entries_[target];
  index_ = target;
  const QString location = entries_[target];
  pending_.append(location);
  Q_EMIT changed();
  if (router_) router_->go(location);
}

void NavHistory::back() {
  if (QWidget* popup = modalWatch_ ? modalWatch_->top() : nullptr) {
    if (NavModalWatch::dismissible(popup)) {
      qCDebug(lcNav) << "nav back closes a popup";
      NavModalWatch::politePop(popup);
    } else {
      qCDebug(lcNav) << "nav back stays: a locked popup is open";
    }
    return;
  }
  if (index_ > 0) replay(index_ - 1, "back");
}

void NavHistory::forward() {
  if (modalWatch_ && modalWatch_->top()) return;
  if (index_ < entries_.size() - 1) replay(index_ + 1, "forward");
}

void NavHistory::stepBackTo(const QString& location) {
  if (index_ > 0 && entries_[index_ - 1] == location) {
    replay(index_ - 1, "back");
    return;
  }
  if (router_) router_->go(location);
}

}  // namespace tolvara

// Back and forward through visited locations, like a web browser's history, on top of the
// router; plus the watch on open popups that "back" closes first.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <vector>

namespace tolvara {

class Router;

// The popups above the page (menus, dialogs, sheets) that "back" acts on before the history.
class NavModalWatch : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Sheets and dialogs that screens open register here; Qt's own active popup and modal
  // widget are watched without registering.
  void watch(QWidget* popup);
  QWidget* top();
  // A popup "back" may close: menus always; dialogs unless their property
  // "barrierDismissible" is false.
  static bool dismissible(const QWidget* popup);
  // Asks the popup to close, as a click outside it would (the popup may refuse).
  static void politePop(QWidget* popup);

 private:
  std::vector<QPointer<QWidget>> popups_;
};

class NavHistory : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxEntries = 50;

  NavHistory(Router* router, NavModalWatch* modalWatch, QObject* parent = nullptr);

  const QStringList& entries() const { return entries_; }
  int index() const { return index_; }
  bool canGoBack() const { return index_ > 0; }
  bool canGoForward() const { return index_ < entries_.size() - 1; }
  const QStringList& pending() const { return pending_; }

  void back();
  void forward();
  // Pages with a back affordance of their own: through the history when `location` is the
  // previous entry, else a plain navigation to it.
  void stepBackTo(const QString& location);
  // The next recorded location overwrites the current entry instead of being appended.
  void replaceNext() { replaceNext_ = true; }

 Q_SIGNALS:
  void changed();

 private:
  void record(const QString& routerLocation);
  void replay(int target, const char* label);

  QPointer<Router> router_;
  QPointer<NavModalWatch> modalWatch_;
  QStringList entries_;
  int index_ = 0;
  QStringList pending_;
  bool replaceNext_ = false;
};

}  // namespace tolvara

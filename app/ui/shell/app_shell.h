// The frame around every section page: navigation chrome chosen by width (bottom bar below
// 720, rail from 720, sidebar from 1180), the banners above the page, and the page itself.
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/shell/app_section.h"

class QVBoxLayout;
class QHBoxLayout;

namespace tolvara {

class NavHistory;
class Router;
class ShellBanner;
class ShellChrome;
class ShellModel;

class AppShell : public QWidget {
  Q_OBJECT
 public:
  enum class ChromeKind { bottomBar, rail, sidebar };

  AppShell(Router* router, NavHistory* history, ShellModel* model, QWidget* parent = nullptr);

  static ChromeKind chromeKindFor(int width);
  ChromeKind chromeKind() const { return kind_; }
  ShellChrome* chrome() const { return chrome_; }

  // Goes to a section; choosing the current one returns it to its first page.
  void goToSection(AppSection section);
  void newPost();
  // A sentence shown in the notice banner until dismissed (empty hides it).
  void setNotice(const QString& sentence);
  // Places a banner of another screen below the shell's own, above the page.
  void addBanner(QWidget* banner);

 Q_SIGNALS:
  void leaveDemoRequested();
  // Once, after the shell was first painted.
  void firstPainted();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuildChrome();
  void refreshState();
  void syncCurrent();

  QPointer<Router> router_;
  QPointer<NavHistory> history_;
  QPointer<ShellModel> model_;
  ChromeKind kind_;
  ShellChrome* chrome_ = nullptr;
  QHBoxLayout* row_;
  QVBoxLayout* outer_;
  QWidget* pageColumn_;
  ShellBanner* demoBanner_;
  ShellBanner* keyringBanner_;
  ShellBanner* noticeBanner_;
  bool painted_ = false;
  bool denseBuilt_ = false;
};

}  // namespace tolvara

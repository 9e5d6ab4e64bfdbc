// The frame around every section page: navigation chrome chosen by width (bottom bar below
// 720, rail from 720, sidebar from 1180), the banners above the page, and the page itself.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/shell/app_section.h"

class QVBoxLayout;
class QHBoxLayout;

namespace tolvara {

class NavHistory;
class Router;
class ShellBanner;
class ShellChrome;
class ShellModel;
class AppBackdrop;

// What the shell draws behind and around the pages, from the appearance settings.
struct ShellLook {
  std::optional<QString> backgroundImagePath;
  double backgroundBlur = 0;
  double backgroundDim = 0.4;
  // Present only for see-through chrome: its least opacity and blur.
  struct SeeThrough {
    double opacity = 0;
    double blur = 0;
    bool operator==(const SeeThrough&) const = default;
  };
  std::optional<SeeThrough> seeThrough;
  bool operator==(const ShellLook&) const = default;
};

class AppShell : public QWidget {
  Q_OBJECT
 public:
  enum class ChromeKind { bottomBar, rail, sidebar };

  AppShell(Router* router, NavHistory* history, ShellModel* model, QWidget* parent = nullptr);

  static ChromeKind chromeKindFor(int width);
  ChromeKind chromeKind() const { return kind_; }
  ShellChrome* chrome() const { return chrome_; }
  AppBackdrop* backdrop() const { return backdrop_; }
  // The backdrop and the see-through chrome; a change of the chrome style rebuilds the chrome.
  void setLook(const ShellLook& look);
  const ShellLook& look() const { return look_; }

  // Goes to a section; choosing the current one returns it to its first page.
  void goToSection(AppSection section);
  // "New post" of the sidebar, the rail and the tray: empties the composer (the action set by
  // the frame, which offers to undo it), then shows it.
  void newPost();
  void setNewPostAction(std::function<void()> action) { newPostAction_ = std::move(action); }
  // A sentence shown in the notice banner until dismissed (empty hides it).
  void setNotice(const QString& sentence);
  // Adds a banner below those already there (after the demo and keyring banners, above the
  // notice); its own visibility says whether it takes space.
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
  void orderFocus();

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
  QVBoxLayout* column_;
  AppBackdrop* backdrop_;
  QWidget* chromeHost_ = nullptr;  // the chrome, or its see-through panel
  ShellLook look_;
  std::function<void()> newPostAction_;
  bool painted_ = false;
  bool denseBuilt_ = false;
};

}  // namespace tolvara

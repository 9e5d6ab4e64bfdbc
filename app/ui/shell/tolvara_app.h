// The application frame of one workspace: builds the theme from the settings and applies it,
// the router and the navigation history with their keyboard and mouse input, and the shell.
// It lives as long as the workspace's services; a switch builds a new one.
#pragma once

#include <QWidget>
#include <memory>

namespace tolvara {

class AppServices;
class AppShell;
struct AccountScreensHooks;
struct PostMenuHooks;
class NavHistory;
class NavModalWatch;
class Router;
class ShellModel;
class UiZoom;
struct AppSettings;
struct FirstStartEnv;
struct ShellLook;
class UiBridge;

class TolvaraApp : public QWidget {
  Q_OBJECT
 public:
  explicit TolvaraApp(AppServices& services, QWidget* parent = nullptr);
  ~TolvaraApp() override;

  AppShell* shell() const { return shell_; }
  Router* router() const { return router_; }
  NavHistory* history() const { return history_; }
  NavModalWatch* modalWatch() const { return modalWatch_; }
  UiZoom* zoom() const { return zoom_; }

  // Builds and applies the theme the settings ask for (palette, style sheet, tokens).
  static void applyTheme(const AppSettings& settings);
  // Whether the desktop prefers dark colours (read once, before the application's own palette
  // replaced the platform's).
  static bool systemPrefersDark();
  // The backdrop and see-through chrome the settings ask for.
  static ShellLook shellLookFrom(const AppSettings& settings);

 private:
  // How the accounts pages reach the router, the history and the root.
  AccountScreensHooks accountScreensHooks();
  // The post menu of the queue and activity pages, with the sign-in risk question.
  PostMenuHooks postMenuHooks();
  // Switches the root into the demo workspace.
  void exploreDemo();

  AppServices& services_;
  ShellModel* model_;
  Router* router_;
  NavModalWatch* modalWatch_;
  NavHistory* history_;
  AppShell* shell_;
  UiZoom* zoom_;
  std::shared_ptr<FirstStartEnv> firstStart_;
  std::shared_ptr<UiBridge> bridge_;
};

}  // namespace tolvara

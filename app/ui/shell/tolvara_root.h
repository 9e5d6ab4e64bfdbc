// Top of the widget tree. Owns the current workspace's services and swaps real and demo behind
// a splash, so no screen ever sees half-built services.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "state/app_services.h"

class QStackedLayout;

namespace tolvara {

class AppStorage;
class SwitchingSplash;
class TolvaraApp;

class TolvaraRoot : public QWidget {
  Q_OBJECT
 public:
  // Builds the services of a workspace, writes "mode.json" once they exist, and hands them
  // over (or why not). The default is the workspace switch of the application layer.
  using Switcher =
      std::function<void(WorkspaceMode mode, std::shared_ptr<AppStorage> storage, QObject* context,
                         AppServices::Ready onReady, AppServices::Failed onFailed)>;

  explicit TolvaraRoot(std::unique_ptr<AppServices> services, QWidget* parent = nullptr,
                       Switcher switcher = {});
  ~TolvaraRoot() override;

  // The root above a widget; a widget outside any root is a programming error.
  static TolvaraRoot& of(QWidget* widget);

  AppServices& services() const { return *services_; }
  bool switching() const { return switching_; }
  TolvaraApp* app() const { return app_; }

  // Switches to the demo (true) or the real workspace. Does nothing when that workspace is
  // already open or a switch is running. A failed switch keeps the workspace in force, ends the
  // splash and tells why in the shell's notice.
  void setDemo(bool demo);

  static QString switchFailedSentence(const QString& reason);

 Q_SIGNALS:
  // Each time a frame with its shell has been built (at start and after every switch).
  void appReady(TolvaraApp* app);
  void switchingChanged(bool switching);

 private:
  void showApp();
  void showSplash();

  std::unique_ptr<AppServices> services_;
  Switcher switcher_;
  QStackedLayout* stack_;
  QPointer<TolvaraApp> app_;
  QPointer<SwitchingSplash> splash_;
  bool switching_ = false;
};

}  // namespace tolvara

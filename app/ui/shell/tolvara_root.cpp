#include "ui/shell/tolvara_root.h"

#include <QLoggingCategory>
#include <QStackedLayout>

#include "state/publish_run_session.h"
#include "state/workspace.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/switching_splash.h"
#include "ui/shell/tolvara_app.h"

namespace tolvara {

Q_LOGGING_CATEGORY(lcRoot, "root")

TolvaraRoot::TolvaraRoot(std::unique_ptr<AppServices> services, QWidget* parent, Switcher switcher)
    : QWidget(parent),
      services_(std::move(services)),
      switcher_(std::move(switcher)),
      stack_(new QStackedLayout(this)) {
  setObjectName(QStringLiteral("tolvara-root"));
  if (!switcher_) switcher_ = &switchWorkspace;
  showApp();
}

TolvaraRoot::~TolvaraRoot() {
  // Pages go before the services they read.
  delete app_;
  delete splash_;
}

TolvaraRoot& TolvaraRoot::of(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* root = qobject_cast<TolvaraRoot*>(w)) return *root;
  qFatal("TolvaraRoot::of: no root above this widget");
}

QString TolvaraRoot::switchFailedSentence(const QString& reason) {
  QString sentence = QStringLiteral("Could not switch the workspace: ") + reason;
  if (!sentence.endsWith(QLatin1Char('.'))) sentence += QLatin1Char('.');
  return sentence;
}

void TolvaraRoot::showSplash() {
  if (app_) {
    stack_->removeWidget(app_);
    delete app_;
  }
  if (!splash_) {
    splash_ = new SwitchingSplash(this);
    stack_->addWidget(splash_);
  }
  stack_->setCurrentWidget(splash_);
}

void TolvaraRoot::showApp() {
  if (splash_) {
    stack_->removeWidget(splash_);
    delete splash_;
  }
  if (!app_) {
    app_ = new TolvaraApp(*services_, this);
    stack_->addWidget(app_);
    connect(app_->shell(), &AppShell::leaveDemoRequested, this, [this] { setDemo(false); });
    // Runs in progress learn whether the window is in front for as long as the view lives.
    publishWindowListener(services_->publishSurface(), app_);
  }
  stack_->setCurrentWidget(app_);
  Q_EMIT appReady(app_);
}

void TolvaraRoot::setDemo(bool demo) {
  if (switching_ || demo == services_->isDemo()) return;
  switching_ = true;
  Q_EMIT switchingChanged(true);
  // No page may keep a service of the old workspace: the whole frame goes while switching.
  showSplash();
  const WorkspaceMode mode = demo ? WorkspaceMode::demo : WorkspaceMode::real;
  switcher_(
      mode, services_->storage(), this,
      [this](std::unique_ptr<AppServices> next) {
        std::unique_ptr<AppServices> old = std::move(services_);
        // The old bridge must let go of its port before the new one starts.
        old->dispose();
        services_ = std::move(next);
        services_->startBrowserBridge();
        services_->startCloudSync();
        switching_ = false;
        showApp();
        Q_EMIT switchingChanged(false);
        old.reset();
      },
      [this](const QString& reason) {
        qCWarning(lcRoot).noquote() << "Workspace switch failed:" << reason;
        // The old services were never stopped: the workspace in force simply comes back.
        switching_ = false;
        showApp();
        if (app_) app_->shell()->setNotice(switchFailedSentence(reason));
        Q_EMIT switchingChanged(false);
      });
}

}  // namespace tolvara

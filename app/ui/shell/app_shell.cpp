#include "ui/shell/app_shell.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>

#include "theme/theme.h"
#include "ui/shell/nav_history.h"
#include "ui/shell/router.h"
#include "ui/shell/shell_banners.h"
#include "ui/shell/shell_chrome.h"
#include "ui/shell/shell_model.h"

namespace tolvara {

AppShell::AppShell(Router* router, NavHistory* history, ShellModel* model, QWidget* parent)
    : QWidget(parent),
      router_(router),
      history_(history),
      model_(model),
      kind_(chromeKindFor(width())),
      row_(new QHBoxLayout),
      outer_(new QVBoxLayout(this)),
      pageColumn_(new QWidget(this)),
      demoBanner_(new ShellBanner(QStringLiteral("shell-demo-banner"), TlIcon::demo,
                                  QStringLiteral("info"), pageColumn_)),
      keyringBanner_(new ShellBanner(QStringLiteral("shell-keyring-banner"), TlIcon::key,
                                     QStringLiteral("warning"), pageColumn_)),
      noticeBanner_(new ShellBanner(QStringLiteral("shell-notice-banner"), TlIcon::warning,
                                    QStringLiteral("warning"), pageColumn_)) {
  setObjectName(QStringLiteral("app-shell"));
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(0);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  outer_->addLayout(row_, 1);

  pageColumn_->setObjectName(QStringLiteral("shell-page-column"));
  auto* column = new QVBoxLayout(pageColumn_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  demoBanner_->setText(
      QStringLiteral("Demo workspace: sample accounts, nothing is posted for real."));
  connect(
      demoBanner_->addTextButton(QStringLiteral("shell-demo-leave"), QStringLiteral("Leave demo")),
      &QPushButton::clicked, this, &AppShell::leaveDemoRequested);
  connect(keyringBanner_->addTextButton(QStringLiteral("shell-keyring-check"),
                                        QStringLiteral("Check again")),
          &QPushButton::clicked, this, [this] {
            if (model_) model_->checkKeychainAgain();
          });
  connect(noticeBanner_->addTextButton(QStringLiteral("shell-notice-dismiss"),
                                       QStringLiteral("Dismiss")),
          &QPushButton::clicked, this, [this] { setNotice(QString()); });
  noticeBanner_->hide();
  for (ShellBanner* banner : {demoBanner_, keyringBanner_, noticeBanner_})
    column->addWidget(banner);
  if (router_) column->addWidget(router_->view(), 1);
  row_->addWidget(pageColumn_, 1);

  if (router_) connect(router_, &Router::locationChanged, this, &AppShell::syncCurrent);
  if (model_) connect(model_, &ShellModel::changed, this, &AppShell::refreshState);
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, [this] {
    if (currentTheme().dense != denseBuilt_) rebuildChrome();
    update();
  });
  rebuildChrome();
  refreshState();
}

AppShell::ChromeKind AppShell::chromeKindFor(int width) {
  if (isCompactWidth(width)) return ChromeKind::bottomBar;
  return isExpandedWidth(width) ? ChromeKind::sidebar : ChromeKind::rail;
}

void AppShell::rebuildChrome() {
  if (chrome_) {
    chrome_->hide();
    chrome_->deleteLater();
    chrome_ = nullptr;
  }
  const bool dense = currentTheme().dense;
  denseBuilt_ = dense;
  switch (kind_) {
    case ChromeKind::bottomBar:
      chrome_ = new ShellBottomBar(dense, this);
      outer_->addWidget(chrome_);
      break;
    case ChromeKind::rail:
      chrome_ = new ShellRail(history_, dense, this);
      row_->insertWidget(0, chrome_);
      break;
    case ChromeKind::sidebar:
      chrome_ = new ShellSidebar(history_, dense, this);
      row_->insertWidget(0, chrome_);
      break;
  }
  connect(chrome_, &ShellChrome::sectionChosen, this, &AppShell::goToSection);
  connect(chrome_, &ShellChrome::newPostChosen, this, &AppShell::newPost);
  connect(chrome_, &ShellChrome::accountsChosen, this,
          [this] { goToSection(AppSection::accounts); });
  if (model_) chrome_->setState(model_->state());
  syncCurrent();
  chrome_->show();
}

void AppShell::refreshState() {
  if (!model_) return;
  const ShellState& s = model_->state();
  demoBanner_->setVisible(s.demo);
  keyringBanner_->setVisible(s.keychainUnavailableReason.has_value());
  if (s.keychainUnavailableReason) keyringBanner_->setText(*s.keychainUnavailableReason);
  if (chrome_) chrome_->setState(s);
}

void AppShell::syncCurrent() {
  if (chrome_ && router_) chrome_->setCurrent(router_->currentSection());
}

void AppShell::goToSection(AppSection section) {
  if (!router_) return;
  const int index = branchIndex(section);
  router_->goBranch(index, index == router_->currentIndex());
}

void AppShell::newPost() {
  // Until the composer exists, a new post is the composer's first page.
  if (router_) router_->go(sectionInfo(AppSection::compose).location);
}

void AppShell::setNotice(const QString& sentence) {
  noticeBanner_->setText(sentence);
  noticeBanner_->setVisible(!sentence.isEmpty());
}

void AppShell::addBanner(QWidget* banner) {
  auto* column = static_cast<QVBoxLayout*>(pageColumn_->layout());
  const int page = router_ ? column->indexOf(router_->view()) : -1;
  banner->setParent(pageColumn_);
  column->insertWidget(page < 0 ? column->count() : page, banner);
}

void AppShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const ChromeKind kind = chromeKindFor(event->size().width());
  if (kind != kind_) {
    kind_ = kind;
    rebuildChrome();
  }
}

void AppShell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), currentTheme().tl.background);
  if (!painted_) {
    painted_ = true;
    QTimer::singleShot(0, this, &AppShell::firstPainted);
  }
}

}  // namespace tolvara

#include "ui/shell/app_shell.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>

#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/shell/nav_history.h"
#include "ui/shell/router.h"
#include "ui/shell/shell_banners.h"
#include "ui/shell/shell_chrome.h"
#include "ui/shell/shell_model.h"
#include "widgets/app_backdrop.h"
#include "widgets/focus_chain.h"

namespace tolvara {

AppShell::AppShell(Router* router, NavHistory* history, ShellModel* model, QWidget* parent)
    : QWidget(parent),
      router_(router),
      history_(history),
      model_(model),
      // Built for the window it will fill, so the first layout does not make the chrome anew.
      kind_(chromeKindFor(parent ? parent->window()->width() : width())),
      row_(new QHBoxLayout),
      outer_(nullptr),
      pageColumn_(new QWidget(this)),
      demoBanner_(new ShellBanner(QStringLiteral("shell-demo-banner"), TlIcon::demo,
                                  QStringLiteral("info"), pageColumn_)),
      keyringBanner_(new ShellBanner(QStringLiteral("shell-keyring-banner"), TlIcon::key,
                                     QStringLiteral("warning"), pageColumn_)),
      noticeBanner_(new ShellBanner(QStringLiteral("shell-notice-banner"), TlIcon::warning,
                                    QStringLiteral("warning"), pageColumn_)),
      backdrop_(new AppBackdrop(this)) {
  setObjectName(QStringLiteral("app-shell"));
  // Ctrl+N starts a new post from anywhere in the window, as "New post" does.
  auto* newPostKeys = new QShortcut(QKeySequence::New, this);
  newPostKeys->setContext(Qt::WindowShortcut);
  connect(newPostKeys, &QShortcut::activated, this, &AppShell::newPost);
  // The backdrop fills the shell; the chrome and the page column lie on it.
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(backdrop_);
  auto* content = new QWidget(backdrop_);
  content->setObjectName(QStringLiteral("shell-content"));
  outer_ = new QVBoxLayout(content);
  backdrop_->setChild(content);
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(0);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  outer_->addLayout(row_, 1);

  pageColumn_->setObjectName(QStringLiteral("shell-page-column"));
  auto* column = new QVBoxLayout(pageColumn_);
  column_ = column;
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

  if (router_) {
    connect(router_, &Router::locationChanged, this, &AppShell::syncCurrent);
    // A page is made when it is first visited, last of the window's controls.
    connect(router_, &Router::locationChanged, this, &AppShell::orderFocus);
  }
  if (model_) connect(model_, &ShellModel::changed, this, &AppShell::refreshState);
  followThemeChanges(this, [this] {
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

void AppShell::setLook(const ShellLook& look) {
  const bool chromeChanged = look.seeThrough != look_.seeThrough;
  look_ = look;
  backdrop_->setPicture(look.backgroundImagePath, look.backgroundBlur, look.backgroundDim);
  if (chromeChanged) rebuildChrome();
}

void AppShell::rebuildChrome() {
  if (chromeHost_) {
    chromeHost_->hide();
    chromeHost_->deleteLater();
    chromeHost_ = nullptr;
    chrome_ = nullptr;
  }
  const bool dense = currentTheme().dense;
  denseBuilt_ = dense;
  switch (kind_) {
    case ChromeKind::bottomBar:
      chrome_ = new ShellBottomBar(dense, this);
      break;
    case ChromeKind::rail:
      chrome_ = new ShellRail(history_, dense, this);
      break;
    case ChromeKind::sidebar:
      chrome_ = new ShellSidebar(history_, dense, this);
      break;
  }
  chromeHost_ = chrome_;
  if (look_.seeThrough) {
    const bool bottom = kind_ == ChromeKind::bottomBar;
    const double extent = bottom                         ? currentTheme().navigationBarHeight()
                          : kind_ == ChromeKind::sidebar ? ShellSidebar::kWidth
                                                         : ShellRail::kWidth;
    chromeHost_ =
        new SeeThroughChrome(bottom ? ChromePlacement::bottom : ChromePlacement::side, extent,
                             look_.seeThrough->opacity, look_.seeThrough->blur, chrome_, this);
  }
  if (kind_ == ChromeKind::bottomBar)
    outer_->addWidget(chromeHost_);
  else
    row_->insertWidget(0, chromeHost_);
  connect(chrome_, &ShellChrome::sectionChosen, this, &AppShell::goToSection);
  connect(chrome_, &ShellChrome::newPostChosen, this, &AppShell::newPost);
  connect(chrome_, &ShellChrome::accountsChosen, this,
          [this] { goToSection(AppSection::accounts); });
  if (model_) chrome_->setState(model_->state());
  syncCurrent();
  chromeHost_->show();
  orderFocus();
}

void AppShell::orderFocus() {
  if (!chrome_) return;
  // Tab follows the window as it is read: the sidebar or rail at its left before the page, the
  // page before the bar along its bottom. The chrome is made anew on a resize, so it comes last.
  if (kind_ == ChromeKind::bottomBar) {
    if (const auto page = focusStops(pageColumn_); !page.empty())
      placeFocusChainAfter(page.back(), chrome_);
  } else if (const auto chrome = focusStops(chrome_); !chrome.empty()) {
    placeFocusChainAfter(chrome.back(), pageColumn_);
  }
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
  if (newPostAction_) newPostAction_();
  if (!router_) return;
  router_->go(sectionInfo(AppSection::compose).location);
  // A new post is written at once: the keys go to its text, not to where the focus was.
  if (QWidget* page = router_->currentPage())
    if (auto* text = page->findChild<QWidget*>(QStringLiteral("editor-text")))
      text->setFocus(Qt::ShortcutFocusReason);
}

void AppShell::setNotice(const QString& sentence) {
  noticeBanner_->setText(sentence);
  noticeBanner_->setVisible(!sentence.isEmpty());
}

void AppShell::addBanner(QWidget* banner) {
  banner->setParent(pageColumn_);
  column_->insertWidget(column_->indexOf(noticeBanner_), banner);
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

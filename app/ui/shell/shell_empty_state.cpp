#include "ui/shell/shell_empty_state.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include "theme/theme.h"

namespace tolvara {

ShellEmptyState::ShellEmptyState(const RouteMatch& match, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("page-") + routeKey(match.route));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(40, 40, 40, 40);
  column->addStretch(2);
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("shell-empty-state"));
  auto* inner = new QVBoxLayout(box);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(8);
  auto* title = new QLabel(titleFor(match), box);
  title->setObjectName(QStringLiteral("shell-empty-state-title"));
  title->setProperty("tlRole", QStringLiteral("empty-title"));
  title->setAlignment(Qt::AlignHCenter);
  title->setFont(currentTheme().text.headlineSmall.font());
  auto* body = new QLabel(bodyText(), box);
  body->setObjectName(QStringLiteral("shell-empty-state-body"));
  body->setProperty("tlRole", QStringLiteral("empty-body"));
  body->setAlignment(Qt::AlignHCenter);
  body->setWordWrap(true);
  body->setFont(currentTheme().text.bodyMedium.font());
  inner->addWidget(title);
  inner->addWidget(body);
  box->setMaximumWidth(480);
  auto* centred = new QHBoxLayout;
  centred->addStretch(1);
  centred->addWidget(box, 4);
  centred->addStretch(1);
  column->addLayout(centred);
  column->addStretch(3);
}

QString ShellEmptyState::titleFor(const RouteMatch& match) {
  switch (match.route) {
    case RouteName::postDetail:
      return QStringLiteral("Post");
    case RouteName::addAccount:
      return QStringLiteral("Add account");
    case RouteName::signIns:
      return QStringLiteral("Sign-ins");
    default:
      return sectionInfo(match.section).label;
  }
}

QString ShellEmptyState::bodyText() {
  return QStringLiteral("This page is not part of this version of TOLVARA yet.");
}

void ShellEmptyState::paintEvent(QPaintEvent*) {}

}  // namespace tolvara

#include "theme/themed_style.h"

#include <QObject>
#include <QWidget>

#include "theme/theme.h"

namespace tolvara {

namespace {

// Child object holding the theme connection, so a second call on one widget replaces the first.
constexpr const char* kSheetKeeper = "tl-themed-sheet";

}  // namespace

void setThemedStyleSheet(QWidget* widget, ThemedSheet make) {
  if (!widget || !make) return;
  delete widget->findChild<QObject*>(QString::fromLatin1(kSheetKeeper), Qt::FindDirectChildrenOnly);
  auto* keeper = new QObject(widget);
  keeper->setObjectName(QString::fromLatin1(kSheetKeeper));
  widget->setStyleSheet(make(currentTheme().tl));
  QObject::connect(&ThemeHost::instance(), &ThemeHost::changed, keeper,
                   [widget, make = std::move(make)] {
                     const QString sheet = make(currentTheme().tl);
                     if (sheet != widget->styleSheet()) widget->setStyleSheet(sheet);
                   });
}

void onThemeChange(QWidget* owner, std::function<void()> apply) {
  if (!owner || !apply) return;
  apply();
  QObject::connect(&ThemeHost::instance(), &ThemeHost::changed, owner, std::move(apply));
}

}  // namespace tolvara

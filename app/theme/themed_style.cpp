#include "theme/themed_style.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include "theme/theme.h"
#include "theme/theme_switch.h"
#include "theme/when_shown.h"

namespace tolvara {

namespace {

// Child object holding the theme connection, so a second call on one widget replaces the first.
constexpr const char* kSheetKeeper = "tl-themed-sheet";

// A sheet of bare declarations applies to the widget and all below it, as Qt reads it.
QString withSelector(const QString& sheet) {
  if (sheet.trimmed().isEmpty() || sheet.contains(QLatin1Char('{'))) return sheet;
  return QStringLiteral("* { ") + sheet + QStringLiteral(" }");
}

// The widget's sheet for light and for dark at once (dark's rules scoped to widgets marked dark),
// so switching between the two leaves it as it is and needs no new sheet.
QString bothSchemes(const ThemedSheet& make) {
  const QString light = withSelector(make(schemeColours(false)));
  const QString dark = withSelector(make(schemeColours(true)));
  if (dark.trimmed().isEmpty()) return light;
  return light + QLatin1Char('\n') + scopedToScheme(dark, QStringLiteral("dark"));
}

// Writes the widget's sheet for the theme in force. A new sheet (another accent, density or
// corner style) is set at once while the widget is shown, else when it is next shown: setting a
// sheet polishes the widget and all below it again, hidden or not.
class SheetKeeper : public QObject {
 public:
  SheetKeeper(QWidget* widget, ThemedSheet make)
      : QObject(widget), widget_(widget), make_(std::move(make)) {
    setObjectName(QString::fromLatin1(kSheetKeeper));
    widget_->setStyleSheet(bothSchemes(make_));
    connect(&ThemeHost::instance(), &ThemeHost::changed, this, [this] {
      if (widget_->isVisible()) {
        apply();
      } else if (!waiting_) {
        waiting_ = true;
        widget_->installEventFilter(this);
      }
    });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      waiting_ = false;
      widget_->removeEventFilter(this);
      apply();
    }
    return false;
  }

 private:
  void apply() {
    const QString sheet = bothSchemes(make_);
    if (sheet != widget_->styleSheet()) widget_->setStyleSheet(sheet);
  }

  QWidget* widget_;
  ThemedSheet make_;
  bool waiting_ = false;
};

}  // namespace

void setThemedStyleSheet(QWidget* widget, ThemedSheet make) {
  if (!widget || !make) return;
  delete widget->findChild<QObject*>(QString::fromLatin1(kSheetKeeper), Qt::FindDirectChildrenOnly);
  new SheetKeeper(widget, std::move(make));
}

void onThemeChange(QWidget* owner, std::function<void()> apply) {
  if (!owner || !apply) return;
  apply();
  followThemeChanges(owner, std::move(apply));
}

void followThemeChanges(QWidget* owner, std::function<void()> apply) {
  if (!owner || !apply) return;
  // A page out of view (with its cards and previews) restyles as it is shown again: a switch does
  // not pay for what nobody sees.
  auto* restyle = new WhenShown(owner, std::move(apply));
  QObject::connect(&ThemeHost::instance(), &ThemeHost::changed, restyle, &WhenShown::request);
}

}  // namespace tolvara

#include "theme/theme_switch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <utility>
#include <vector>

#include "theme/theme.h"

namespace tolvara {

namespace {

constexpr const char* kScheme = "tlScheme";

bool gDark = false;

struct Schemes {
  TlColors light = TlColors::light();
  TlColors dark = TlColors::dark();
};

Schemes& schemes() {
  static Schemes both;
  return both;
}

const QVariant& schemeValue(bool dark) {
  static const QVariant light(QStringLiteral("light"));
  static const QVariant darkValue(QStringLiteral("dark"));
  return dark ? darkValue : light;
}

// Marks the widget with the scheme in force; true when its mark changed.
bool mark(QWidget* widget) {
  const QVariant& wanted = schemeValue(gDark);
  if (widget->property(kScheme) == wanted) return false;
  widget->setProperty(kScheme, wanted);
  return true;
}

// The style sheet reads properties only while it polishes. The rules of light and of dark set the
// same properties, so polishing again (without unpolishing) replaces every colour the old scheme
// set, and keeps a palette colour the widget's owner set after the last polish.
void repolish(QWidget* widget) {
  widget->style()->polish(widget);
  widget->update();
}

// Marks each widget before its first polish, and brings a widget that was hidden during a switch
// up to date as it is shown (before it paints).
class SchemeMarks : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Polish && type != QEvent::Show) || !object->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(object);
    if (mark(widget) && type == QEvent::Show) repolish(widget);
    return false;
  }
};

void installSchemeMarks() {
  static QPointer<SchemeMarks> marks;
  if (marks || !qApp) return;
  marks = new SchemeMarks(qApp);
  qApp->installEventFilter(marks);
}

// Calls `visit(i)` for each character of `text` from `from` on that stands outside attribute
// brackets and quoted values (where a comma, a space or a colon is syntax, not part of a value),
// until `visit` returns false.
template <typename Visit>
void forEachOutside(const QString& text, int from, Visit visit) {
  int depth = 0;
  QChar quote;
  for (int i = from; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'[') {
      ++depth;
    } else if (c == u']') {
      --depth;
    } else if (depth == 0 && !visit(i)) {
      return;
    }
  }
}

// Splits at `separator` where it stands outside brackets and quotes.
QStringList splitOutside(const QString& text, QChar separator) {
  QStringList parts;
  int from = 0;
  forEachOutside(text, 0, [&](int i) {
    if (text.at(i) == separator) {
      parts << text.mid(from, i - from);
      from = i + 1;
    }
    return true;
  });
  parts << text.mid(from);
  return parts;
}

// `selector` with `attribute` on its subject (the last compound), before its pseudo-states and
// sub-controls: "QMenu::item:selected" becomes "QMenu[a]::item:selected".
QString scopeSelector(const QString& selector, const QString& attribute) {
  int subject = 0;
  forEachOutside(selector, 0, [&](int i) {
    const QChar c = selector.at(i);
    if (c.isSpace() || c == u'>' || c == u'+' || c == u'~') subject = i + 1;
    return true;
  });
  int at = static_cast<int>(selector.size());
  forEachOutside(selector, subject, [&](int i) {
    if (selector.at(i) != u':') return true;
    at = i;
    return false;
  });
  return selector.left(at) + attribute + selector.mid(at);
}

// Restyles widgets shown but out of view in slices short enough that the window answers and
// paints between them.
class OutOfView : public QObject {
 public:
  static OutOfView& instance() {
    static auto* one = new OutOfView(qApp);
    return *one;
  }

  void restyle(std::vector<QPointer<QWidget>> widgets) {
    widgets_ = std::move(widgets);
    next_ = 0;
    if (!widgets_.empty()) QTimer::singleShot(0, this, [this] { slice(); });
  }
  bool pending() const { return next_ < widgets_.size(); }

 private:
  using QObject::QObject;

  void slice() {
    QElapsedTimer spent;
    spent.start();
    while (pending() && spent.elapsed() < kSliceMs) {
      QWidget* widget = widgets_[next_++];
      // A widget hidden meanwhile is brought up to date as it is shown again.
      if (widget && widget->isVisible() && mark(widget)) repolish(widget);
    }
    if (pending()) {
      QTimer::singleShot(0, this, [this] { slice(); });
    } else {
      widgets_.clear();
      next_ = 0;
    }
  }

  static constexpr int kSliceMs = 25;
  std::vector<QPointer<QWidget>> widgets_;
  std::size_t next_ = 0;
};

// Whether any of the widget lies inside every widget above it (a scroll area's viewport clips
// what is scrolled away).
bool inView(const QWidget* widget) {
  QRect area = widget->rect();
  for (const QWidget* w = widget; !w->isWindow(); w = w->parentWidget()) {
    area.translate(w->pos());
    area &= w->parentWidget()->rect();
    if (area.isEmpty()) return false;
  }
  return true;
}

void collectShown(QWidget* widget, std::vector<QWidget*>& out) {
  out.emplace_back(widget);
  for (QObject* child : widget->children()) {
    if (!child->isWidgetType()) continue;
    auto* w = static_cast<QWidget*>(child);
    if (w->isVisible() && !w->isWindow()) collectShown(w, out);
  }
}

}  // namespace

QString scopedToScheme(const QString& sheet, const QString& scheme) {
  const QString attribute = QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(kScheme), scheme);
  QString out;
  int at = 0;
  for (;;) {
    const int open = sheet.indexOf(u'{', at);
    const int close = open < 0 ? -1 : sheet.indexOf(u'}', open);
    if (close < 0) break;
    QStringList selectors;
    for (const QString& one : splitOutside(sheet.mid(at, open - at), u','))
      selectors << scopeSelector(one.trimmed(), attribute);
    out += selectors.join(QStringLiteral(", "));
    out += QLatin1Char(' ');
    out += QStringView(sheet).mid(open, close - open + 1);
    out += QLatin1Char('\n');
    at = close + 1;
  }
  return out;
}

namespace {

// Both themes of the options: corners and density are the same in each.
std::pair<Theme, Theme> lightAndDark(const ThemeOptions& options) {
  ThemeOptions light = options;
  light.dark = false;
  ThemeOptions dark = options;
  dark.dark = true;
  return {buildTheme(light), buildTheme(dark)};
}

QString sheetOf(const Theme& light, const Theme& dark) {
  // Every rule of light has its twin for dark, one attribute stronger: a dark widget never keeps
  // a colour of light, and the rules of dark among themselves keep their order and weights.
  return light.styleSheet() + QLatin1Char('\n') +
         scopedToScheme(dark.styleSheet(), schemeValue(true).toString());
}

}  // namespace

QString applicationStyleSheet(const ThemeOptions& options) {
  const auto [light, dark] = lightAndDark(options);
  return sheetOf(light, dark);
}

const TlColors& schemeColours(bool dark) {
  return dark ? schemes().dark : schemes().light;
}

void putThemeInForce(const ThemeOptions& options) {
  installSchemeMarks();
  const auto [light, dark] = lightAndDark(options);
  schemes() = {light.tl, dark.tl};
  const Theme& theme = options.dark ? dark : light;
  const QString sheet = sheetOf(light, dark);
  gDark = options.dark;
  QApplication::setPalette(theme.palette());
  if (qApp->styleSheet() != sheet) {
    // New rules (another accent, density or corner style): Qt polishes every widget again.
    OutOfView::instance().restyle({});
    for (QWidget* widget : QApplication::allWidgets()) mark(widget);
    qApp->setStyleSheet(sheet);
    ThemeHost::instance().setTheme(theme);
    return;
  }
  // Before the widgets' own handlers run, as a new application sheet would: a colour a handler
  // sets on a palette is set last. What is in view changes in this one frame; widgets shown but
  // scrolled out of view follow over the next turns of the event loop.
  std::vector<QWidget*> shown;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) collectShown(window, shown);
  std::vector<QPointer<QWidget>> later;
  for (QWidget* widget : shown) {
    if (!inView(widget))
      later.emplace_back(widget);
    else if (mark(widget))
      repolish(widget);
  }
  ThemeHost::instance().setTheme(theme);
  OutOfView::instance().restyle(std::move(later));
}

bool themeSwitchPending() {
  return OutOfView::instance().pending();
}

}  // namespace tolvara

// The focus shows on every kind of control, in both themes: the buttons, sliders and drop-down
// fields the application style paints, the accent-filled main action and chosen choices, whose
// own fill or outline must not swallow the ring, and text fields, framed whatever their own look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyleOption>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "a11y/a11y_walk.h"
#include "support/screenshots.h"
#include "support/wait_until.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/color_swatch_field.h"

namespace tolvara {
namespace {

using testing_support::kFocusChange;
using testing_support::strongestChange;
using testing_support::waitUntil;

// The application's look (style, palette, style sheet) in one theme while it lives; the look the
// test binary had comes back after.
class AppLook {
 public:
  explicit AppLook(bool dark) : palette_(QApplication::palette()), sheet_(qApp->styleSheet()) {
    installTokenStyle();
    ThemeOptions options;
    options.dark = dark;
    const Theme theme = buildTheme(options);
    ThemeHost::instance().setTheme(theme);
    QApplication::setPalette(theme.palette());
    qApp->setStyleSheet(theme.styleSheet());
  }
  ~AppLook() {
    qApp->setStyleSheet(sheet_);
    QApplication::setPalette(palette_);
    ThemeHost::instance().setTheme(buildTheme(ThemeOptions{}));
  }
  AppLook(const AppLook&) = delete;
  AppLook& operator=(const AppLook&) = delete;

 private:
  QPalette palette_;
  QString sheet_;
};

QImage around(QWidget* window, QWidget* w) {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const QRect area =
      QRect(w->mapTo(window, QPoint(0, 0)), w->size()).adjusted(-4, -4, 4, 4) & window->rect();
  return window->grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
}

struct FocusCase {
  const char* name;
  std::function<QWidget*(QWidget* parent)> make;
};

TEST(FocusRing, EveryKindOfControlShowsItsFocusApartFromItsChosenLook) {
  const FocusCase cases[] = {
      {"filled main action",
       [](QWidget* p) { return makeFilledButton(QStringLiteral("Done"), std::nullopt, p); }},
      {"outlined action",
       [](QWidget* p) {
         return makeOutlinedButton(QStringLiteral("Use for new posts"), std::nullopt, p);
       }},
      {"platform push button",
       [](QWidget* p) { return new QPushButton(QStringLiteral("Save"), p); }},
      {"chosen segment with its own sheet",
       [](QWidget* p) {
         auto* b = new QPushButton(QStringLiteral("Poll"), p);
         b->setCheckable(true);
         b->setChecked(true);
         b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px "
                                         "solid %1; border-radius: 10px; padding: 0 14px; }")
                              .arg(hexColor(currentTheme().tl.selectedFill()),
                                   hexColor(currentTheme().tl.onAccent)));
         return b;
       }},
      {"slider",
       [](QWidget* p) {
         auto* s = new QSlider(Qt::Horizontal, p);
         s->setRange(0, 20);
         s->setValue(8);
         return s;
       }},
      {"drop-down field",
       [](QWidget* p) {
         auto* c = new QComboBox(p);
         c->addItems({QStringLiteral("Public"), QStringLiteral("Unlisted")});
         return c;
       }},
      {"pill button",
       [](QWidget* p) { return new PillButton(QStringLiteral("Schedule"), TlIcon::schedule, p); }},
      {"chosen ringed swatch",
       [](QWidget* p) {
         auto* s = new ColorSwatch(0xFF7D00FFu, p);
         s->setRingWhenChosen(true);
         s->setChosen(true);
         return s;
       }},
  };
  for (const bool dark : {false, true}) {
    const AppLook look(dark);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (dark ? " (dark)" : " (light)"));
      auto window = std::make_unique<QWidget>();
      auto* column = new QVBoxLayout(window.get());
      column->setContentsMargins(16, 16, 16, 16);
      auto* elsewhere = new QLineEdit(window.get());
      column->addWidget(elsewhere);
      QWidget* control = c.make(window.get());
      column->addWidget(control);
      window->setAutoFillBackground(true);
      window->show();
      window->activateWindow();
      ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
      elsewhere->setFocus(Qt::TabFocusReason);
      const QImage before = around(window.get(), control);
      control->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(control->hasFocus());
      const QImage after = around(window.get(), control);
      EXPECT_GE(strongestChange(before, after), kFocusChange);
    }
  }
}

// A text field shows where the keys go by a frame all round it, whatever look of its own it has
// (a sheet of its own, no border at all, several lines): the caret alone is a line a pixel wide.
TEST(FocusRing, ATextFieldIsFramedAllRoundNotOnlyMarkedByItsCaret) {
  const FocusCase cases[] = {
      {"line with a sheet of its own",
       [](QWidget* p) {
         auto* e = new QLineEdit(p);
         e->setPlaceholderText(QStringLiteral("handle.bsky.social"));
         e->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2;"
                                         " border-radius: 10px; padding: 8px 10px; }")
                              .arg(hexColor(currentTheme().tl.surfaceSunken),
                                   hexColor(currentTheme().tl.border)));
         return e;
       }},
      {"borderless line",
       [](QWidget* p) {
         auto* e = new QLineEdit(QStringLiteral("Spring release"), p);
         setStyleProperty(e, "tlRole", QStringLiteral("borderless"));
         return e;
       }},
      {"lines of plain text",
       [](QWidget* p) {
         auto* t = new QPlainTextEdit(QStringLiteral("A lathe on a bench"), p);
         t->setFixedHeight(80);
         return t;
       }},
      {"rich text without a frame",
       [](QWidget* p) {
         auto* t = new QTextEdit(p);
         t->setFrameShape(QFrame::NoFrame);
         t->setFixedHeight(80);
         return t;
       }},
  };
  for (const bool dark : {false, true}) {
    const AppLook look(dark);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (dark ? " (dark)" : " (light)"));
      auto window = std::make_unique<QWidget>();
      auto* column = new QVBoxLayout(window.get());
      column->setContentsMargins(16, 16, 16, 16);
      auto* elsewhere = new QPushButton(QStringLiteral("Elsewhere"), window.get());
      column->addWidget(elsewhere);
      QWidget* field = c.make(window.get());
      column->addWidget(field);
      window->setAutoFillBackground(true);
      window->resize(360, 240);
      window->show();
      window->activateWindow();
      ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
      elsewhere->setFocus(Qt::TabFocusReason);
      const QImage before = around(window.get(), field);
      // Clicked into: no text is selected, only the caret and the frame can show.
      field->setFocus(Qt::MouseFocusReason);
      ASSERT_TRUE(field->hasFocus());
      const QImage after = around(window.get(), field);
      // Each side, along its middle, from 2 px outside the field to 2 px inside: far from the
      // caret, which stands at the start of the first line.
      const QPoint placed = field->mapTo(window.get(), QPoint(0, 0));
      const QPoint origin =
          QRect(placed, field->size()).adjusted(-4, -4, 4, 4).intersected(window->rect()).topLeft();
      const QRect box(placed - origin, field->size());
      const struct {
        const char* side;
        QRect band;
      } sides[] = {
          {"top", QRect(box.center().x() - 10, box.top() - 2, 20, 4)},
          {"bottom", QRect(box.center().x() - 10, box.bottom() - 1, 20, 4)},
          {"left", QRect(box.left() - 2, box.center().y() - 4, 4, 8)},
          {"right", QRect(box.right() - 1, box.center().y() - 4, 4, 8)},
      };
      for (const auto& side : sides) {
        const QRect band = side.band.intersected(before.rect());
        EXPECT_GE(strongestChange(before.copy(band), after.copy(band)), kFocusChange) << side.side;
      }
      testing_support::saveScreenshot(
          window->grab().toImage(), QStringLiteral("focused-field-") + QString::number(&c - cases),
          testing_support::ScreenshotSetting{.dark = dark, .width = 360});
    }
  }
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {

// A drop-down field's arrow is the theme's chevron in the text colour of the theme in force, not
// the platform's faded grey: some pixel of the arrow's part is drawn in that very colour.
TEST(DropDownArrow, IsDrawnInTheThemesTextColour) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    AppLook look(dark);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("Light"), QStringLiteral("Dark")});
    column->addWidget(combo);
    window.resize(240, 80);
    window.show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.subControls = QStyle::SC_All;
    const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxArrow, combo);
    ASSERT_FALSE(arrow.isEmpty());
    const QImage shot = combo->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor text = currentTheme().tl.text;
    int nearest = 1000;
    for (int y = arrow.top(); y <= arrow.bottom(); ++y)
      for (int x = arrow.left(); x <= arrow.right(); ++x) {
        const QColor p = shot.pixelColor(x, y);
        nearest =
            std::min(nearest, std::abs(p.red() - text.red()) + std::abs(p.green() - text.green()) +
                                  std::abs(p.blue() - text.blue()));
      }
    EXPECT_LE(nearest, 24);
    shot.save(testing_support::screenshotFolder() +
              (dark ? QStringLiteral("/drop-down-arrow-dark.png")
                    : QStringLiteral("/drop-down-arrow-light.png")));
  }
}

}  // namespace
}  // namespace tolvara

// The card colour dialog driven as a user would: swatches, the wheel, a typed code with its
// error, "no colour", Cancel and Enter; every answer is opaque. Screenshots to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "theme/color_math.h"
#include "ui/cards/card_colour_dialog.h"
#include "widgets/color_swatch_field.h"
#include "widgets/color_wheel.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

struct ColourDialog {
  explicit ColourDialog(std::optional<QColor> current, QColor initial = QColor(0xFFFFFFFF),
                        std::optional<QString> defaultLabel = QStringLiteral("Automatic")) {
    dialog = std::make_unique<CardColourDialog>(current, defaultLabel, initial,
                                                QStringLiteral("Colour of the words"));
    dialog->show();
    QApplication::processEvents();
  }
  template <typename T = QWidget>
  T* find(const QString& name) {
    return dialog->findChild<T*>(name);
  }
  QLineEdit* hex() { return find<QLineEdit>("card-colour-hex"); }
  void type(const QString& text) {
    hex()->setFocus();
    hex()->selectAll();
    QTest::keyClick(hex(), Qt::Key_Delete);
    QTest::keyClicks(hex(), text);
  }
  void click(const QString& name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  QStringList swatchKeys() {
    QStringList keys;
    for (auto* s : dialog->findChildren<ColorSwatch*>()) keys << s->objectName();
    return keys;
  }
  QStringList chosenSwatches() {
    QStringList keys;
    for (auto* s : dialog->findChildren<ColorSwatch*>())
      if (s->chosen()) keys << s->objectName();
    return keys;
  }
  std::unique_ptr<CardColourDialog> dialog;
};

TEST(CardColourDialog, SwatchesStartWithTheInitialColourOnce) {
  // The starting colour comes first and is never listed twice.
  EXPECT_EQ(CardColourDialog::swatchColours(QColor(0xFFFFFFFF)),
            (std::vector<quint32>{0xFFFFFFFF, 0xFF000000, 0xFFFFFF00, 0xFF7D00FF, 0xFFFF3B30,
                                  0xFFFF9500, 0xFF34C759, 0xFF0A84FF, 0xFFFF2D55}));
  const auto own = CardColourDialog::swatchColours(QColor::fromRgba(0x80123456));
  ASSERT_EQ(own.size(), 10u);
  EXPECT_EQ(own.front(), 0xFF123456u);  // made opaque
  const auto middle = CardColourDialog::swatchColours(QColor(0xFF34C759));
  EXPECT_EQ(middle.size(), 9u);
  EXPECT_EQ(middle.front(), 0xFF34C759u);
  EXPECT_EQ(std::count(middle.begin(), middle.end(), 0xFF34C759u), 1);
}

TEST(CardColourDialog, WithoutACurrentColourItStartsOnTheInitialOneAndOffersNoDefault) {
  ColourDialog d(std::nullopt, QColor::fromRgba(0x40123456));
  EXPECT_EQ(d.find<QPushButton>("card-colour-default"), nullptr);
  EXPECT_EQ(d.dialog->colour(), 0xFF123456u);
  EXPECT_EQ(d.hex()->text(), "#123456");
  EXPECT_EQ(d.swatchKeys().front(), "card-colour-swatch-123456");
  EXPECT_EQ(d.chosenSwatches(), QStringList{"card-colour-swatch-123456"});
  EXPECT_EQ(d.find<QFrame>("card-colour-sample")->accessibleName(), "The colour picked, #123456");

  // With a current colour the default button is offered and the current colour is picked.
  ColourDialog withCurrent(QColor(0xFFFF9500));
  auto* def = withCurrent.find<QPushButton>("card-colour-default");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->text(), "Automatic");
  EXPECT_EQ(withCurrent.dialog->colour(), 0xFFFF9500u);
  EXPECT_EQ(withCurrent.chosenSwatches(), QStringList{"card-colour-swatch-FF9500"});
}

TEST(CardColourDialog, TypedCodes) {
  struct Case {
    const char* typed;
    quint32 colour;  // the colour picked afterwards (from #0A84FF)
    const char* error;
  };
  const Case cases[] = {
      {"#7D00FF", 0xFF7D00FF, ""},
      {"7d00ff", 0xFF7D00FF, ""},
      {"#abc", 0xFFAABBCC, ""},  // three digits, each doubled
      {"#12", 0xFF0A84FF, "Use six hex digits, like #7D00FF."},
      // "123" on the way picked #112233; the longer, unfinished code keeps it.
      {"12345", 0xFF112233, "Use six hex digits, like #7D00FF."},
      {"", 0xFF0A84FF, ""},  // an empty field keeps the colour without complaint
  };
  for (const Case& c : cases) {
    ColourDialog d(QColor(0xFF0A84FF));
    d.type(QString::fromLatin1(c.typed));
    EXPECT_EQ(d.dialog->colour(), c.colour) << c.typed;
    EXPECT_EQ(d.dialog->error(), QString::fromLatin1(c.error)) << c.typed;
    EXPECT_EQ(d.find<QLabel>("card-colour-error")->isVisible(), *c.error != '\0') << c.typed;
    EXPECT_EQ(d.find<QFrame>("card-colour-sample")->accessibleName(),
              "The colour picked, " + hexColor(QColor::fromRgba(c.colour)))
        << c.typed;
  }
}

TEST(CardColourDialog, TheFieldRefusesOtherLettersAndAnEighthCharacter) {
  ColourDialog d(std::nullopt);
  d.type("#12g3x4567890");
  EXPECT_EQ(d.hex()->text(), "#123456");
  EXPECT_EQ(d.dialog->colour(), 0xFF123456u);
}

TEST(CardColourDialog, ASwatchAfterAWrongCodeClearsTheErrorAndRewritesTheField) {
  ColourDialog d(std::nullopt);
  d.type("#7D");
  ASSERT_FALSE(d.dialog->error().isEmpty());
  d.click("card-colour-swatch-34C759");
  EXPECT_TRUE(d.dialog->error().isEmpty());
  EXPECT_FALSE(d.find<QLabel>("card-colour-error")->isVisible());
  EXPECT_EQ(d.hex()->text(), "#34C759");
  EXPECT_EQ(d.hex()->cursorPosition(), 7);
  EXPECT_EQ(d.dialog->colour(), 0xFF34C759u);
  EXPECT_EQ(d.chosenSwatches(), QStringList{"card-colour-swatch-34C759"});
  // The wheel follows the pick.
  EXPECT_EQ(d.find<ColorWheel>("card-colour-wheel")->color().rgb(), QColor(0xFF34C759).rgb());
}

TEST(CardColourDialog, TheWheelPicksAnOpaqueColour) {
  ColourDialog d(std::nullopt);
  auto* disc = d.find<ColorWheel>("card-colour-wheel")->disc();
  ASSERT_NE(disc, nullptr);
  QTest::mouseClick(disc, Qt::LeftButton, {},
                    QPoint(disc->width() / 2 + disc->width() / 4, disc->height() / 2));
  const quint32 picked = d.dialog->colour();
  EXPECT_NE(picked, 0xFFFFFFFFu);
  EXPECT_EQ(picked >> 24, 0xFFu);
  EXPECT_EQ(d.hex()->text(), hexColor(QColor::fromRgba(picked)));
  EXPECT_TRUE(d.chosenSwatches().isEmpty() ||
              d.chosenSwatches().front() == "card-colour-swatch-" + d.hex()->text().mid(1));
}

TEST(CardColourDialog, Answers) {
  QWidget parent;
  parent.resize(1180, 800);
  const auto run = [&](std::optional<QColor> current, const std::function<void(QDialog*)>& act) {
    QTimer::singleShot(0, [act] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      act(dialog);
    });
    return showCardColourDialog(&parent, current, QStringLiteral("The theme's"),
                                QColor::fromRgba(0x807D00FF), QStringLiteral("Colour"));
  };
  const auto hexOf = [](QDialog* dialog) {
    return dialog->findChild<QLineEdit*>("card-colour-hex");
  };

  // "Use this colour" answers the (opaque) colour picked.
  auto answer = run(std::nullopt, [](QDialog* dialog) {
    QTest::mouseClick(dialog->findChild<QPushButton*>("card-colour-use"), Qt::LeftButton);
  });
  ASSERT_TRUE(answer && answer->colour);
  EXPECT_EQ(answer->colour->rgba(), 0xFF7D00FFu);

  // The default button answers "no colour".
  answer = run(QColor(0xFFFF3B30), [](QDialog* dialog) {
    QTest::mouseClick(dialog->findChild<QPushButton*>("card-colour-default"), Qt::LeftButton);
  });
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->colour);

  // Cancel and Escape answer nothing.
  answer = run(QColor(0xFFFF3B30), [](QDialog* dialog) {
    QTest::mouseClick(dialog->findChild<QPushButton*>("card-colour-cancel"), Qt::LeftButton);
  });
  EXPECT_FALSE(answer);
  answer =
      run(QColor(0xFFFF3B30), [](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  EXPECT_FALSE(answer);

  // Enter with a wrong code does nothing; once the code is right it answers that colour.
  answer = run(std::nullopt, [hexOf](QDialog* dialog) {
    auto* hex = hexOf(dialog);
    hex->setFocus();
    hex->selectAll();
    QTest::keyClicks(hex, "#12");
    QTest::keyClick(hex, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClicks(hex, "3");
    QTest::keyClick(hex, Qt::Key_Enter);
  });
  ASSERT_TRUE(answer && answer->colour);
  EXPECT_EQ(answer->colour->rgba(), 0xFF112233u);
}

TEST(CardColourDialog, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    QWidget parent;
    parent.resize(setting.width, 800);
    CardColourDialog dialog(QColor(0xFF7D00FF), QStringLiteral("Automatic"), QColor(0xFFFFFFFF),
                            QStringLiteral("Colour of the words"), &parent);
    auto* hex = dialog.findChild<QLineEdit*>("card-colour-hex");
    hex->setFocus();
    hex->selectAll();
    QTest::keyClicks(hex, "#7D");
    const QImage shot =
        renderZoomed(&dialog, QSize(std::min(setting.width, 560), 600), setting.zoom);
    testing_support::saveScreenshot(shot, "card-colour-dialog", setting);
    testing_support::expectThemeBrightness(shot, setting.dark);
    testing_support::expectShowsText(&dialog, QStringLiteral("Colour of the words"));
    EXPECT_EQ(hex->text(), QStringLiteral("#7D"));
    testing_support::expectShownWithin(&dialog, QStringLiteral("card-colour-hex"));
    testing_support::expectNothingPastTheRightEdge(&dialog);
  });
}

}  // namespace
}  // namespace tolvara

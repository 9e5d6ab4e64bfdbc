// The composer's card style pill opens the designer for the post's text card, and what is chosen
// there is the post's design at once; the pill then names the template.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "compose/compose_fixture.h"
#include "media/card_templates.h"
#include "ui/cards/card_design_view.h"
#include "ui/cards/card_designer_sheet.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

QAbstractButton* designPill(QWidget& window) {
  for (auto* button : window.findChildren<QAbstractButton*>()) {
    if (button->objectName() == QStringLiteral("text-card-master-design") && button->isVisible()) {
      return button;
    }
  }
  return nullptr;
}

QWidget* openDesigner() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == QStringLiteral("card-designer-frame") && top->isVisible()) return top;
  }
  return nullptr;
}

TEST(CardDesignerOpening, StylePillOpensTheDesignerForThePostsTextCard) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  f.composer().setText("Cards show these words");
  f.composer().setTextCardEveryNetwork(true);
  f.composer().setTextCardDesign(Json::object());
  QAbstractButton* pill = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (pill = designPill(f.window)) != nullptr; }));
  EXPECT_EQ(pill->text(), QStringLiteral("Design card…"));

  // While the designer is open (it is modal), pick a template and close it with "Done".
  bool chose = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* dialog = openDesigner();
    if (!dialog || chose) return;
    auto* tile = dialog->findChild<QAbstractButton*>(QStringLiteral("card-template-newspaper"));
    if (!tile) return;
    chose = true;
    QTest::mouseClick(tile, Qt::LeftButton);
    // Drawings in flight end before the sheet goes.
    QTimer::singleShot(0, dialog, [dialog] {
      waitUntil(
          [&] {
            for (auto* view : dialog->findChildren<CardDesignView*>()) {
              if (view->drawing()) return false;
            }
            return true;
          },
          60000);
      if (auto* done = dialog->findChild<QAbstractButton*>(QStringLiteral("card-designer-done"))) {
        QTest::mouseClick(done, Qt::LeftButton);
      }
    });
  });
  driver.start(20);
  QTest::mouseClick(pill, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return chose && !openDesigner(); }, 60000));
  driver.stop();

  const CardDesign newspaper = cardTemplateById(std::string("newspaper"))->design(CardKind::text);
  EXPECT_EQ(f.composer().state().textCardDesign, newspaper.toJson());
  ASSERT_TRUE(waitUntil([&] {
    pill = designPill(f.window);
    return pill && pill->text() == QStringLiteral("Design: Newspaper");
  }));
}

}  // namespace
}  // namespace tolvara

// The card style sheet reached from a preview card's pill: edits reach the post's card at once,
// and the sheet says when that network stops getting a card.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "compose/compose_fixture.h"
#include "media/text_card_view.h"
#include "state/app_settings.h"
#include "support/screenshots.h"
#include "ui/cards/text_card_style_sheet.h"
#include "ui/compose/text_card_preview.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

// A demo post whose first network gets a text card; the account id of that network.
std::optional<std::string> cardTarget(ComposeFixture& f) {
  f.services->settingsNotifier()->update(
      [](const AppSettings& s) { return s.copyWith({.textCards = true}); });
  f.composer().setText("Words on a card, set large enough to read across the room.");
  const std::string* found = nullptr;
  const bool shown = waitUntil([&] {
    for (const auto& p : f.previews().previews())
      if (textCardOfPreview(p)) {
        found = &p.account.id;
        return true;
      }
    return false;
  });
  if (!shown) return std::nullopt;
  return *found;
}

TEST(TextCardStyleSheet, EditsTheCardOfTheNetworkAndFollowsIt) {
  ComposeFixture f;
  const auto account = cardTarget(f);
  ASSERT_TRUE(account) << "no network of the demo gets a text card";
  TextCardStyleSheet sheet(*f.services, *account, false);
  sheet.resize(760, 820);
  sheet.show();
  f.settle();
  auto* handle = sheet.findChild<QLineEdit*>("text-card-style-handle");
  ASSERT_NE(handle, nullptr);
  handle->setFocus();
  QTest::keyClicks(handle, "@tolvara");
  EXPECT_EQ(f.composer().state().textCardStyle.handle, "@tolvara");
  auto* picture = sheet.findChild<TextCardView*>();
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->objectName().startsWith("text-card-picture-"));
  // The picture follows the style once the previews caught up.
  EXPECT_TRUE(waitUntil([&] {
    f.settle();
    return picture->painter() && picture->painter()->input().style.handle == "@tolvara";
  }));

  // Text cards turned off: the sheet says the network gets none.
  f.services->settingsNotifier()->update(
      [](const AppSettings& s) { return s.copyWith({.textCards = false}); });
  EXPECT_TRUE(waitUntil([&] {
    auto* gone = sheet.findChild<QLabel*>("text-card-style-gone");
    return gone && gone->isVisible() && gone->text() == "This network no longer gets a text card.";
  }));
}

TEST(TextCardStyleSheet, TheStylePillUnderACardOpensIt) {
  ComposeFixture f;
  const auto account = cardTarget(f);
  ASSERT_TRUE(account);
  QAbstractButton* pill = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    f.settle();
    for (auto* b : f.window.findChildren<QAbstractButton*>())
      if (b->objectName().endsWith("-text-style") && b->isVisible()) pill = b;
    return pill != nullptr;
  }));
  // The sheet opens after the click; it is driven from inside its own event loop.
  QString subtitle;
  bool acted = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || acted) return;
    acted = true;
    subtitle = dialog->findChild<QLabel*>("text-card-style-subtitle")->text();
    auto* field = dialog->findChild<QLineEdit*>("text-card-style-handle");
    field->setFocus();
    QTest::keyClicks(field, "@me");
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("text-card-style-close"), Qt::LeftButton);
  });
  poll.start();
  QTest::mouseClick(pill, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return acted && !QApplication::activeModalWidget(); }));
  EXPECT_TRUE(subtitle.startsWith("For the ")) << subtitle.toStdString();
  EXPECT_TRUE(subtitle.endsWith(" card"));
  EXPECT_EQ(f.composer().state().textCardStyle.handle, "@me");
}

TEST(TextCardStyleSheet, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    if (setting.zoom != 1.0) return;
    ComposeFixture f;
    const auto account = cardTarget(f);
    ASSERT_TRUE(account);
    TextCardStyleSheet sheet(*f.services, *account, setting.width < 720 + 1);
    sheet.show();
    f.settle();
    const QImage shot = renderZoomed(&sheet, QSize(setting.width == 720 ? 480 : 760, 820), 1.0);
    testing_support::saveScreenshot(shot, "text-card-style-sheet", setting);
  });
}

}  // namespace
}  // namespace tolvara

// The "Background" pill under a text card opens the card background sheet; a photo picked there
// becomes the background of every card, and the pill says so.
#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "media/text_card_background.h"
#include "ui/cards/card_background_sheet.h"
#include "ui/sheets/sheet_dialog.h"
#include "widgets/selection_marks.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

OptionPill* backgroundPill(ComposeFixture& f) {
  for (auto* pill : f.window.findChildren<OptionPill*>()) {
    if (pill->objectName().endsWith(QStringLiteral("-background")) && pill->isVisible())
      return pill;
  }
  return nullptr;
}

TEST(CardBackgroundPill, OpensTheSheetWhosePhotoGoesUnderEveryCard) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  f.composer().setText("Words for the card");
  f.composer().setTextCardEveryNetwork(true);
  OptionPill* pill = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (pill = backgroundPill(f)) != nullptr; }));
  EXPECT_EQ(pill->text(), "Background: colour");
  EXPECT_FALSE(pill->selected());

  QTemporaryDir files;
  const QString photoPath = files.filePath("sea.png");
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(QColor("#1E88E5"));
  ASSERT_TRUE(picture.save(photoPath));

  bool shown = false;
  testing_support::whenModal<SheetDialog>([&](SheetDialog* dialog) {
    shown = true;
    auto* sheet = dialog->findChild<CardBackgroundSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->preview()->painter()->input().text, "Words for the card");
    sheet->setPhotoPicker([photoPath](QWidget*) { return std::optional<QString>(photoPath); });
    // No photos among the attachments: "Photo" goes straight to the file picker.
    QTest::mouseClick(dialog->findChild<QPushButton*>("card-background-kind-photo"),
                      Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return f.composer().state().textCardBackground.has_value(); }));
    QTest::mouseClick(dialog->findChild<QPushButton*>("card-background-done"), Qt::LeftButton);
  });
  QTest::mouseClick(pill, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return shown && !QApplication::activeModalWidget(); }));

  const auto& json = f.composer().state().textCardBackground;
  ASSERT_TRUE(json.has_value());
  const auto background = TextCardBackground::tryParse(*json);
  ASSERT_TRUE(background.has_value());
  EXPECT_EQ(background->photo.fileName, "sea.png");
  EXPECT_TRUE(f.composer().state().media.empty()) << "the photo is not attached to the post";
  ASSERT_TRUE(waitUntil([&] {
    pill = backgroundPill(f);
    return pill && pill->text() == "Background: photo";
  }));
  EXPECT_TRUE(pill->selected());
}

}  // namespace
}  // namespace tolvara

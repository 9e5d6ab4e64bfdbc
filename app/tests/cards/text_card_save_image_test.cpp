// "Save image" under a network's card: the card's JPEG at its own size, named for the network
// and the time, saved once however often the pill is tapped, and a failure said in a toast.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "compose/compose_fixture.h"
#include "media/card_templates.h"
#include "media/text_card.h"
#include "state/app_settings.h"
#include "ui/compose/text_card_preview.h"
#include "widgets/toast.h"

namespace tolvara {
namespace {

namespace fs = std::filesystem;
using testing_support::ComposeFixture;
using testing_support::waitUntil;

struct SavedCards {
  ComposeFixture f{ComposeScreenHooks{}, 1280, 900};
  QTemporaryDir downloads;
  std::vector<fs::path> revealed;
  TargetPreview card;

  SavedCards() {
    f.services->settingsNotifier()->update(
        [](const AppSettings& s) { return s.copyWith({.textCards = true}); });
    f.composer().setTextCardEveryNetwork(true);
    f.composer().setText("Words worth keeping as a picture.");
    waitUntil([&] {
      for (const auto& p : f.previews().previews()) {
        if (!textCardOfPreview(p)) continue;
        card = p;
        return picker() != nullptr;
      }
      return false;
    });
    f.settle();
  }
  // The pills under the card (made again when the card's shape changes).
  CardStylePicker* picker() {
    return f.find<CardStylePicker>(
        QString::fromStdString("text-card-style-" + card.account.platformId));
  }
  void useFolder(const fs::path& folder) {
    FileExportOptions o;
    o.downloads = folder;
    o.reveal = [this](const fs::path& path) {
      revealed.push_back(path);
      return true;
    };
    // 2026-03-04 05:06 UTC.
    o.clock = [] { return Timestamp(std::chrono::milliseconds(1772600760000)); };
    picker()->setExportOptions(o);
  }
  QAbstractButton* pill() {
    return picker()->findChild<QAbstractButton*>(
        QString::fromStdString("text-card-" + card.account.platformId + "-save-image"));
  }
  std::vector<fs::path> saved() const {
    std::vector<fs::path> files;
    const fs::path folder = fs::path(downloads.path().toStdString()) / "TOLVARA" / "Text cards";
    if (fs::exists(folder))
      for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
  }
};

void saveTwiceAndCheck(SavedCards& s) {
  ASSERT_NE(s.picker(), nullptr);
  s.useFolder(fs::path(s.downloads.path().toStdString()));
  ASSERT_NE(s.pill(), nullptr);
  EXPECT_EQ(s.pill()->text(), "Save image");
  QPointer<CardStylePicker> picker = s.picker();
  QTest::mouseClick(s.pill(), Qt::LeftButton);
  ASSERT_TRUE(picker->saving());
  EXPECT_EQ(s.pill()->text(), "Saving…");
  QTest::mouseClick(s.pill(), Qt::LeftButton);  // ignored while saving
  ASSERT_TRUE(waitUntil([&] { return !picker || !picker->saving(); }));
  ASSERT_TRUE(picker) << "the pills were made again while saving";
  EXPECT_EQ(s.pill()->text(), "Save image");

  const auto files = s.saved();
  ASSERT_EQ(files.size(), 1u) << "a second tap while saving saves nothing more";
  const QString name = QString::fromStdString(files.front().filename().string());
  const QString expected =
      QStringLiteral("TOLVARA card - ") + QString::fromStdString(s.card.descriptor.displayName) +
      QStringLiteral(" - ") +
      QDateTime::fromMSecsSinceEpoch(1772600760000).toLocalTime().toString("yyyy-MM-dd HHmm") +
      QStringLiteral(".jpg");
  EXPECT_EQ(name, expected);
  std::ifstream in(files.front(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(0, 3), std::string("\xFF\xD8\xFF")) << "a JPEG";
  const QImage picture = QImage::fromData(QByteArray(bytes.data(), qsizetype(bytes.size())));
  const PixelSize size = textCardSizeOf(*textCardOfPreview(s.card), s.card.account.platformId);
  EXPECT_EQ(picture.size(), QSize(int(size.width), int(size.height)));
  EXPECT_EQ(s.f.toasts->message(),
            QStringLiteral("Card saved to ") + QString::fromStdString(files.front().string()));
  EXPECT_EQ(s.revealed.size(), 1u);
}

TEST(TextCardSaveImage, SavesTheClassicCardOnce) {
  SavedCards s;
  saveTwiceAndCheck(s);
}

TEST(TextCardSaveImage, SavesTheDesignedCardOnce) {
  SavedCards s;
  s.f.composer().setTextCardDesign(cardTemplateById("minimal")->design(CardKind::text).toJson());
  // The card and its pills are made again for the design: save from the new ones.
  ASSERT_TRUE(waitUntil([&] {
    CardStylePicker* picker = s.picker();
    auto* design = picker ? picker->findChild<QAbstractButton*>(QString::fromStdString(
                                "text-card-" + s.card.account.platformId + "-design"))
                          : nullptr;
    return s.f.previews().current() && design && design->text().contains("Design: ");
  }));
  s.f.settle();
  saveTwiceAndCheck(s);
}

TEST(TextCardSaveImage, AFailureIsToldAndThePillComesBack) {
  SavedCards s;
  ASSERT_NE(s.picker(), nullptr);
  // Downloads is a file: no folder can be made in it.
  const fs::path blocker = fs::path(s.downloads.path().toStdString()) / "not-a-folder";
  std::ofstream(blocker) << "x";
  s.useFolder(blocker);
  QTest::mouseClick(s.pill(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !s.picker()->saving(); }));
  EXPECT_TRUE(s.f.toasts->message().startsWith("Could not save the card: "))
      << s.f.toasts->message().toStdString();
  EXPECT_GT(s.f.toasts->message().size(), QStringLiteral("Could not save the card: ").size());
  EXPECT_EQ(s.pill()->text(), "Save image");
  EXPECT_TRUE(s.revealed.empty());
}

}  // namespace
}  // namespace tolvara

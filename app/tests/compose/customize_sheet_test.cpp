// The customize sheet driven as a user would: the preview card's button opens it, typing and
// choosing change the target's overrides only on Save, a version typed back to the main post is
// no version, Cancel keeps nothing, Reset keeps the story placement; screenshots to look at.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "compose/compose_fixture.h"
#include "compose/emoji_pick.h"
#include "compose/media_fixture.h"
#include "model/post_placement.h"
#include "state/composer/character_catalog_state.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/story_placements.h"
#include "support/screenshots.h"
#include "ui/compose/customize_sheet.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::importPicture;
using testing_support::waitUntil;

// The first target whose network takes content warnings and pictures (a Mastodon account in
// the demo workspace).
std::optional<TargetPreview> richTarget(ComposeFixture& f) {
  waitUntil([&] { return !f.previews().previews().empty(); });
  for (const auto& p : f.previews().previews()) {
    if (p.descriptor.text.contentWarnings && p.descriptor.media.maxImages > 0) return p;
  }
  return std::nullopt;
}

struct CustomizeSheetFixture {
  CustomizeSheetFixture() {
    f.composer().setText("The main words.");
    photo = importPicture(*f.services, "photo.png");
    second = importPicture(*f.services, "second.png");
    f.composer().addMedia({photo, second});
    f.settle();
  }
  CustomizeSheet* open() {
    const auto preview = richTarget(f);
    EXPECT_TRUE(preview.has_value());
    if (!preview) return nullptr;
    target = *preview;
    // The preview as it is now, with the composer's latest overrides.
    const auto& overrides = f.composer().state().overrides;
    if (const auto found = overrides.find(target.account.id); found != overrides.end())
      target.target.overrides = found->second;
    sheet = std::make_unique<CustomizeSheet>(*f.services, target);
    sheet->resize(620, 820);
    sheet->show();
    f.settle();
    return sheet.get();
  }
  template <typename T = QWidget>
  T* find(const QString& name) {
    return sheet->findChild<T*>(name);
  }
  std::optional<PostOverrides> overrides() {
    const auto& all = f.composer().state().overrides;
    const auto found = all.find(target.account.id);
    if (found == all.end()) return std::nullopt;
    return found->second;
  }
  void typeText(const QString& text) {
    auto* edit = find<QPlainTextEdit>("customize-text");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }

  ComposeFixture f;
  MediaAttachment photo;
  MediaAttachment second;
  TargetPreview target;
  std::unique_ptr<CustomizeSheet> sheet;
};

TEST(CustomizeSheet, PreviewCardButtonOpensTheSheetForItsTarget) {
  std::vector<std::string> opened;
  ComposeScreenHooks hooks;
  hooks.sheets.customizeTarget = [&](QWidget*, const TargetPreview& p) {
    opened.push_back(p.account.id);
  };
  ComposeFixture f(std::move(hooks));
  f.composer().setText("Words");
  const auto preview = richTarget(f);
  ASSERT_TRUE(preview);
  f.settle();
  const QString key = "customize-" + QString::fromStdString(preview->account.id);
  auto* button = f.find<QAbstractButton>(key);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->toolTip(),
            "Customize for " + QString::fromStdString(preview->descriptor.displayName));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<std::string>{preview->account.id});

  ComposeFixture without;
  without.composer().setText("Words");
  waitUntil([&] { return !without.previews().previews().empty(); });
  without.settle();
  EXPECT_EQ(without.find<QAbstractButton>(key), nullptr) << "no sheet, no button";
}

TEST(CustomizeSheet, SaveStoresOnlyWhatDiffersFromTheMainPost) {
  CustomizeSheetFixture s;
  ASSERT_NE(s.open(), nullptr);
  EXPECT_EQ(s.find<QPlainTextEdit>("customize-text")->toPlainText(), "The main words.");
  QTest::mouseClick(s.find<QPushButton>("customize-save"), Qt::LeftButton);
  EXPECT_FALSE(s.overrides()) << "saving without changes leaves no override";

  s.open();
  s.typeText("Words for this network");
  QTest::keyClicks(s.find<QLineEdit>("customize-content-warning"), "Spoilers");
  auto* tile = s.find<QAbstractButton>("customize-media-" + QString::fromStdString(s.photo.id));
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton);
  auto* visibility = s.find<QComboBox>("customize-visibility");
  visibility->setCurrentIndex(visibility->findText("Unlisted"));
  EXPECT_FALSE(s.overrides()) << "nothing is stored before Save";
  QTest::mouseClick(s.find<QPushButton>("customize-save"), Qt::LeftButton);
  auto saved = s.overrides();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->text, std::optional<std::string>("Words for this network"));
  EXPECT_EQ(saved->contentWarning, std::optional<std::string>("Spoilers"));
  EXPECT_EQ(saved->mediaIds, std::optional<std::vector<std::string>>({s.second.id}));
  EXPECT_EQ(saved->visibility, std::optional<Visibility>(Visibility::unlisted));

  // Typed back to the main text: the target follows the main post again.
  s.open();
  s.typeText("The main words.");
  QTest::mouseClick(s.find<QPushButton>("customize-save"), Qt::LeftButton);
  saved = s.overrides();
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->text);
  EXPECT_EQ(saved->contentWarning, std::optional<std::string>("Spoilers"));
}

TEST(CustomizeSheet, CancelKeepsNothingAndSaveKeepsHiddenFields) {
  CustomizeSheetFixture s;
  PostOverrides own;
  own.text = "Own words";
  own.link = "https://example.com/own";
  own.sensitive = true;
  own.excludedBlockIds = {"b1"};
  s.f.composer().setOverride(richTarget(s.f)->account.id, own);
  s.open();
  s.typeText("Changed");
  QTest::mouseClick(s.find<QPushButton>("customize-cancel"), Qt::LeftButton);
  EXPECT_EQ(s.overrides(), own);

  s.open();
  s.typeText("Changed");
  QTest::mouseClick(s.find<QPushButton>("customize-save"), Qt::LeftButton);
  const auto saved = s.overrides();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->text, std::optional<std::string>("Changed"));
  EXPECT_EQ(saved->link, own.link);
  EXPECT_EQ(saved->sensitive, own.sensitive);
  EXPECT_EQ(saved->excludedBlockIds, own.excludedBlockIds);
}

TEST(CustomizeSheet, ResetKeepsTheStoryPlacement) {
  CustomizeSheetFixture s;
  const std::string id = richTarget(s.f)->account.id;
  PostOverrides own;
  own.text = "Own words";
  own.extra = extraWithPlacement(Json::object(), PostPlacement::story);
  s.f.composer().setOverride(id, own);
  s.open();
  auto* reset = s.find<QPushButton>("customize-reset");
  ASSERT_NE(reset, nullptr);
  QTest::mouseClick(reset, Qt::LeftButton);
  const auto kept = s.overrides();
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->text);
  EXPECT_EQ(placementOfExtra(kept->extra), PostPlacement::story);

  s.open();
  EXPECT_EQ(s.find<QPushButton>("customize-reset"), nullptr) << "nothing left to reset";
}

TEST(CustomizeSheet, ChoiceBackToTheAccountDefaultIsNotStored) {
  CustomizeSheetFixture s;
  waitUntil([&] { return !s.f.previews().previews().empty(); });
  std::optional<TargetPreview> withChoice;
  std::optional<PostOption> choice;
  for (const auto& p : s.f.previews().previews()) {
    for (const auto& o : p.descriptor.userOptionsFor(p.account.tier)) {
      if (o.kind == PostOptionKind::choice && o.surface == PostOptionSurface::main &&
          o.choices.size() > 1 && !withChoice) {
        withChoice = p;
        choice = o;
      }
    }
  }
  ASSERT_TRUE(withChoice) << "the demo has a network with a choice option";
  s.target = *withChoice;
  s.sheet = std::make_unique<CustomizeSheet>(*s.f.services, s.target);
  s.sheet->show();
  const QString key = "choice-" + QString::fromStdString(choice->id);
  auto* combo = s.find<QComboBox>(key);
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->itemText(0).startsWith("This account's default: "));
  combo->setCurrentIndex(2);
  QTest::mouseClick(s.find<QPushButton>("customize-save"), Qt::LeftButton);
  auto saved = s.overrides();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->extra.value(choice->id, Json()), Json(choice->choices[1].value));

  // Back to the first entry: the post follows the account's default again.
  s.target.target.overrides = *saved;
  s.sheet = std::make_unique<CustomizeSheet>(*s.f.services, s.target);
  combo = s.find<QComboBox>(key);
  EXPECT_EQ(combo->currentIndex(), 2);
  combo->setCurrentIndex(0);
  QTest::mouseClick(s.find<QPushButton>("customize-save"), Qt::LeftButton);
  EXPECT_FALSE(s.overrides());
}

// The sheet's emoji button opens the character panel over the sheet; what is picked goes into
// the field the user was in and is kept for this network.
TEST(CustomizeSheet, EmojiButtonPutsThePickIntoTheFieldBeingWritten) {
  CustomizeSheetFixture s;
  // The shipped catalogue is read on a worker, slowly on a busy machine.
  s.f.services->composer()->characters()->load();
  ASSERT_TRUE(waitUntil([&] { return s.f.services->composer()->characters()->loaded(); }, 60000));
  CustomizeSheet* sheet = s.open();
  ASSERT_NE(sheet, nullptr);
  QApplication::setActiveWindow(sheet);
  s.typeText(QStringLiteral("Own words"));
  auto* button = s.find<QAbstractButton>(QStringLiteral("customize-emoji-button"));
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->accessibleName().isEmpty());
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_NE(openEmojiPanel(), nullptr);
  ASSERT_TRUE(testing_support::pickEmoji(QStringLiteral("grinning face"), QStringLiteral("1F600")));
  EXPECT_EQ(s.find<QPlainTextEdit>(QStringLiteral("customize-text"))->toPlainText(),
            QStringLiteral("Own words\U0001F600"));

  // Into the content warning once the user is there.
  auto* warning = s.find<QLineEdit>(QStringLiteral("customize-content-warning"));
  ASSERT_NE(warning, nullptr);
  QTest::mouseClick(warning, Qt::LeftButton);
  QTest::keyClicks(warning, QStringLiteral("Spoilers "));
  ASSERT_TRUE(testing_support::pickEmoji(QStringLiteral("grinning face"), QStringLiteral("1F600")));
  EXPECT_EQ(warning->text(), QStringLiteral("Spoilers \U0001F600"));
  closeEmojiPanel();
  QTest::mouseClick(s.find<QAbstractButton>(QStringLiteral("customize-save")), Qt::LeftButton);
  const auto saved = s.overrides();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->text, std::optional<std::string>("Own words\U0001F600"));
  EXPECT_EQ(saved->contentWarning, std::optional<std::string>("Spoilers \U0001F600"));
}

TEST(CustomizeSheet, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    const int width = setting.width;
    const double zoom = setting.zoom;
    CustomizeSheetFixture s;
    ASSERT_NE(s.open(), nullptr);
    QTest::keyClicks(s.find<QLineEdit>("customize-content-warning"), "Spoilers");
    QTest::qWait(400);  // the thumbnails are read off the UI thread
    const int w = std::min(width, 620);
    const QImage shot = renderZoomed(s.sheet.get(), QSize(w, 820), zoom);
    testing_support::saveScreenshot(shot, "customize", setting);
  });
}

}  // namespace
}  // namespace tolvara

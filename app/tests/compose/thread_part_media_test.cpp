// The thread parts' media and length budget offscreen: the per-part layout (an add button and a
// tray on every part, the card's tray showing part 1), the shared tray (read-only thumbnails on
// the parts), the budget rule as a table, the theme, and screenshots.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "state/app_settings.h"
#include "text/text_splitter.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/media_tray.h"
#include "ui/compose/post_text_edit.h"
#include "ui/compose/thread_part_editors.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/buttons.h"
#include "widgets/media_thumb.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::importPicture;
using testing_support::savedPicture;

void setLayout(ComposeFixture& f, ThreadMediaLayout layout) {
  f.services->settingsNotifier()->update([layout](const AppSettings& s) {
    AppSettings next = s;
    next.threadMediaLayout = layout;
    return next;
  });
  f.settleRebuilt();
}

TEST(ThreadPartMedia, EachPartGetsItsOwnButtonAndTrayUnderThePerPartLayout) {
  QTemporaryDir files;
  const QString photo = savedPicture(files, "dawn.png", QColor("#0F9F6E"));
  ComposeScreenHooks hooks;
  hooks.pickMedia = [&](QWidget*) { return std::optional<QStringList>(QStringList{photo}); };
  ComposeFixture f(std::move(hooks));
  setLayout(f, ThreadMediaLayout::perPart);
  f.composer().setText("The first part.");
  f.composer().addPart();
  f.settleRebuilt();
  auto* add = f.find<ToolButton>("part-add-media-1");
  ASSERT_NE(add, nullptr) << "an empty part can get media";
  EXPECT_EQ(add->toolTip(), "Add photos, videos or sound to part 2");
  EXPECT_EQ(add->count(), 0);
  EXPECT_EQ(f.find<MediaTray>("media-tray-1")->isVisibleTo(&f.window), false);
  QTest::mouseClick(add, Qt::LeftButton);
  // The file is copied on a worker and attached when the copy is done.
  ASSERT_TRUE(
      testing_support::waitUntil([&] { return f.composer().state().mediaOfPart(1).size() == 1u; }));
  f.settleRebuilt();
  EXPECT_TRUE(f.composer().state().mediaOfPart(0).empty());
  EXPECT_EQ(f.find<ToolButton>("part-add-media-1")->count(), 1);
  auto* partTray = f.find<MediaTray>("media-tray-1");
  EXPECT_TRUE(partTray->isVisibleTo(&f.window));
  EXPECT_EQ(partTray->tileCount(), 1);
  // The card's tray is part 1's and stays out of sight while part 1 has none.
  auto* cardTray = f.find<MediaTray>("media-tray-0");
  ASSERT_NE(cardTray, nullptr);
  EXPECT_EQ(f.find<MediaTray>("media-tray-post"), nullptr);
  EXPECT_FALSE(cardTray->isVisibleTo(&f.window));
  QTest::mouseClick(f.find<QAbstractButton>("editor-add-media"), Qt::LeftButton);
  ASSERT_TRUE(
      testing_support::waitUntil([&] { return f.composer().state().mediaOfPart(0).size() == 1u; }));
  f.settleRebuilt();
  EXPECT_TRUE(cardTray->isVisibleTo(&f.window));
  EXPECT_EQ(cardTray->tileCount(), 1) << "only the first part's media";
  EXPECT_EQ(partTray->tileCount(), 1);
  EXPECT_EQ(f.find<ToolButton>("editor-add-media")->count(), 1);
}

TEST(ThreadPartMedia, TheSharedTrayLeavesThePartsReadOnlyThumbnails) {
  ComposeFixture f;
  setLayout(f, ThreadMediaLayout::singleTray);
  auto named = importPicture(*f.services, "named.png");
  auto unnamed = importPicture(*f.services, "unnamed.png");
  unnamed.fileName.reset();
  f.composer().setText("The first part.");
  f.composer().addPart();
  f.composer().addMedia({named, unnamed});
  f.settleRebuilt();
  EXPECT_EQ(f.find<QWidget>("part-add-media-1"), nullptr);
  auto* cardTray = f.find<MediaTray>("media-tray-post");
  ASSERT_NE(cardTray, nullptr);
  EXPECT_EQ(cardTray->tileCount(), 2) << "the shared tray shows the whole post";
  auto* thumbs = f.find<QWidget>("part-media-1");
  ASSERT_NE(thumbs, nullptr);
  EXPECT_FALSE(thumbs->isVisibleTo(&f.window)) << "nothing bound to the part yet";
  // Binding media to the part (the tray's part chip) shows them on the part.
  f.composer().setMediaPart(named.id, 1);
  f.composer().setMediaPart(unnamed.id, 1);
  f.settleRebuilt();
  ASSERT_TRUE(thumbs->isVisibleTo(&f.window));
  auto shown = thumbs->findChildren<MediaThumb*>();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0]->size(), QSize(56, 56));
  EXPECT_EQ(shown[0]->toolTip(), "named.png");
  EXPECT_EQ(shown[1]->toolTip(), "Attachment");
  f.composer().setAltText(named.id, "The bench at dawn");
  f.settleRebuilt();
  shown = thumbs->findChildren<MediaThumb*>();
  EXPECT_EQ(shown[0]->toolTip(), "The bench at dawn");
  // Switching the setting gives the parts their own buttons again.
  setLayout(f, ThreadMediaLayout::perPart);
  EXPECT_NE(f.find<QWidget>("part-add-media-1"), nullptr);
  EXPECT_NE(f.find<MediaTray>("media-tray-0"), nullptr);
  EXPECT_EQ(f.find<MediaTray>("media-tray-1")->tileCount(), 2);
}

TEST(ThreadPartMedia, PartCardsFollowTheTheme) {
  AppSettings light;
  light.themeMode = ThemeModeSetting::light;
  TolvaraApp::applyTheme(light);
  ComposeFixture f;
  f.composer().setText("One.");
  f.composer().addPart();
  f.settleRebuilt();
  const auto partLabel = [&] {
    for (auto* label : f.find<QWidget>("thread-part-editors")->findChildren<QLabel*>())
      if (label->text() == "Part 2") return label->styleSheet();
    return QString();
  };
  EXPECT_TRUE(partLabel().contains(hexColor(currentTheme().tl.textMuted)));
  auto* field = f.find<PostTextEdit>("part-text-1");
  AppSettings dark;
  dark.themeMode = ThemeModeSetting::dark;
  TolvaraApp::applyTheme(dark);
  f.settleRebuilt();
  EXPECT_TRUE(partLabel().contains(hexColor(currentTheme().tl.textMuted)))
      << partLabel().toStdString();
  EXPECT_EQ(f.find<PostTextEdit>("part-text-1"), field) << "the field is kept, with its focus";
  TolvaraApp::applyTheme(light);
}

TargetPreview threadingPreview(int maxLength, std::size_t variantParts = 1) {
  TargetPreview preview;
  preview.target.accountId = "acc-" + std::to_string(maxLength);
  preview.descriptor.displayName = "Net " + std::to_string(maxLength);
  preview.descriptor.text.maxLength = maxLength;
  preview.descriptor.text.threads = true;
  if (variantParts > 1) preview.variant.threadParts.assign(variantParts, "part");
  return preview;
}

TEST(ThreadPartBudget, CountsTheTightestThreadingNetwork) {
  AppSettings numbered;
  numbered.threadNumbering = true;
  numbered.overflow = OverflowStrategy::threadOrError;
  AppSettings plain = numbered;
  plain.threadNumbering = false;
  AppSettings truncating = numbered;
  truncating.overflow = OverflowStrategy::truncate;
  auto handoff = threadingPreview(10);
  handoff.account.tier = PlatformTier::handoff;
  auto ownText = threadingPreview(10);
  ownText.target.overrides.text = "Its own words";
  auto noThreads = threadingPreview(10);
  noThreads.descriptor.text.threads = false;
  const int label3 = static_cast<int>(TextSplitter::suffixLength(3));
  const QString hello = "Hello world";  // 11
  const QString longText =
      "Every word of this part goes out on a network that takes twenty characters at most";
  struct Case {
    const char* name;
    QString text;
    std::vector<TargetPreview> previews;
    AppSettings settings;
    PartBudget expected;
  };
  const std::vector<Case> cases = {
      {"no network counts", hello, {}, numbered, {11, std::nullopt, 1}},
      {"hand-off, own text and non-threading networks are left out",
       hello,
       {handoff, ownText, noThreads},
       numbered,
       {11, std::nullopt, 1}},
      {"the fullest network wins",
       hello,
       {threadingPreview(100), threadingPreview(20)},
       numbered,
       {11, 20, 1}},
      {"trailing blanks are not counted",
       hello + "   \n",
       {threadingPreview(20)},
       numbered,
       {11, 20, 1}},
      {"the labels of a three-part thread take room",
       hello,
       {threadingPreview(20, 3)},
       numbered,
       {11 + label3, 20, 1}},
      {"no labels without numbering", hello, {threadingPreview(20, 3)}, plain, {11, 20, 1}},
      {"over only by the labels: still at least two parts",
       "Fifteen chars!!",
       {threadingPreview(20, 3)},
       numbered,
       {15 + label3, 20, 2}},
      {"truncating never threads",
       longText,
       {threadingPreview(20)},
       truncating,
       {static_cast<int>(longText.size()), 20, 1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(partBudget(c.text, c.previews, c.settings), c.expected) << c.name;
  // A long part becomes as many parts as the splitter makes of it, not just two.
  const auto budget = partBudget(longText, {threadingPreview(20)}, plain);
  const auto pieces =
      TextSplitter::split(longText.toStdString(), threadingPreview(20).descriptor.text, false);
  EXPECT_GT(pieces.size(), 2u);
  EXPECT_EQ(budget.parts, static_cast<int>(pieces.size()));
}

TEST(ThreadPartMedia, Screenshots) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    for (const int width : {720, 1180}) {
      for (const auto layout : {ThreadMediaLayout::perPart, ThreadMediaLayout::singleTray}) {
        ComposeFixture f({}, width, 1000);
        setLayout(f, layout);
        f.screen->editor()->textEdit()->insertPlainText("A thread about the new workbench.");
        const auto bench = importPicture(*f.services, "bench.png");
        const auto table = importPicture(*f.services, "table.png", {600, 800}, QColor("#1677FF"),
                                         QColor("#2FD39A"));
        f.composer().addPart();
        f.settleRebuilt();
        f.find<PostTextEdit>("part-text-1")
            ->insertPlainText("The table came out better than planned.");
        f.composer().addMedia({bench});
        f.composer().addMedia({table}, 1);
        f.settleRebuilt();
        QTest::qWait(300);
        const QString name =
            QString("%1/thread-media-%2-%3-%4.png")
                .arg(folder, layout == ThreadMediaLayout::perPart ? "per-part" : "shared",
                     dark ? "dark" : "light")
                .arg(width);
        EXPECT_TRUE(f.window.grab().toImage().save(name)) << name.toStdString();
      }
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara

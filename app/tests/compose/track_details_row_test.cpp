// The sound file summary in the editor card, clicked through: its line, the sheet it opens and the
// text it writes; and emoji picks landing in track detail fields and in a network's version.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "state/app_settings.h"
#include "state/composer/character_catalog_state.h"
#include "support/screenshots.h"
#include "theme/theme.h"
#include "ui/characters/character_cells.h"
#include "ui/characters/emoji_insert.h"
#include "ui/characters/emoji_sheet.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/track_details_sheet.h"
#include "ui/sheets/sheet_dialog.h"
#include "ui/shell/router.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::soundAttachment;
using testing_support::waitUntil;
using testing_support::whenModal;

MediaAttachment taggedSound(const std::string& id, const std::string& title,
                            const std::string& artist) {
  MediaAttachment sound = soundAttachment(id, false);
  AudioTags tags;
  tags.title = title;
  tags.artist = artist;
  tags.album = "Coastlines";
  sound.audioTags = tags;
  return sound;
}

struct RowFixture {
  RowFixture() : f(hooks()) {}
  ComposeScreenHooks hooks() {
    ComposeScreenHooks h;
    h.sheets.editTrackDetails = [this](QWidget*, const std::string& id) { opened.push_back(id); };
    return h;
  }
  template <typename T = QWidget>
  T* find(const QString& name) {
    return f.find<T>(name);
  }
  bool visible(const QString& name) {
    auto* widget = find(name);
    return widget && widget->isVisible();
  }
  QString line() { return find<QLabel>("track-details-line")->text(); }
  void click(const QString& name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    ASSERT_TRUE(button->isVisible()) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    f.settle();
  }

  std::vector<std::string> opened;
  ComposeFixture f;
};

TEST(TrackDetailsRow, SummarisesTheFirstSoundAndOpensItsSheet) {
  RowFixture r;
  EXPECT_FALSE(r.visible("track-details-row")) << "no sound file: no row";
  r.f.composer().addMedia(
      {taggedSound("song", "Night Drive", "Mira Vale"), taggedSound("second", "Other", "Someone")});
  r.f.settle();
  ASSERT_TRUE(r.visible("track-details-row"));
  EXPECT_EQ(r.line(), "Mira Vale \u2013 Night Drive");
  EXPECT_EQ(r.find<QPushButton>("track-details-button")->text(), "Track details");
  EXPECT_FALSE(r.visible("track-details-edited"));

  r.click("track-details-button");
  EXPECT_EQ(r.opened, std::vector<std::string>{"song"});

  // Stored edits show in the line and as "· edited".
  AudioTags edits;
  edits.title = "Night Drive (Live)";
  r.f.composer().setAudioDetails("song", edits);
  r.f.settle();
  EXPECT_EQ(r.line(), "Mira Vale \u2013 Night Drive (Live)");
  EXPECT_TRUE(r.visible("track-details-edited"));
  EXPECT_EQ(r.find<QLabel>("track-details-edited")->text(), "\u00b7 edited");

  // Removing the first sound file makes the second one the summarised one.
  r.f.composer().removeMedia("song");
  r.f.settle();
  EXPECT_EQ(r.line(), "Someone \u2013 Other");
  EXPECT_FALSE(r.visible("track-details-edited"));
  r.f.composer().removeMedia("second");
  r.f.settle();
  EXPECT_FALSE(r.visible("track-details-row"));
}

TEST(TrackDetailsRow, UsesTheDetailsAsTheTextOnlyWhileThereIsNone) {
  RowFixture r;
  r.f.composer().addMedia({taggedSound("song", "Night Drive", "Mira Vale")});
  r.f.settle();
  r.click("track-use-as-text");
  EXPECT_EQ(r.f.composer().state().text, "Mira Vale \u2013 Night Drive (Coastlines)");
  EXPECT_FALSE(r.visible("track-use-as-text")) << "the post has a text now";

  // Emptying the text offers it again; the setting's template is the one used.
  r.f.composer().setText("  ");
  r.f.services->settingsNotifier()->update([](const AppSettings& old) {
    AppSettings next = old;
    next.audioTextTemplate = "Now playing: {title}";
    return next;
  });
  r.f.settle();
  r.click("track-use-as-text");
  EXPECT_EQ(r.f.composer().state().text, "Now playing: Night Drive");
}

TEST(TrackDetailsRow, AnUntaggedFileOffersToAddDetailsButNoText) {
  RowFixture r;
  r.f.composer().addMedia({soundAttachment("song", false)});
  r.f.settle();
  ASSERT_TRUE(r.visible("track-details-row"));
  EXPECT_EQ(r.line(), "No track details");
  EXPECT_EQ(r.find<QPushButton>("track-details-button")->text(), "Add track details");
  EXPECT_FALSE(r.visible("track-use-as-text")) << "the template gives no text";
}

TEST(TrackDetailsRow, TheApplicationOpensTheSheetFromTheRow) {
  ComposeFixture f;
  auto* app = new TolvaraApp(*f.services);
  app->resize(1180, 900);
  app->show();
  ASSERT_TRUE(app->router()->go("/compose"));
  f.composer().addMedia({taggedSound("song", "Night Drive", "Mira Vale")});
  f.settle();
  QAbstractButton* button = nullptr;
  for (auto* b : app->findChildren<QAbstractButton*>("track-details-button"))
    if (b->isVisible()) button = b;
  ASSERT_NE(button, nullptr);
  whenModal<SheetDialog>([&](SheetDialog* dialog) {
    auto* artist = dialog->findChild<QLineEdit*>("track-artist");
    if (!artist) return;
    artist->setText("Mira Vale & Band");
    QTest::mouseClick(dialog->findChild<QPushButton*>("track-save"), Qt::LeftButton);
  });
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return f.composer().state().audioDetails.count("song") > 0; }));
  EXPECT_EQ(f.composer().state().audioDetails.at("song").artist, "Mira Vale & Band");
  f.settle();
  QLabel* line = nullptr;
  for (auto* l : app->findChildren<QLabel*>("track-details-line"))
    if (l->isVisible()) line = l;
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), "Mira Vale & Band \u2013 Night Drive");
  delete app;
}

// ---- Emoji insertion -------------------------------------------------------------------------

struct EmojiFixture {
  EmojiFixture() : f(hooks()) {
    f.services->composer()->characters()->load();
    waitUntil([&] { return f.services->composer()->characters()->loaded(); });
    QApplication::setActiveWindow(&f.window);
    waitUntil([&] { return QApplication::activeWindow() == &f.window; });
  }
  ~EmojiFixture() {
    closeEmojiPanel();
    QApplication::processEvents();
  }
  ComposeScreenHooks hooks() {
    (void)EmojiTargets::instance();
    ComposeScreenHooks h;
    h.sheets.openEmojiPanel = [this](QWidget* anchor, QWidget* field) {
      toggleEmojiPanel(*f.services, anchor, field);
    };
    return h;
  }
  // Clicks the grinning face in the open panel.
  void pickGrinningFace() {
    ASSERT_NE(openEmojiPanel(), nullptr);
    for (auto* tab : openEmojiPanel()->findChildren<QAbstractButton*>("character-tab-emoji"))
      if (tab->isVisibleTo(openEmojiPanel())) QTest::mouseClick(tab, Qt::LeftButton);
    f.settle();
    auto* search = openEmojiPanel()->findChild<QLineEdit*>("emoji-search");
    ASSERT_NE(search, nullptr);
    search->setFocus();
    QTest::keyClicks(search, "grinning face");
    f.settle();
    CharacterGrid* grid = nullptr;
    for (auto* g : openEmojiPanel()->findChildren<CharacterGrid*>("emoji-grid"))
      if (g->isVisibleTo(openEmojiPanel()) && g->indexOf("1F600") >= 0) grid = g;
    ASSERT_NE(grid, nullptr);
    const QRect cell = grid->cellRect(grid->indexOf("1F600"));
    if (auto* area =
            qobject_cast<QScrollArea*>(grid->parentWidget()->parentWidget()->parentWidget()))
      area->ensureVisible(cell.center().x(), cell.center().y() + grid->y());
    QApplication::processEvents();
    QTest::mouseClick(grid, Qt::LeftButton, {}, cell.center());
    f.settle();
  }

  ComposeFixture f;
};

TEST(TrackDetailsEmoji, TheSheetsButtonInsertsIntoTheDetailFieldTheUserWasIn) {
  EmojiFixture e;
  e.f.composer().addMedia({taggedSound("song", "Night Drive", "Mira Vale")});
  e.f.settle();
  auto* sheet = new TrackDetailsSheet(*e.f.services, "song", &e.f.window);
  sheet->resize(640, 820);
  sheet->show();
  sheet->raise();
  e.f.settle();
  auto* artist = sheet->findChild<QLineEdit*>("track-artist");
  ASSERT_NE(artist, nullptr);
  artist->setFocus();
  artist->setCursorPosition(4);  // after "Mira"
  e.f.settle();
  auto* button = sheet->findChild<QAbstractButton*>("track-emoji-button");
  ASSERT_TRUE(button && button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  e.f.settle();
  e.pickGrinningFace();
  EXPECT_EQ(artist->text(), "Mira\U0001F600 Vale");
  EXPECT_EQ(sheet->edits()->artist, "Mira\U0001F600 Vale") << "the sheet heard the change";
  EXPECT_EQ(sheet->findChild<QLineEdit*>("track-title")->text(), "Night Drive");
  closeEmojiPanel();
  delete sheet;
}

TEST(TrackDetailsEmoji, ANetworksOwnVersionTakesWhatIsPicked) {
  EmojiFixture e;
  e.f.composer().selectAccounts({"demo-mastodon", "demo-bluesky"});
  e.f.composer().setText("Spring release");
  e.f.settle();
  QAbstractButton* open = nullptr;
  waitUntil([&] {
    for (auto* b : e.f.window.findChildren<QAbstractButton*>("differentiation-open"))
      if (b->isVisible()) open = b;
    return open != nullptr;
  });
  ASSERT_NE(open, nullptr);
  QTest::mouseClick(open, Qt::LeftButton);
  e.f.settle();
  QPlainTextEdit* version = nullptr;
  for (auto* v : e.f.window.findChildren<QPlainTextEdit*>("version-text-demo-mastodon"))
    if (v->isVisible()) version = v;
  ASSERT_NE(version, nullptr);
  version->setFocus();
  version->moveCursor(QTextCursor::End);
  e.f.settle();
  auto* button = e.f.find<QAbstractButton>("emoji-button");
  ASSERT_TRUE(button && button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  e.f.settle();
  e.pickGrinningFace();
  const auto& overrides = e.f.composer().state().overrides;
  ASSERT_EQ(overrides.count("demo-mastodon"), 1u);
  EXPECT_EQ(overrides.at("demo-mastodon").text, "Spring release\U0001F600");
  EXPECT_EQ(e.f.composer().state().text, "Spring release") << "the main post is untouched";
}

TEST(TrackDetailsRow, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    const int width = setting.width;
    const double zoom = setting.zoom;
    RowFixture r;
    r.f.window.resize(width, 900);
    MediaAttachment sound =
        taggedSound("song", "Night Drive Through the Long Coastal Evening", "Mira Vale");
    r.f.composer().addMedia({sound});
    AudioTags edits;
    edits.album = "Coastlines (Deluxe)";
    r.f.composer().setAudioDetails("song", edits);
    r.f.settle();
    ASSERT_NE(r.f.window.findChild<EditorCard*>(), nullptr);
    const QImage shot = renderZoomed(&r.f.window, QSize(width, zoom == 1.0 ? 900 : 1400), zoom);
    testing_support::saveScreenshot(shot, "track-row", setting);
  });
}

}  // namespace
}  // namespace tolvara

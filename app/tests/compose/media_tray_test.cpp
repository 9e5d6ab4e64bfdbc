// The media tray offscreen: tiles on the shared thumbnail with their overlays (remove, thread
// part menu, paragraph chip, ALT and TAGS), reordering by dragging, rebuilding when the post
// changes around the media, following the theme, and the description dialog.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "state/app_settings.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "ui/compose/document_import.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/media_tray.h"
#include "ui/sheets/sheet_dialog.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/buttons.h"
#include "widgets/media_thumb.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::importPicture;
using testing_support::soundAttachment;
using testing_support::waitUntil;
using testing_support::whenModal;

std::vector<std::string> mediaIds(const ComposerState& state) {
  std::vector<std::string> ids;
  for (const auto& m : state.media) ids.push_back(m.id);
  return ids;
}

QWidget* tileOf(ComposeFixture& f, const std::string& id) {
  return f.find<QWidget>(QString("media-item-") + QString::fromStdString(id));
}

double altOpacity(ComposeFixture& f, const std::string& id) {
  auto* badge = f.find<QAbstractButton>(QString("media-alt-") + QString::fromStdString(id));
  auto* effect = badge ? qobject_cast<QGraphicsOpacityEffect*>(badge->graphicsEffect()) : nullptr;
  return effect ? effect->opacity() : -1;
}

TEST(MediaTray, TilesShowTheSharedThumbnailUnderTheirOverlays) {
  ComposeFixture f;
  auto described = importPicture(*f.services, "described.png");
  described.altText = "A purple sky";
  const auto bare = importPicture(*f.services, "bare.png");
  f.composer().addMedia(
      {described, bare, soundAttachment("song", true), soundAttachment("demo", false)});
  f.settleRebuilt();
  auto* tray = f.find<MediaTray>("media-tray-post");
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->isVisible());
  EXPECT_EQ(tray->tileCount(), 4);
  for (const auto& m : f.composer().state().media) {
    QWidget* tile = tileOf(f, m.id);
    ASSERT_NE(tile, nullptr) << m.id;
    EXPECT_EQ(tile->size(), QSize(104, 104));
    EXPECT_NE(tile->findChild<MediaThumb*>(QString("media-thumb-") + QString::fromStdString(m.id)),
              nullptr)
        << m.id;
    auto* remove =
        tile->findChild<QToolButton*>(QString("media-remove-") + QString::fromStdString(m.id));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), "Remove");
    EXPECT_EQ(remove->geometry(), QRect(104 - 24 - 5, 5, 24, 24));
  }
  // Pictures carry ALT (its look says whether it is described), sound files TAGS.
  struct AltCase {
    std::string id;
    QString tooltip;
    double opacity;
  };
  for (const auto& c :
       {AltCase{described.id, "Edit description", 1.0},
        AltCase{bare.id, "Add a description for people using screen readers", 0.85}}) {
    auto* alt = tileOf(f, c.id)->findChild<QAbstractButton*>(QString("media-alt-") +
                                                             QString::fromStdString(c.id));
    ASSERT_NE(alt, nullptr);
    EXPECT_EQ(alt->text(), "ALT");
    EXPECT_EQ(alt->toolTip(), c.tooltip);
    EXPECT_DOUBLE_EQ(altOpacity(f, c.id), c.opacity);
    EXPECT_EQ(alt->geometry().left(), 5);
    EXPECT_EQ(alt->geometry().bottom(), 104 - 5 - 1);
    EXPECT_EQ(tileOf(f, c.id)->findChild<QWidget*>("track-tags-chip"), nullptr);
  }
  struct TagsCase {
    std::string id;
    QString tooltip;
  };
  for (const auto& c : {TagsCase{"song", "Edit the track details"},
                        TagsCase{"demo", "Add track details: title, artist, album, cover"}}) {
    auto* tags = tileOf(f, c.id)->findChild<QAbstractButton*>("track-tags-chip");
    ASSERT_NE(tags, nullptr) << c.id;
    EXPECT_EQ(tags->text(), "TAGS");
    EXPECT_EQ(tags->toolTip(), c.tooltip);
    EXPECT_EQ(
        tileOf(f, c.id)->findChild<QWidget*>(QString("media-alt-") + QString::fromStdString(c.id)),
        nullptr);
  }
  // Details edited in the post count as the file's own.
  AudioTags edited;
  edited.artist = "Ada";
  f.composer().setAudioDetails("demo", edited);
  f.settleRebuilt();
  EXPECT_EQ(tileOf(f, "demo")->findChild<QAbstractButton*>("track-tags-chip")->toolTip(),
            "Edit the track details");

  // Hovering brings the undescribed badge to full strength, leaving fades it back.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(tileOf(f, bare.id), &enter);
  EXPECT_TRUE(waitUntil([&] { return altOpacity(f, bare.id) == 1.0; }));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(tileOf(f, bare.id), &leave);
  EXPECT_TRUE(waitUntil([&] { return altOpacity(f, bare.id) == 0.85; }));

  QTest::mouseClick(
      tileOf(f, bare.id)
          ->findChild<QToolButton*>(QString("media-remove-") + QString::fromStdString(bare.id)),
      Qt::LeftButton);
  EXPECT_EQ(f.composer().state().media.size(), 3u);
}

TEST(MediaTray, TheTrackDetailsChipOpensTheEditorWhenThereIsOne) {
  ComposeScreenHooks hooks;
  std::vector<std::string> edited;
  hooks.sheets.editTrackDetails = [&](QWidget*, const std::string& id) { edited.push_back(id); };
  ComposeFixture f(std::move(hooks));
  f.composer().addMedia({soundAttachment("song", false)});
  f.settleRebuilt();
  QTest::mouseClick(tileOf(f, "song")->findChild<QAbstractButton*>("track-tags-chip"),
                    Qt::LeftButton);
  f.settleRebuilt();
  EXPECT_EQ(edited, std::vector<std::string>{"song"});
}

TEST(MediaTray, TheTrackDetailsChipHidesWithoutAnEditor) {
  // Without an editor the chip would do nothing.
  ComposeFixture bare;
  bare.composer().addMedia({soundAttachment("song", false)});
  bare.settleRebuilt();
  auto* tags = tileOf(bare, "song")->findChild<QAbstractButton*>("track-tags-chip");
  ASSERT_NE(tags, nullptr);
  EXPECT_FALSE(tags->isVisibleTo(tags->parentWidget()));
}

// Presses the tile, moves it by `dx` and lets it go.
void dragTile(QWidget* tile, int dx) {
  const QPoint start(52, 60);
  // The pointer's place on the screen; the tile itself moves under it.
  const QPointF global = tile->mapToGlobal(QPointF(start));
  QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, start);
  for (int step = 1; step <= 4; ++step) {
    QMouseEvent move(QEvent::MouseMove, QPointF(start), global + QPointF(dx * step / 4.0, 0),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &move);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(start), global + QPointF(dx, 0),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(tile, &release);
  QApplication::processEvents();
}

TEST(MediaTray, DraggingATileReordersTheMedia) {
  ComposeFixture f;
  const auto a = importPicture(*f.services, "a.png");
  const auto b = importPicture(*f.services, "b.png");
  const auto c = importPicture(*f.services, "c.png");
  f.composer().addMedia({a, b, c});
  f.settleRebuilt();
  // Let go where it started: nothing changes.
  dragTile(tileOf(f, a.id), 20);
  EXPECT_EQ(mediaIds(f.composer().state()), (std::vector<std::string>{a.id, b.id, c.id}));
  EXPECT_EQ(tileOf(f, a.id)->x(), 0) << "the tile returns to its place";
  // The first dragged onto the last place: second, third, first.
  dragTile(tileOf(f, a.id), 2 * 112);
  f.settleRebuilt();
  EXPECT_EQ(mediaIds(f.composer().state()), (std::vector<std::string>{b.id, c.id, a.id}));
  // And back to the front, past the start of the row.
  dragTile(tileOf(f, a.id), -3 * 112);
  f.settleRebuilt();
  EXPECT_EQ(mediaIds(f.composer().state()), (std::vector<std::string>{a.id, b.id, c.id}));
}

TEST(MediaTray, APartsTrayMovesMediaWithinThePart) {
  ComposeFixture f;
  const auto a = importPicture(*f.services, "a.png");
  const auto b = importPicture(*f.services, "b.png");
  const auto c = importPicture(*f.services, "c.png");
  f.composer().setText("First part");
  f.composer().addPart();
  f.composer().addMedia({a, b, c}, 1);
  f.composer().setMediaPart(b.id, 0);
  f.settleRebuilt();
  auto* tray = f.find<MediaTray>("media-tray-1");
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->tileCount(), 2);
  dragTile(tray->findChild<QWidget*>(QString("media-item-") + QString::fromStdString(a.id)), 112);
  f.settleRebuilt();
  const auto part = f.composer().state().mediaOfPart(1);
  ASSERT_EQ(part.size(), 2u);
  EXPECT_EQ(part[0].id, c.id);
  EXPECT_EQ(part[1].id, a.id);
  EXPECT_EQ(f.composer().state().mediaOfPart(0).front().id, b.id);
}

TEST(MediaTray, ThePartChipChoosesThePartFromAMenu) {
  ComposeFixture f;
  ASSERT_EQ(f.composer().state().media.size(), 0u);
  const auto photo = importPicture(*f.services, "photo.png");
  f.composer().setText("Part one");
  f.composer().addMedia({photo});
  f.settleRebuilt();
  const QString chipName = QString("media-part-") + QString::fromStdString(photo.id);
  EXPECT_EQ(f.find<QWidget>(chipName), nullptr) << "no chip without a thread";
  // Adding parts rebuilds the tiles even though no attachment changed.
  f.composer().addPart();
  f.composer().addPart();
  f.settleRebuilt();
  // Under the per-part layout the card's tray shows part 0, which holds the photo.
  auto* chip = f.find<QAbstractButton>(chipName);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->text(), "Part 1");
  EXPECT_EQ(chip->toolTip(), "Choose the part of the thread this goes with");
  EXPECT_EQ(chip->pos(), QPoint(5, 5));
  QTest::mouseClick(chip, Qt::LeftButton);
  auto* menu = f.find<QMenu>("media-part-menu");
  ASSERT_NE(menu, nullptr);
  QStringList entries;
  for (auto* action : menu->actions()) entries << action->text();
  EXPECT_EQ(entries, (QStringList{"Part 1", "Part 2", "Part 3"}));
  menu->actions().at(2)->trigger();
  f.settleRebuilt();
  EXPECT_EQ(f.composer().state().partOfMedia(photo.id), 2);
  // The photo now shows in part 3's tray, with its chip saying so.
  auto* moved = f.find<MediaTray>("media-tray-2");
  ASSERT_NE(moved, nullptr);
  auto* movedChip = moved->findChild<QAbstractButton*>(chipName);
  ASSERT_NE(movedChip, nullptr);
  EXPECT_EQ(movedChip->text(), "Part 3");
  // Moving the parts renumbers the chip: part 3 moved up becomes part 2.
  QTest::mouseClick(f.find<QAbstractButton>("part-move-up-2"), Qt::LeftButton);
  f.settleRebuilt();
  EXPECT_EQ(f.composer().state().partOfMedia(photo.id), 1);
  EXPECT_EQ(f.find<MediaTray>("media-tray-1")->findChild<QAbstractButton*>(chipName)->text(),
            "Part 2");
}

TEST(MediaTray, TheParagraphChipNamesItsParagraphAndOpensTheEditor) {
  ComposeScreenHooks hooks;
  int opened = 0;
  hooks.sheets.showParagraphMedia = [&](QWidget*) { ++opened; };
  ComposeFixture f(std::move(hooks));
  const auto photo = importPicture(*f.services, "photo.png");
  f.composer().setText("Opening words.\n\nThe photo goes here.");
  f.composer().addMedia({photo});
  f.settleRebuilt();
  const QString name = QString("paragraph-chip-") + QString::fromStdString(photo.id);
  EXPECT_EQ(f.find<QWidget>(name), nullptr);
  f.composer().toggleParagraphMedia(1, photo.id);
  f.settleRebuilt();
  auto* chip = f.find<QAbstractButton>(name);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->text(), "¶ 2");
  EXPECT_EQ(chip->toolTip(), "Linked to paragraph 2: click to change");
  EXPECT_EQ(chip->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(chip, Qt::LeftButton);
  f.settleRebuilt();
  EXPECT_EQ(opened, 1);
}

TEST(MediaTray, EditingLinksFromTheParagraphChipRebuildsTheTilesSafely) {
  ComposeFixture f;
  const auto photo = importPicture(*f.services, "photo.png");
  f.composer().setText("Opening words.\n\nThe photo goes here.");
  f.composer().addMedia({photo});
  f.composer().toggleParagraphMedia(1, photo.id);
  f.settleRebuilt();
  const QString name = QString("paragraph-chip-") + QString::fromStdString(photo.id);
  // The real editor: moving the link rebuilds the tile whose chip opened it.
  whenModal<SheetDialog>([&](SheetDialog* sheet) {
    QTest::mouseClick(sheet->findChild<QAbstractButton*>("paragraph-link-0"), Qt::LeftButton);
    QApplication::processEvents();
    QAbstractButton* pick = nullptr;
    for (auto* b : sheet->findChildren<QAbstractButton*>(QString("paragraph-0-pick-") +
                                                         QString::fromStdString(photo.id)))
      if (b->isVisible()) pick = b;
    ASSERT_NE(pick, nullptr);
    QTest::mouseClick(pick, Qt::LeftButton);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sheet->accept();
  });
  QTest::mouseClick(f.find<QAbstractButton>(name), Qt::LeftButton);
  f.settleRebuilt();
  EXPECT_EQ(f.composer().state().postParagraphMedia(), (ParagraphMedia{{0, {photo.id}}}));
  EXPECT_EQ(f.find<QAbstractButton>(name)->text(), "¶ 1");
}

TEST(MediaTray, FollowsTheThemeWhenLightAndDarkSwitch) {
  AppSettings light;
  light.themeMode = ThemeModeSetting::light;
  TolvaraApp::applyTheme(light);
  ComposeFixture f;
  f.composer().addMedia({importPicture(*f.services, "photo.png")});
  f.settleRebuilt();
  const auto addLabel = [&] { return f.find<QToolButton>("media-tray-add-button")->styleSheet(); };
  const QString lightMuted = hexColor(currentTheme().tl.textMuted);
  EXPECT_TRUE(addLabel().contains(lightMuted));
  AppSettings dark;
  dark.themeMode = ThemeModeSetting::dark;
  TolvaraApp::applyTheme(dark);
  f.settleRebuilt();
  const QString darkMuted = hexColor(currentTheme().tl.textMuted);
  ASSERT_NE(lightMuted, darkMuted);
  EXPECT_TRUE(addLabel().contains(darkMuted)) << addLabel().toStdString();
  TolvaraApp::applyTheme(AppSettings{});
}

// --- The description dialog ----------------------------------------------------------------

MediaAttachment widePhoto() {
  MediaAttachment m;
  m.id = "wide";
  m.path = "/nonexistent/wide.png";
  m.mimeType = "image/png";
  m.sizeBytes = 120'000;
  m.width = 1600;
  m.height = 400;
  return m;
}

TEST(AltTextDialog, CountsUpToTheLimitAndStopsTyping) {
  AltTextDialog dialog(widePhoto(), false, {});
  auto* field = dialog.field();
  auto* counter = dialog.counter();
  EXPECT_EQ(counter->text(), "0 / 1500");
  const QString warning = hexColor(currentTheme().tl.warning);
  const QString faint = hexColor(currentTheme().tl.textFaint);
  struct Case {
    int length;
    QString text;
    QString colour;
  };
  for (const auto& c : {Case{1350, "1350 / 1500", faint}, Case{1351, "1351 / 1500", warning}}) {
    field->setPlainText(QString(c.length, QLatin1Char('a')));
    EXPECT_EQ(counter->text(), c.text);
    EXPECT_TRUE(counter->styleSheet().contains(c.colour)) << c.length;
  }
  // Emoji with a skin tone is one character.
  field->setPlainText(QString::fromUtf8("👍🏽") + QString(1498, QLatin1Char('b')));
  EXPECT_EQ(counter->text(), "1499 / 1500");
  // At the limit a typed character is refused.
  field->moveCursor(QTextCursor::End);
  QTest::keyClicks(field, "xy");
  EXPECT_EQ(counter->text(), "1500 / 1500");
  EXPECT_TRUE(field->toPlainText().endsWith("bx"));
  QTest::keyClicks(field, "z");
  EXPECT_EQ(counter->text(), "1500 / 1500");
  // A paste in the middle keeps what fits of it, and the text after it stays whole.
  field->setPlainText(QString(1490, QLatin1Char('a')) + "END");
  auto cursor = field->textCursor();
  cursor.setPosition(10);
  field->setTextCursor(cursor);
  field->insertPlainText("0123456789ABCDEF");
  EXPECT_EQ(counter->text(), "1500 / 1500");
  EXPECT_TRUE(field->toPlainText().endsWith("END"));
  EXPECT_EQ(field->toPlainText().mid(10, 8), "0123456a");
}

TEST(AltTextDialog, ControlCharactersNeverEnterTheDescription) {
  AltTextDialog dialog(widePhoto(), false, {});
  auto* field = dialog.field();
  QGuiApplication::clipboard()->setText(QStringLiteral("a") + QChar(1) + QStringLiteral("b") +
                                        QChar(0x1f) + QStringLiteral("c\nd"));
  field->paste();
  QInputMethodEvent composed;
  composed.setCommitString(QStringLiteral("e") + QChar(2) + QStringLiteral("f"));
  QApplication::sendEvent(field, &composed);
  EXPECT_EQ(field->toPlainText(), "abc\ndef");
}

TEST(AltTextDialog, LaysOutThePreviewByWidthAndOffersEmojiOnlyWithAPanel) {
  struct Case {
    bool compact;
    int maximumWidth;
    QSize preview;
  };
  // The 4:1 picture is held to 1.8:1; beside the text on wide windows it also shrinks.
  for (const auto& c : {Case{true, 420, QSize(360, 200)}, Case{false, 720, QSize(320, 178)}}) {
    AltTextDialog dialog(widePhoto(), c.compact, {});
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.maximumWidth(), c.maximumWidth);
    auto* preview = dialog.findChild<MediaThumb*>("alt-text-preview");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->size(), c.preview);
    const QRect p = preview->geometry();
    const QRect t = dialog.field()->geometry();
    if (c.compact) {
      EXPECT_LT(p.bottom(), t.top()) << "stacked";
    } else {
      EXPECT_LT(p.right(), t.left()) << "side by side";
    }
    EXPECT_EQ(dialog.findChild<QWidget*>("alt-text-emoji"), nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>("alt-text-title")->text(), "Describe this image");
  }
  QWidget* field = nullptr;
  AltTextDialog dialog(widePhoto(), false, [&](QWidget*, QWidget* f) { field = f; });
  auto* emoji = dialog.findChild<QAbstractButton*>("alt-text-emoji");
  ASSERT_NE(emoji, nullptr);
  QTest::mouseClick(emoji, Qt::LeftButton);
  EXPECT_EQ(field, dialog.field());
}

TEST(AltTextDialog, SaveStoresTheTrimmedTextAndCancelNothing) {
  ComposeFixture f;
  const auto photo = importPicture(*f.services, "photo.png");
  f.composer().addMedia({photo});
  f.settleRebuilt();
  const QString altName = QString("media-alt-") + QString::fromStdString(photo.id);
  struct Case {
    QString typed;
    bool save;
    std::optional<std::string> stored;
    QString tooltip;
  };
  for (const auto& c :
       {Case{"  A lathe on a bench  ", true, "A lathe on a bench", "Edit description"},
        Case{"Something else", false, "A lathe on a bench", "Edit description"},
        Case{"   ", true, "", "Add a description for people using screen readers"}}) {
    whenModal<AltTextDialog>([&](AltTextDialog* dialog) {
      EXPECT_EQ(dialog->windowTitle(), "Describe this image");
      dialog->field()->setPlainText(c.typed);
      QTest::mouseClick(
          dialog->findChild<QPushButton*>(c.save ? "alt-text-save" : "alt-text-cancel"),
          Qt::LeftButton);
    });
    QTest::mouseClick(f.find<QAbstractButton>(altName), Qt::LeftButton);
    f.settleRebuilt();
    EXPECT_EQ(f.composer().state().media.front().altText.value_or(""), c.stored.value_or(""))
        << c.typed.toStdString();
    EXPECT_EQ(f.find<QAbstractButton>(altName)->toolTip(), c.tooltip);
  }
}

// Screenshots of the tray with every kind of tile, and of the description dialog.
TEST(MediaTray, Screenshots) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    const QString look = dark ? "dark" : "light";
    for (const int width : {720, 1180}) {
      ComposeFixture f({}, width, 900);
      auto sky = importPicture(*f.services, "sky.png", {900, 600});
      sky.altText = "Purple evening sky";
      const auto sea =
          importPicture(*f.services, "sea.png", {600, 900}, QColor("#1677FF"), QColor("#2FD39A"));
      const auto tall =
          importPicture(*f.services, "tall.png", {400, 900}, QColor("#D6338A"), QColor("#FFB02E"));
      f.composer().setText("Spring release notes.\n\nThe sea photo goes with this paragraph.");
      f.composer().addMedia({sky, sea, tall, soundAttachment("theme-song", true)});
      f.composer().toggleParagraphMedia(1, sea.id);
      f.settleRebuilt();
      QTest::qWait(300);  // thumbnails decode on a worker
      const QImage shot = f.window.grab().toImage();
      EXPECT_TRUE(shot.save(QString("%1/media-tray-%2-%3.png").arg(folder, look).arg(width)));
      // A thread: the tiles gain their part chips.
      f.composer().addPart();
      f.composer().setMediaPart(tall.id, 0);
      f.settleRebuilt();
      QTest::qWait(100);
      EXPECT_TRUE(f.window.grab().toImage().save(
          QString("%1/media-tray-thread-%2-%3.png").arg(folder, look).arg(width)));
    }
    ComposeFixture f({}, 1180, 900);
    auto photo = importPicture(*f.services, "workbench.png", {1200, 800}, QColor("#0F9F6E"),
                               QColor("#FFFF00"));
    photo.altText = "A wooden workbench with a vintage lathe under warm light";
    for (const bool compact : {false, true}) {
      AltTextDialog dialog(photo, compact, [](QWidget*, QWidget*) {});
      dialog.show();
      QTest::qWait(300);
      EXPECT_TRUE(dialog.grab().toImage().save(
          QString("%1/alt-text-%2-%3.png").arg(folder, look, compact ? "compact" : "wide")));
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

// The photo and document pickers open in the desktop's Pictures and Documents folders (as its
// XDG user folders name them), not in the folder TOLVARA was started from, and after a choice in
// the folder the last file came from.
TEST(FilePickers, OpenInPicturesOrDocumentsThenWhereTheLastFileCameFrom) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QString root = home.path();
  // The desktop's folder names, where the desktop keeps them (and where Qt's test mode looks).
  for (const char* folder : {"Bilder", "Dokumente", "Elsewhere", ".config", ".qttest/config"})
    ASSERT_TRUE(QDir(root).mkpath(folder));
  for (const char* config : {"/.config/user-dirs.dirs", "/.qttest/config/user-dirs.dirs"}) {
    QFile dirs(root + config);
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  }
  const QString chosen = root + "/Elsewhere/hills.png";
  {
    QFile picture(chosen);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("png");
  }
  const QByteArray oldHome = qgetenv("HOME");
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", root.toUtf8());
  qputenv("XDG_CONFIG_HOME", (root + "/.config").toUtf8());
  ComposeFixture f;
  // Answers the next picker: where it opened, then the file chosen (none cancels).
  const auto answer = [](QString* openedIn, const QString& file) {
    whenModal<QFileDialog>([openedIn, file](QFileDialog* dialog) {
      *openedIn = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
      if (file.isEmpty()) {
        dialog->reject();
      } else {
        dialog->selectFile(file);
        // The dialog's own accept (protected in the file dialog) checks the file and takes it.
        static_cast<QDialog*>(dialog)->accept();
      }
    });
  };
  const QString canonical = QFileInfo(root).canonicalFilePath();
  QString openedIn;
  answer(&openedIn, chosen);
  const auto files = pickMediaFilesFromPlatform(f.screen);
  EXPECT_EQ(openedIn, canonical + "/Bilder");
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(QFileInfo(files->front()).canonicalFilePath(), QFileInfo(chosen).canonicalFilePath());
  answer(&openedIn, {});
  EXPECT_FALSE(pickMediaFilesFromPlatform(f.screen).has_value());
  EXPECT_EQ(openedIn, canonical + "/Elsewhere");
  answer(&openedIn, {});
  pickDocumentForThread(f.screen, *f.services, {});
  EXPECT_EQ(openedIn, canonical + "/Dokumente");
  qputenv("HOME", oldHome);
  if (oldConfig.isNull())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

}  // namespace
}  // namespace tolvara

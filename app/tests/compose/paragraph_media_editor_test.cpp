// The paragraph link editor offscreen: its message when there is nothing to link, opening one
// paragraph at a time, picking and moving links, clearing them, its two forms (dialog and
// bottom sheet), the application's hook, and screenshots.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "state/app_settings.h"
#include "theme/theme.h"
#include "ui/compose/paragraph_media_editor.h"
#include "ui/sheets/sheet_dialog.h"
#include "ui/shell/router.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/buttons.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::importPicture;
using testing_support::whenModal;

// The fixture's post with three paragraphs and two photos.
struct LinkFixture {
  LinkFixture() {
    first = importPicture(*f.services, "first.png");
    second = importPicture(*f.services, "second.png");
    f.composer().setText("The opening.\n\nThe workshop at dawn.\n\nThe finished table.");
    f.composer().addMedia({first, second});
    editor = new ParagraphMediaEditor(*f.services);
    editor->resize(640, 700);
    editor->show();
    f.settleRebuilt();
  }
  ~LinkFixture() { delete editor; }
  template <typename T = QWidget>
  T* find(const QString& name) {
    return editor->findChild<T*>(name);
  }
  QString pick(int paragraph, const MediaAttachment& m) {
    return QString("paragraph-%1-pick-%2").arg(paragraph).arg(QString::fromStdString(m.id));
  }
  ParagraphMedia links() { return f.composer().state().postParagraphMedia(); }

  ComposeFixture f;
  MediaAttachment first;
  MediaAttachment second;
  ParagraphMediaEditor* editor = nullptr;
};

TEST(ParagraphMediaEditor, AsksForTwoParagraphsAndAPhotoFirst) {
  ComposeFixture f;
  f.composer().setText("Only one paragraph.");
  f.composer().addMedia({importPicture(*f.services, "photo.png")});
  ParagraphMediaEditor editor(*f.services);
  editor.show();
  f.settleRebuilt();
  EXPECT_EQ(editor.findChild<QLabel*>("paragraph-media-title")->text(), "Link paragraphs to media");
  auto* message = editor.findChild<QLabel*>("paragraph-media-empty");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(),
            "Write two paragraphs or more (separated by an empty line) and attach a photo or "
            "video to link them.");
  EXPECT_EQ(editor.findChild<QWidget*>("paragraph-0"), nullptr);
  EXPECT_FALSE(editor.findChild<QPushButton*>("paragraph-media-clear")->isVisible());
  // A second paragraph brings the rows.
  f.composer().setText("Only one paragraph.\n\nNow two.");
  f.settleRebuilt();
  EXPECT_EQ(editor.findChild<QLabel*>("paragraph-media-empty"), nullptr);
  EXPECT_NE(editor.findChild<QWidget*>("paragraph-1"), nullptr);
}

TEST(ParagraphMediaEditor, OpensOneParagraphAndLinksWhatIsPicked) {
  LinkFixture t;
  for (int i = 0; i < 3; ++i) {
    auto* link = t.find<ToolButton>(QString("paragraph-link-%1").arg(i));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->toolTip(), QString("Link photos and videos to paragraph %1").arg(i + 1));
    EXPECT_FALSE(link->selected());
  }
  EXPECT_EQ(t.find<QLabel>("paragraph-1-text")->text(), "The workshop at dawn.");
  EXPECT_EQ(t.find(t.pick(1, t.first)), nullptr) << "closed rows offer no tiles";
  QTest::mouseClick(t.find<ToolButton>("paragraph-link-1"), Qt::LeftButton);
  t.f.settleRebuilt();
  EXPECT_EQ(t.editor->openParagraph(), 1);
  auto* open = t.find<ToolButton>("paragraph-link-1");
  EXPECT_EQ(open->toolTip(), "Done");
  EXPECT_TRUE(open->selected());
  EXPECT_EQ(t.find<QLabel>("paragraph-1-hint")->text(),
            "Click the photos and videos this paragraph is about.");
  auto* tile = t.find<ParagraphPickTile>(t.pick(1, t.first));
  ASSERT_NE(tile, nullptr);
  EXPECT_NE(t.find(t.pick(1, t.second)), nullptr);
  EXPECT_FALSE(tile->selected());
  EXPECT_EQ(tile->size(), QSize(80, 80));
  QTest::mouseClick(tile, Qt::LeftButton);
  t.f.settleRebuilt();
  EXPECT_EQ(t.links(), (ParagraphMedia{{1, {t.first.id}}}));
  tile = t.find<ParagraphPickTile>(t.pick(1, t.first));
  EXPECT_TRUE(tile->selected());
  EXPECT_TRUE(tile->isChecked());
  EXPECT_EQ(t.find<ToolButton>("paragraph-link-1")->count(), 1);
  EXPECT_TRUE(t.find<QPushButton>("paragraph-media-clear")->isVisible());

  // Opening paragraph 1 closes paragraph 2, which then shows its linked thumbnail.
  QTest::mouseClick(t.find<ToolButton>("paragraph-link-0"), Qt::LeftButton);
  t.f.settleRebuilt();
  EXPECT_EQ(t.editor->openParagraph(), 0);
  EXPECT_EQ(t.find(t.pick(1, t.first)), nullptr);
  EXPECT_TRUE(t.find<ToolButton>("paragraph-link-1")->selected()) << "something is linked";
  // The photo linked elsewhere is dimmed and names its paragraph.
  auto* elsewhere = t.find<ParagraphPickTile>(t.pick(0, t.first));
  ASSERT_NE(elsewhere, nullptr);
  EXPECT_EQ(elsewhere->otherParagraph(), 1);
  EXPECT_DOUBLE_EQ(elsewhere->thumbOpacity(), 0.55);
  EXPECT_EQ(elsewhere->accessibleName(), "Photo first.png, linked to paragraph 2");
  EXPECT_DOUBLE_EQ(t.find<ParagraphPickTile>(t.pick(0, t.second))->thumbOpacity(), 1.0);
  // Picking it here moves it: paragraph 2 no longer lists it.
  QTest::mouseClick(elsewhere, Qt::LeftButton);
  t.f.settleRebuilt();
  EXPECT_EQ(t.links(), (ParagraphMedia{{0, {t.first.id}}}));
  EXPECT_FALSE(t.find<ToolButton>("paragraph-link-1")->selected());
  // Tapping a picked tile unlinks it; the open paragraph's button closes it.
  QTest::mouseClick(t.find<ParagraphPickTile>(t.pick(0, t.first)), Qt::LeftButton);
  t.f.settleRebuilt();
  EXPECT_TRUE(t.links().empty());
  QTest::mouseClick(t.find<ToolButton>("paragraph-link-0"), Qt::LeftButton);
  t.f.settleRebuilt();
  EXPECT_EQ(t.editor->openParagraph(), std::nullopt);
}

TEST(ParagraphMediaEditor, RemoveAllLinksAndDone) {
  LinkFixture t;
  t.f.composer().toggleParagraphMedia(0, t.first.id);
  t.f.composer().toggleParagraphMedia(2, t.second.id);
  t.f.settleRebuilt();
  auto* clear = t.find<QPushButton>("paragraph-media-clear");
  ASSERT_TRUE(clear->isVisible());
  EXPECT_EQ(clear->text(), "Remove all links");
  QTest::mouseClick(clear, Qt::LeftButton);
  t.f.settleRebuilt();
  EXPECT_TRUE(t.links().empty());
  EXPECT_FALSE(t.find<QPushButton>("paragraph-media-clear")->isVisible());
  int closed = 0;
  QObject::connect(t.editor, &ParagraphMediaEditor::closeRequested, [&] { ++closed; });
  QTest::mouseClick(t.find<QPushButton>("paragraph-media-done"), Qt::LeftButton);
  QTest::mouseClick(t.find<QAbstractButton>("paragraph-media-close"), Qt::LeftButton);
  EXPECT_EQ(closed, 2);
}

TEST(ParagraphMediaEditor, ShowsAsADialogOrAlongTheBottomOfCompactWindows) {
  struct Case {
    int width;
    QString form;
  };
  for (const auto& c : {Case{1180, "dialog"}, Case{700, "bottom"}}) {
    ComposeFixture f({}, c.width, 900);
    f.composer().setText("One.\n\nTwo.");
    f.composer().addMedia({importPicture(*f.services, "photo.png")});
    f.settleRebuilt();
    QSize shown;
    QString form;
    whenModal<SheetDialog>([&](SheetDialog* sheet) {
      form = sheet->property("sheetForm").toString();
      shown = sheet->size();
      EXPECT_EQ(sheet->objectName(), "paragraph-media-sheet");
      EXPECT_LE(sheet->maximumWidth(), c.form == "dialog" ? 640 : c.width);
      QTest::mouseClick(sheet->findChild<QPushButton*>("paragraph-media-done"), Qt::LeftButton);
    });
    showParagraphMediaSheet(&f.window, *f.services);
    EXPECT_EQ(form, c.form);
    if (c.form == "bottom")
      EXPECT_EQ(shown.width(), c.width);
    else
      EXPECT_LE(shown.height(), 820);
  }
}

TEST(ParagraphMediaEditor, TheApplicationOpensItFromTheEditorRow) {
  ComposeFixture f;
  auto* app = new TolvaraApp(*f.services);
  app->resize(1180, 900);
  app->show();
  ASSERT_TRUE(app->router()->go("/compose"));
  f.composer().setText("One.\n\nTwo.");
  f.composer().addMedia({importPicture(*f.services, "photo.png")});
  f.settleRebuilt();
  QPushButton* button = nullptr;
  for (auto* b : app->findChildren<QPushButton*>("paragraph-media-button"))
    if (b->isVisible()) button = b;
  ASSERT_NE(button, nullptr);
  bool opened = false;
  whenModal<SheetDialog>([&](SheetDialog* sheet) {
    opened = sheet->findChild<ParagraphMediaEditor*>() != nullptr;
    sheet->accept();
  });
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(opened);
  delete app;
}

TEST(ParagraphMediaEditor, Screenshots) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    for (const int width : {720, 1180}) {
      LinkFixture t;
      t.f.composer().setText(
          "Spring release is out, with threads, scheduling and versions per network in one "
          "place. Here is what changed since the winter build and why it matters to you.\n\n"
          "The workshop at dawn, where most of it was written.\n\nThe finished table.");
      const auto third = importPicture(*t.f.services, "third.png", {600, 900}, QColor("#1677FF"),
                                       QColor("#2FD39A"));
      t.f.composer().addMedia({third});
      t.f.composer().toggleParagraphMedia(0, t.second.id);
      t.f.composer().toggleParagraphMedia(1, t.first.id);
      t.editor->resize(width == 720 ? 720 : 640, 760);
      t.f.settleRebuilt();
      QTest::mouseClick(t.find<ToolButton>("paragraph-link-1"), Qt::LeftButton);
      t.f.settleRebuilt();
      QTest::qWait(400);  // thumbnails decode on a worker; the frames fade in
      EXPECT_TRUE(t.editor->grab().toImage().save(
          QString("%1/paragraph-media-%2-%3.png").arg(folder, dark ? "dark" : "light").arg(width)));
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara

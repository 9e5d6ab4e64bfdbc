// Dropping onto the editor card offscreen, with real drag and drop events sent to the fields the
// pointer is over: files are attached (documents go to the import), while dropped text and web
// addresses are written into the field.
#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "state/app_settings.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/post_text_edit.h"
#include "ui/compose/thread_part_editors.h"
#include "ui/shell/tolvara_app.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::savedPicture;
using testing_support::waitUntil;

QMimeData* filesData(const QStringList& paths) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const auto& p : paths) urls << QUrl::fromLocalFile(p);
  data->setUrls(urls);
  return data;
}

// Enter, move and drop at one point of `target`, as the window delivers a drag. Answers whether
// the drop was taken.
bool dropOn(QWidget* target, const QMimeData* data, ComposeFixture& f,
            bool* overlayWhileDragging = nullptr) {
  const QPoint at(12, 12);
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  if (overlayWhileDragging)
    *overlayWhileDragging = f.find<QWidget>("editor-drop-overlay")->isVisible();
  QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  f.settle();
  return drop.isAccepted();
}

TEST(EditorDrop, FilesDroppedOnTheFieldsAreAttachedNotTyped) {
  QTemporaryDir files;
  const QString photo = savedPicture(files, "dawn.png");
  ComposeFixture f;
  auto* text = f.screen->editor()->textEdit();
  text->setFocus();
  QTest::keyClicks(text, "Words first");
  std::unique_ptr<QMimeData> data(filesData({photo}));
  struct Case {
    const char* field;
    QWidget* target;
  };
  // The text area takes drags on its viewport; the title and warning lines on themselves.
  for (const auto& c :
       {Case{"text", text->viewport()}, Case{"title", f.find<QLineEdit>("editor-title")},
        Case{"content warning", f.find<QLineEdit>("editor-content-warning")}}) {
    const auto before = f.composer().state().media.size();
    bool overlay = false;
    EXPECT_TRUE(dropOn(c.target, data.get(), f, &overlay)) << c.field;
    EXPECT_TRUE(overlay) << c.field << ": \"Drop to attach\" shows while dragging";
    EXPECT_FALSE(f.find<QWidget>("editor-drop-overlay")->isVisible()) << c.field;
    // The file is copied on a worker and attached when it is in.
    EXPECT_TRUE(waitUntil([&] { return f.composer().state().media.size() == before + 1; }))
        << c.field;
  }
  EXPECT_EQ(f.composer().state().text, "Words first");
  EXPECT_EQ(f.composer().state().title.value_or(""), "");
  EXPECT_EQ(f.composer().state().contentWarning.value_or(""), "");
  EXPECT_EQ(f.find<QLineEdit>("editor-title")->text(), "");
}

TEST(EditorDrop, ADroppedDocumentGoesToTheImportAndPhotosAreAttached) {
  QTemporaryDir files;
  const QString photo = savedPicture(files, "dawn.png");
  QFile pdf(files.filePath("notes.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
  pdf.write("%PDF-1.4\n");
  pdf.close();
  ComposeScreenHooks hooks;
  QStringList imported;
  hooks.sheets.isDocument = [](const QString& name) { return name.endsWith(".pdf"); };
  hooks.sheets.importDroppedDocument = [&](QWidget*, const QString& path) { imported << path; };
  ComposeFixture f(std::move(hooks));
  std::unique_ptr<QMimeData> data(filesData({files.filePath("notes.pdf"), photo}));
  EXPECT_TRUE(dropOn(f.screen->editor()->textEdit()->viewport(), data.get(), f));
  EXPECT_EQ(imported, QStringList{files.filePath("notes.pdf")});
  ASSERT_TRUE(waitUntil([&] { return f.composer().state().media.size() == 1u; }));
  EXPECT_EQ(f.composer().state().media.front().fileName.value_or(""), "dawn.png");
  EXPECT_EQ(f.composer().state().text, "");
}

TEST(EditorDrop, DroppedTextAndWebAddressesAreWritten) {
  ComposeFixture f;
  auto* text = f.screen->editor()->textEdit();
  QMimeData words;
  words.setText("dropped words");
  bool overlay = true;
  EXPECT_TRUE(dropOn(text->viewport(), &words, f, &overlay));
  EXPECT_FALSE(overlay) << "text is not something to attach";
  EXPECT_EQ(f.composer().state().text, "dropped words");
  QMimeData link;
  link.setUrls({QUrl("https://tolvara.app/blog")});
  text->moveCursor(QTextCursor::End);
  EXPECT_TRUE(dropOn(text->viewport(), &link, f));
  EXPECT_TRUE(f.composer().state().text.find("https://tolvara.app/blog") != std::string::npos)
      << f.composer().state().text;
  EXPECT_TRUE(f.composer().state().media.empty());
}

TEST(EditorDrop, AThreadPartFieldNeverTypesAFileAddress) {
  QTemporaryDir files;
  const QString photo = savedPicture(files, "dawn.png");
  ComposeFixture f;
  f.composer().setText("First part");
  f.composer().addPart();
  f.settle();
  auto* part = f.find<PostTextEdit>("part-text-1");
  ASSERT_NE(part, nullptr);
  std::unique_ptr<QMimeData> data(filesData({photo}));
  dropOn(part->viewport(), data.get(), f);
  EXPECT_EQ(part->text(), "");
  EXPECT_EQ(f.composer().state().additionalParts.front(), "");
}

TEST(EditorDrop, Screenshot) {
  AppSettings light;
  light.themeMode = ThemeModeSetting::light;
  TolvaraApp::applyTheme(light);
  QTemporaryDir files;
  const QString photo = savedPicture(files, "dawn.png");
  ComposeFixture f;
  f.screen->editor()->textEdit()->insertPlainText("Dragging a photo over the text.");
  std::unique_ptr<QMimeData> data(filesData({photo}));
  QDragEnterEvent enter(QPoint(12, 12), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.screen->editor()->textEdit()->viewport(), &enter);
  f.settle();
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  EXPECT_TRUE(f.window.grab().toImage().save(folder + "/editor-drop-light-1180.png"));
}

}  // namespace
}  // namespace tolvara

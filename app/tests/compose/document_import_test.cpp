// Making a thread from a document as a user does: the document button of the real application
// opens the file dialog, the import dialog reads the file and shows its parts, and "Make a
// thread" fills the composer with the parts and the document's pictures. Screenshots to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "compose/compose_fixture.h"
#include "platform/media_library.h"
#include "state/composer/media_imports.h"
#include "support/screenshots.h"
#include "theme/theme.h"
#include "ui/compose/document_import.h"
#include "ui/compose/media_import_progress.h"
#include "ui/shell/router.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/clamped_text.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

QString fixturePath(const char* name) {
  return QString::fromUtf8(TOLVARA_DOCUMENT_FIXTURES) + QLatin1Char('/') + QString::fromUtf8(name);
}

QByteArray fixtureBytes(const char* name) {
  QFile file(fixturePath(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

// Runs `drive` on the next modal dialog (whose object name is `name`) once it shows.
void onNextDialog(const QString& name, std::function<void(QDialog*)> drive) {
  QTimer::singleShot(0, [name, drive] {
    QDialog* dialog = nullptr;
    const bool shown = waitUntil([&] {
      dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      return dialog && (name.isEmpty() || dialog->objectName() == name);
    });
    ASSERT_TRUE(shown) << "no dialog " << name.toStdString();
    drive(dialog);
  });
}

QString labelText(QWidget* root, const QString& name) {
  auto* widget = root->findChild<QWidget*>(name);
  if (!widget) return QStringLiteral("(none)");
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  QStringList texts;
  for (auto* label : widget->findChildren<QLabel*>())
    if (!label->text().isEmpty()) texts << label->text();
  return texts.join(QLatin1Char('|'));
}

// Waits for the import dialog to finish reading; answers its sheet.
DocumentImportSheet* readSheet(QDialog* dialog) {
  auto* sheet = dialog->findChild<DocumentImportSheet*>();
  EXPECT_NE(sheet, nullptr);
  if (!sheet) return nullptr;
  EXPECT_TRUE(waitUntil([&] { return !sheet->reading(); }));
  return sheet;
}

TargetPreview previewOf(std::optional<int> maxLength, bool threads,
                        PlatformTier tier = PlatformTier::openApi) {
  TargetPreview preview;
  preview.descriptor.text.maxLength = maxLength;
  preview.descriptor.text.threads = threads;
  preview.account.tier = tier;
  return preview;
}

TEST(DocumentImport, PartLengthFollowsTheChosenNetworks) {
  struct Case {
    const char* what;
    std::vector<TargetPreview> previews;
    int expected;
  };
  const std::vector<Case> cases = {
      {"smallest thread limit less 8", {previewOf(500, true), previewOf(300, true)}, 292},
      {"never below 100", {previewOf(50, true)}, 100},
      {"no limit at all", {previewOf(std::nullopt, true)}, 500},
      {"no accounts", {}, 500},
      {"networks without threads do not count", {previewOf(500, true), previewOf(280, false)}, 492},
      {"hand-off accounts do not count",
       {previewOf(500, true), previewOf(200, true, PlatformTier::handoff)},
       492},
  };
  for (const auto& c : cases) EXPECT_EQ(documentPartLength(c.previews), c.expected) << c.what;
}

TEST(DocumentImport, TheApplicationsDocumentButtonMakesAThreadFromAWordFile) {
  ComposeFixture f;
  f.composer().setText("Words I typed");
  auto* app = new TolvaraApp(*f.services);
  app->resize(1180, 900);
  app->show();
  ASSERT_TRUE(app->router()->go("/compose"));
  f.settle();
  QAbstractButton* button = nullptr;
  for (auto* b : app->findChildren<QAbstractButton*>("editor-document"))
    if (b->isVisible()) button = b;
  ASSERT_NE(button, nullptr) << "the real application sets the hook, so the button shows";

  QString summary, warning, confirmMessage;
  std::vector<QString> partTexts;
  // The platform's file dialog, then the import dialog, then the replace question.
  onNextDialog(QString(), [&](QDialog* picker) {
    auto* files = qobject_cast<QFileDialog*>(picker);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->windowTitle(), "Make a thread from a document");
    onNextDialog("document-import-frame", [&](QDialog* dialog) {
      auto* sheet = readSheet(dialog);
      ASSERT_NE(sheet, nullptr);
      summary = labelText(dialog, "document-import-summary");
      warning = labelText(dialog, "document-import-warning-0");
      for (auto* text : dialog->findChildren<ClampedText*>("document-part-text"))
        partTexts.push_back(text->text());
      auto* make = dialog->findChild<QPushButton*>("document-import-make");
      ASSERT_TRUE(make->isEnabled());
      QTest::mouseClick(make, Qt::LeftButton);
    });
    files->selectFile(fixturePath("harbour.docx"));
    picker->accept();
  });
  // The replace question comes once the pictures are copied, after the import dialog closed.
  QTimer answerer;
  answerer.setInterval(10);
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    auto* confirm = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!confirm || confirm->objectName() != "confirm-dialog") return;
    answerer.stop();
    confirmMessage = labelText(confirm, "confirm-message");
    QTest::mouseClick(confirm->findChild<QPushButton*>("confirm-ok"), Qt::LeftButton);
  });
  answerer.start();
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return f.composer().state().text != "Words I typed"; }));

  EXPECT_EQ(summary, "3 parts \u00B7 2 pictures");
  EXPECT_EQ(warning, "1 table was turned into plain text");
  EXPECT_EQ(partTexts.size(), 3u);
  EXPECT_EQ(confirmMessage,
            "The 3 parts of harbour.docx take the place of the words and attachments in the "
            "composer. Your networks and schedule stay.");
  const auto& state = f.composer().state();
  EXPECT_EQ(state.text, "Harbour report");
  EXPECT_EQ(state.additionalParts,
            (std::vector<std::string>{
                // A numbered list and the bulleted one right after it: two lists.
                "Boats\n\nThe harbour holds twelve boats.\n\n1. Sail boats\n2. Motor "
                "boats\n\n\u2022 Rowing boats",
                "Moorings\n\nName | Age\n\nAnn | 31"}));
  ASSERT_EQ(state.media.size(), 2u);
  EXPECT_EQ(state.media[0].altText, "Figure 1: The red buoy");
  EXPECT_EQ(state.media[1].altText, "A blue flag");
  EXPECT_EQ(state.media[0].fileName, "harbour picture 1.png");
  EXPECT_EQ(state.mediaParts,
            (std::map<std::string, std::int64_t>{{state.media[0].id, 1}, {state.media[1].id, 2}}));
  const std::string red = f.services->media()->read(state.media[0]);
  EXPECT_EQ(red.substr(1, 3), "PNG") << "the picture's own bytes were imported";
  auto* toasts = app->findChild<ToastHost*>();
  ASSERT_NE(toasts, nullptr);
  EXPECT_TRUE(toasts->showing());
  EXPECT_EQ(toasts->message(), "Thread of 3 parts ready to check");
  delete app;
}

TEST(DocumentImport, UnreadableDocumentsSayWhyAndMakeNothing) {
  struct Case {
    const char* what;
    QByteArray bytes;
    QString name;
    QString message;
  };
  const std::vector<Case> cases = {
      {"unknown format", "{\\rtf1 hello}", "notes.rtf",
       "TOLVARA cannot read notes.rtf. It reads .pdf, .docx, .epub, .md, .markdown, .txt, "
       ".html, .htm, .xhtml."},
      {"damaged Word file", "not a package", "letter.docx",
       "This Word file is damaged: it is not a ZIP package."},
  };
  for (const auto& c : cases) {
    DocumentImportSheet sheet({c.name, c.bytes, std::nullopt, 500, std::nullopt});
    sheet.resize(620, 400);
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return !sheet.reading(); })) << c.what;
    EXPECT_EQ(sheet.error(), c.message) << c.what;
    EXPECT_EQ(labelText(&sheet, "document-import-error"), c.message) << c.what;
    EXPECT_FALSE(sheet.findChild<QPushButton*>("document-import-make")->isEnabled()) << c.what;
  }
  // A file named by its path is read on the worker; one over its kind's size is refused unread.
  QTemporaryDir dir;
  const QString big = dir.filePath("big.txt");
  {
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(21LL * 1024 * 1024));
  }
  DocumentImportSheet large({"big.txt", {}, dir.path(), 500, big});
  ASSERT_TRUE(waitUntil([&] { return !large.reading(); }));
  EXPECT_EQ(large.error(),
            "big.txt is too large to read: TOLVARA reads files of this kind up to 20 MB.");
  // A long document shows its first parts and counts the rest.
  DocumentImportSheet many({"long.txt", QByteArray("Words of a part.\n\n").repeated(100),
                            std::nullopt, 100, std::nullopt});
  ASSERT_TRUE(waitUntil([&] { return !many.reading(); }));
  EXPECT_EQ(many.thread()->parts.size(), 20u);
  EXPECT_EQ(labelText(&many, "document-import-summary"), "20 parts \u00B7 0 pictures");
  EXPECT_EQ(labelText(&many, "document-import-more"), "(none)");
  DocumentImportSheet huge({"huge.txt", QByteArray("Words of a part.\n\n").repeated(2000),
                            std::nullopt, 100, std::nullopt});
  ASSERT_TRUE(waitUntil([&] { return !huge.reading(); }));
  EXPECT_EQ(huge.thread()->parts.size(), 400u);
  EXPECT_EQ(huge.findChildren<ClampedText*>("document-part-text").size(), 60);
  EXPECT_EQ(labelText(&huge, "document-import-more"), "and 340 more parts");
  // An empty document reads, but gives nothing to make.
  DocumentImportSheet empty({"blank.txt", "  \n\n ", std::nullopt, 500, std::nullopt});
  ASSERT_TRUE(waitUntil([&] { return !empty.reading(); }));
  EXPECT_FALSE(empty.error());
  EXPECT_EQ(labelText(&empty, "document-import-empty"), "Nothing to make a thread from.");
  EXPECT_FALSE(empty.findChild<QPushButton*>("document-import-make")->isEnabled());
}

// The previews keep the heights they have laid out, as the dialog asks for them again at every
// batch of previews; a kept height must never outlive the width it was laid out for.
TEST(DocumentImport, PartPreviewsFollowTheDialogsWidth) {
  DocumentImportSheet sheet({"story.txt",
                             QByteArray("The harbour wall was built of stone from the hill behind "
                                        "the town, and every winter the sea took some of it back "
                                        "again, a little at a time.\n\n")
                                 .repeated(4),
                             std::nullopt, 200, std::nullopt});
  sheet.resize(620, 700);
  sheet.show();
  ASSERT_TRUE(waitUntil([&] { return !sheet.reading(); }));
  const auto texts = sheet.findChildren<ClampedText*>("document-part-text");
  ASSERT_EQ(texts.size(), 4);
  const QFont font = currentTheme().text.bodyMedium.font();
  // The height each preview has at its width now, laid out afresh.
  const auto check = [&](const char* when) {
    QCoreApplication::processEvents();
    for (auto* text : texts) {
      const ClampedText fresh(text->text(), font, 6);
      EXPECT_EQ(text->height(), fresh.heightForWidth(text->width()))
          << when << ", at " << text->width() << " wide";
      EXPECT_EQ(text->heightForWidth(text->width()), fresh.heightForWidth(text->width())) << when;
    }
  };
  check("as first shown");
  const int wideHeight = texts[0]->height();
  sheet.resize(260, 700);
  // Control: narrower, a part takes more lines, so a height kept from before would show.
  ASSERT_TRUE(waitUntil([&] { return texts[0]->height() > wideHeight; }));
  check("made narrow");
  sheet.resize(620, 700);
  ASSERT_TRUE(waitUntil([&] { return texts[0]->height() == wideHeight; }));
  check("made wide again");
}

TEST(DocumentImport, APdfShowsItsPagesWhileReadingAndInTheSummary) {
  DocumentImportSheet sheet(
      {"running.pdf", fixtureBytes("running.pdf"), std::nullopt, 500, std::nullopt});
  sheet.resize(620, 600);
  sheet.show();
  ASSERT_TRUE(waitUntil([&] { return !sheet.reading() && sheet.pages() == 3; }));
  EXPECT_EQ(sheet.page(), 3);
  EXPECT_FALSE(sheet.error());
  EXPECT_TRUE(labelText(&sheet, "document-import-summary").endsWith(" \u00B7 3 pages"))
      << labelText(&sheet, "document-import-summary").toStdString();
  EXPECT_TRUE(sheet.findChild<QPushButton*>("document-import-make")->isEnabled());
}

QByteArray pngBytes(QSize size, bool noise) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::blue);
  if (noise) {
    // Noise does not compress, so the file is as large as its pixels.
    std::uint32_t state = 12345;
    for (int y = 0; y < size.height(); ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
      for (int x = 0; x < size.width(); ++x) {
        state = state * 1664525u + 1013904223u;
        row[x] = 0xFF000000u | (state >> 8);
      }
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(DocumentImport, ReplacingAsksFirstAndFailedPicturesAreCounted) {
  ComposeFixture f;
  // A thread of 3 parts with 2 pictures, one of which is no picture at all.
  DocumentThread thread;
  DocumentThreadPart first;
  first.text = "One";
  DocumentThreadPart second;
  second.text = "Two";
  DocumentImage good;
  good.bytes = pngBytes({8, 8}, false);
  good.mimeType = "image/png";
  DocumentImage bad = good;
  bad.alt = "refused";
  second.pictures = {good, bad};
  DocumentThreadPart third;
  third.text = "Three";
  thread.parts = {first, second, third};

  std::vector<QString> asked;
  bool answer = false;
  DocumentImportHooks hooks;
  hooks.showDialog = [&](QWidget*, const DocumentImportRequest&) { return thread; };
  // The media folder takes the first picture and refuses the second (on the worker).
  const auto library = f.services->media();
  hooks.importPicture = [library](const std::string& bytes, const std::string& name) {
    if (name.find("picture 2") != std::string::npos) throw std::runtime_error("disk full");
    return library->importBytes(bytes, name);
  };
  hooks.confirm = [&](QWidget*, const QString& title, const QString& message, const QString&) {
    asked.push_back(title + " / " + message);
    return answer;
  };
  // An empty composer asks nothing.
  importDocumentAsThread(f.screen, *f.services, "x", "plan.md", std::nullopt, hooks);
  ASSERT_TRUE(waitUntil([&] { return f.composer().state().text == "One"; }));
  EXPECT_TRUE(asked.empty());
  ASSERT_EQ(f.composer().state().media.size(), 1u);
  EXPECT_EQ(f.composer().state().media[0].fileName, "plan picture 1.png");
  EXPECT_EQ(f.composer().state().mediaParts.at(f.composer().state().media[0].id), 1);
  EXPECT_EQ(f.toasts->message(), "Thread of 3 parts ready; 1 picture could not be attached");
  // Now there is something to replace: declining keeps it, and the copied picture goes again.
  f.composer().setText("Mine");
  const QDir media(QString::fromStdString(f.services->media()->storage()->mediaFolder().string()));
  const QStringList before = media.entryList(QDir::Files);
  importDocumentAsThread(f.screen, *f.services, "x", "plan.md", std::nullopt, hooks);
  ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }));
  EXPECT_EQ(asked[0],
            "Replace the post you are writing? / The 3 parts of plan.md take the place of the "
            "words and attachments in the composer. Your networks and schedule stay.");
  EXPECT_EQ(f.composer().state().text, "Mine");
  EXPECT_EQ(media.entryList(QDir::Files), before);
}

// The headings and lists of the document go into the composer with its parts, and from there into
// the stored post, so that a blog can show them.
TEST(DocumentImport, TheDocumentsHeadingsAndListsReachTheStoredPost) {
  ComposeFixture f;
  const DocumentThread thread = buildDocumentThread(
      IngestedDocument{{DocumentHeading{"Trip", 1}, DocumentParagraph{"Intro.", false},
                        DocumentHeading{"Packing", 2}, DocumentParagraph{"\u2022 bread", true},
                        DocumentParagraph{"\u2022 tea", true}},
                       {},
                       std::nullopt},
      500);
  DocumentImportHooks hooks;
  hooks.showDialog = [&](QWidget*, const DocumentImportRequest&) { return thread; };
  importDocumentAsThread(f.screen, *f.services, "x", "trip.md", std::nullopt, hooks);
  ASSERT_TRUE(waitUntil([&] { return f.composer().state().text == "Trip\n\nIntro."; }));
  const TextBlockStyles expected{{.text = "Trip", .kind = TextBlockKind::heading, .level = 1},
                                 {.text = "Packing", .kind = TextBlockKind::heading, .level = 2},
                                 {.text = "\u2022 bread\n\u2022 tea", .kind = TextBlockKind::list}};
  EXPECT_EQ(f.composer().state().blockStyles, expected);
  const Post post = f.composer().state().toPost("p", Timestamp{}, PostStatus::draft);
  EXPECT_EQ(post.additionalParts,
            (std::vector<std::string>{"Packing\n\n\u2022 bread\n\u2022 tea"}));
  EXPECT_EQ(Post::fromJson(post.toJson()).blockStyles, expected);
}

// "Make a thread" returns at once: the pictures are written on a worker while the window goes
// on, under the composer's copy progress, whose Cancel leaves the composer and the media folder
// as they were.
TEST(DocumentImport, PicturesAreCopiedOffTheWindowsThreadAndCanBeCancelled) {
  ComposeFixture f;
  DocumentThread thread;
  DocumentThreadPart part;
  part.text = "Slides";
  DocumentImage slide;
  slide.bytes = pngBytes({1000, 1000}, true);
  slide.mimeType = "image/png";
  part.pictures.assign(6, slide);
  thread.parts = {part};
  DocumentImportHooks hooks;
  hooks.showDialog = [&](QWidget*, const DocumentImportRequest&) { return thread; };
  MediaImports* imports = f.services->composer()->mediaImports();
  auto* strip = f.find<MediaImportProgress>("media-import-progress");
  ASSERT_NE(strip, nullptr);
  const QDir media(QString::fromStdString(f.services->media()->storage()->mediaFolder().string()));
  const QStringList before = media.entryList(QDir::Files);

  importDocumentAsThread(f.screen, *f.services, "x", "deck.pdf", std::nullopt, hooks);
  EXPECT_TRUE(f.composer().state().text.empty()) << "the pictures were written on the window";
  EXPECT_TRUE(imports->busy());
  EXPECT_TRUE(strip->isVisible());
  EXPECT_TRUE(strip->label()->text().startsWith(QStringLiteral("Copying deck picture ")));
  QTest::mouseClick(strip->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !imports->busy(); }));
  f.settle();
  EXPECT_TRUE(f.composer().state().text.empty());
  EXPECT_TRUE(f.composer().state().media.empty());
  EXPECT_EQ(media.entryList(QDir::Files), before) << "a cancelled thread leaves no pictures";
  EXPECT_EQ(f.toasts->message(), "The thread was not made: its pictures were cancelled");

  // Left to finish, the same thread comes in whole while timers keep firing.
  int ticks = 0;
  QTimer ticker;
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (imports->busy()) ++ticks;
  });
  ticker.start();
  importDocumentAsThread(f.screen, *f.services, "x", "deck.pdf", std::nullopt, hooks);
  ASSERT_TRUE(waitUntil([&] { return f.composer().state().media.size() == 6; }, 60000));
  ticker.stop();
  EXPECT_GT(ticks, 0) << "no timer fired while the pictures were written";
  EXPECT_EQ(f.composer().state().text, "Slides");
  EXPECT_EQ(f.toasts->message(), "Thread of 1 parts ready to check");
}

TEST(DocumentImport, PickerFailuresAndDroppedDocuments) {
  ComposeFixture f;
  DocumentImportHooks hooks;
  hooks.pickFile = [](QWidget*) -> std::optional<QString> {
    throw std::runtime_error("no portal answered");
  };
  pickDocumentForThread(f.screen, *f.services, hooks);
  EXPECT_EQ(f.toasts->message(), "Could not open the picker: no portal answered");

  // A dropped file is read and imported under its own name, with its folder for pictures.
  std::optional<DocumentImportRequest> seen;
  hooks.showDialog = [&](QWidget*, const DocumentImportRequest& request) {
    seen = request;
    return std::nullopt;
  };
  importDroppedDocument(f.screen, *f.services, fixturePath("harbour.docx"), hooks);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->fileName, "harbour.docx");
  // The file is read by the dialog's worker, not here on the window's thread.
  EXPECT_TRUE(seen->bytes.isEmpty());
  EXPECT_EQ(seen->path, fixturePath("harbour.docx"));
  EXPECT_EQ(seen->folder, QString::fromUtf8(TOLVARA_DOCUMENT_FIXTURES));
  EXPECT_EQ(seen->partLength, documentPartLength(*f.services));
  // "Cancel" answered nothing: the composer is as it was.
  EXPECT_TRUE(f.composer().state().text.empty());
  EXPECT_TRUE(isDocumentFile("Report.PDF"));
  EXPECT_FALSE(isDocumentFile("holiday.jpg"));
}

// Escape is the dialog's Cancel: it closes the dialog and answers nothing.
TEST(DocumentImport, EscapeClosesTheDialogAndAnswersNothing) {
  ComposeFixture f;
  QObject watch;  // the watch's timers end with the test
  int presses = 0;
  QElapsedTimer waited;
  waited.start();
  std::function<void()> press = [&] {
    QDialog* frame = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(top);
      if (dialog && dialog->objectName() == QLatin1String("document-import-frame") &&
          dialog->isVisible())
        frame = dialog;
    }
    if (!frame) {
      if (presses == 0) QTimer::singleShot(20, &watch, press);  // not shown yet
      return;
    }
    if (presses == 0) {
      QTest::keyClick(frame->focusWidget() ? frame->focusWidget() : frame, Qt::Key_Escape);
      ++presses;
    } else if (waited.elapsed() > 20000) {
      ADD_FAILURE() << "Escape left the dialog open";
      frame->done(QDialog::Rejected);
      return;
    }
    QTimer::singleShot(20, &watch, press);
  };
  QTimer::singleShot(0, &watch, press);
  const auto answer = showDocumentImportDialog(
      f.screen, {"notes.txt", "First part.\n\nSecond part.", std::nullopt, 500, std::nullopt});
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(answer.has_value());
}

TEST(DocumentImport, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    DocumentImportSheet sheet({"harbour report with a rather long file name for the title.docx",
                               fixtureBytes("harbour.docx"), std::nullopt, 100, std::nullopt},
                              setting.width < 720);
    ASSERT_TRUE(waitUntil([&] { return !sheet.reading() && !sheet.decodingThumbnails(); }));
    const QImage shot =
        renderZoomed(&sheet, QSize(std::min(setting.width, 620), 720), setting.zoom);
    testing_support::saveScreenshot(shot, "document-import", setting);
  });
}

}  // namespace
}  // namespace tolvara

// The track details sheet offscreen, driven as a user would: notes against the file's tags,
// what a save stores (and what a cancel does not), numbers, cover pictures, the template and
// its preview, the application's hook, and screenshots.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "state/app_settings.h"
#include "state/providers.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "theme/theme.h"
#include "ui/compose/track_details_sheet.h"
#include "ui/sheets/sheet_dialog.h"
#include "ui/shell/router.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/buttons.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::soundAttachment;
using testing_support::waitUntil;
using testing_support::whenModal;

AudioTags fileTags() {
  AudioTags tags;
  tags.title = "Night Drive";
  tags.artist = "Mira Vale";
  tags.album = "Coastlines";
  tags.year = 2021;
  return tags;
}

struct TrackDetailsSheetFixture {
  explicit TrackDetailsSheetFixture(std::optional<AudioTags> tags = fileTags(), int sounds = 1) {
    for (int i = 0; i < sounds; ++i) {
      MediaAttachment sound = soundAttachment(i == 0 ? "song" : "second", false);
      if (i == 0) sound.audioTags = tags;
      f.composer().addMedia({sound});
    }
    open();
  }
  void open() {
    delete sheet;
    sheet = new TrackDetailsSheet(*f.services, "song", &f.window);
    sheet->resize(640, 820);
    sheet->show();
    sheet->raise();
    closed = false;
    QObject::connect(sheet, &TrackDetailsSheet::closeRequested, [this] { closed = true; });
  }
  ~TrackDetailsSheetFixture() { delete sheet; }
  template <typename T = QWidget>
  T* find(const QString& name) {
    return sheet->findChild<T*>(name);
  }
  QLineEdit* line(const QString& detail) { return find<QLineEdit>("track-" + detail); }
  void type(const QString& detail, const QString& text, bool replace = true) {
    auto* field = line(detail);
    ASSERT_NE(field, nullptr) << detail.toStdString();
    field->setFocus();
    if (replace) {
      field->selectAll();
      QTest::keyClick(field, Qt::Key_Delete);
    } else {
      field->end(false);
    }
    QTest::keyClicks(field, text);
  }
  void click(const QString& name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    ASSERT_TRUE(button->isVisible()) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  bool visible(const QString& name) {
    auto* widget = find(name);
    return widget && widget->isVisible();
  }
  QString note(const QString& detail) {
    auto* label = find<QLabel>("track-note-" + detail);
    return label && label->isVisible() ? label->text() : QString();
  }
  std::optional<AudioTags> stored() {
    const auto& details = f.composer().state().audioDetails;
    const auto found = details.find("song");
    if (found == details.end()) return std::nullopt;
    return found->second;
  }
  QString toast() {
    auto* host = ToastHost::of(sheet);
    return host ? host->message() : QString();
  }

  ComposeFixture f;
  TrackDetailsSheet* sheet = nullptr;
  bool closed = false;
};

TEST(TrackDetailsSheet, NotesFollowTheFileAndSaveStoresOnlyWhatChanged) {
  TrackDetailsSheetFixture s;
  EXPECT_EQ(s.line("title")->text(), "Night Drive");
  EXPECT_EQ(s.note("title"), "From the file");
  EXPECT_EQ(s.note("artist"), "From the file");
  EXPECT_EQ(s.note("genre"), "");
  EXPECT_FALSE(s.visible("track-back-title"));

  s.type("title", " (Live)", false);
  EXPECT_EQ(s.note("title"), "Edited · the file says \"Night Drive\"");
  auto* back = s.find<QAbstractButton>("track-back-title");
  ASSERT_TRUE(back && back->isVisible());
  EXPECT_EQ(back->toolTip(), "Back to the file's title");
  EXPECT_EQ(s.find<QLabel>("track-preview")->text(),
            "Mira Vale \u2013 Night Drive (Live) (Coastlines, 2021)");

  s.click("track-save");
  EXPECT_TRUE(s.closed);
  AudioTags expected;
  expected.title = "Night Drive (Live)";
  EXPECT_EQ(s.stored(), expected);
}

TEST(TrackDetailsSheet, BackButtonPutsTheFileValueBack) {
  TrackDetailsSheetFixture s;
  s.type("artist", "Someone Else");
  s.click("track-back-artist");
  EXPECT_EQ(s.line("artist")->text(), "Mira Vale");
  EXPECT_EQ(s.line("artist")->cursorPosition(), 9);
  EXPECT_EQ(s.note("artist"), "From the file");
  EXPECT_FALSE(s.sheet->edits().has_value());
}

TEST(TrackDetailsSheet, CancelStoresNothingAndKeepsEarlierEdits) {
  TrackDetailsSheetFixture s;
  AudioTags earlier;
  earlier.album = "Coastlines (Deluxe)";
  s.f.composer().setAudioDetails("song", earlier);
  s.open();
  EXPECT_EQ(s.line("album")->text(), "Coastlines (Deluxe)");
  s.type("title", "Something else");
  s.click("track-cancel");
  EXPECT_TRUE(s.closed);
  EXPECT_EQ(s.stored(), earlier);
}

TEST(TrackDetailsSheet, ClearedAndTypedValuesAreStoredAsTheyMean) {
  struct Case {
    const char* detail;
    const char* typed;
    std::optional<AudioTags> stored;
  };
  AudioTags clearedTitle;
  clearedTitle.title = "";
  AudioTags clearedYear;
  clearedYear.year = 0;
  AudioTags newYear;
  newYear.year = 1999;
  AudioTags genre;
  genre.genre = "Synthwave";
  const std::vector<Case> cases{
      {"title", "", clearedTitle},
      {"year", "", clearedYear},
      {"year", "1999", newYear},
      {"year", "1999b", std::nullopt},
      {"year", "-4", std::nullopt},
      {"genre", "  Synthwave ", genre},
      {"title", " Night Drive ", std::nullopt},
  };
  for (const auto& c : cases) {
    TrackDetailsSheetFixture s;
    s.type(c.detail, c.typed);
    s.click("track-save");
    EXPECT_EQ(s.stored(), c.stored) << c.detail << " = '" << c.typed << "'";
  }
}

TEST(TrackDetailsSheet, SavingWithoutChangesRemovesEarlierEdits) {
  TrackDetailsSheetFixture s;
  AudioTags earlier;
  earlier.title = "Old edit";
  s.f.composer().setAudioDetails("song", earlier);
  s.open();
  s.click("track-reset");
  EXPECT_EQ(s.line("title")->text(), "Night Drive");
  s.click("track-save");
  EXPECT_FALSE(s.stored().has_value());
}

TEST(TrackDetailsSheet, UntaggedFileExplainsAndOffersNoReset) {
  TrackDetailsSheetFixture s(std::nullopt);
  EXPECT_EQ(s.find<QLabel>("track-explanation")->text(),
            "This file has no tags. What you fill in goes to every network and into the copies "
            "TOLVARA makes.");
  EXPECT_EQ(s.find("track-reset"), nullptr);
  EXPECT_EQ(s.find<QLabel>("track-preview")->text(),
            "Fill in a title or an artist to see the text");
  EXPECT_EQ(s.find<QLabel>("track-cover-status")->text(), "The file has no cover");
  EXPECT_FALSE(s.visible("track-cover-remove"));
  s.type("artist", "Mira Vale");
  EXPECT_EQ(s.note("artist"), "");
  EXPECT_EQ(s.find<QLabel>("track-preview")->text(), "Mira Vale");
}

TEST(TrackDetailsSheet, TemplateBlankUsesTheStandardAndAChangedOneIsSaved) {
  TrackDetailsSheetFixture s;
  EXPECT_FALSE(s.visible("track-template-reset"));
  s.type("template", "");
  EXPECT_TRUE(s.visible("track-template-reset"));
  EXPECT_EQ(s.find<QLabel>("track-preview")->text(),
            "Mira Vale \u2013 Night Drive (Coastlines, 2021)");
  s.type("template", "{title} by {artist}");
  EXPECT_EQ(s.find<QLabel>("track-preview")->text(), "Night Drive by Mira Vale");
  s.click("track-template-reset");
  EXPECT_EQ(s.line("template")->text(), "{artist} \u2013 {title} ({album}, {year})");
  s.type("template", "{title} by {artist}");
  s.click("track-save");
  waitUntil([&] { return s.f.services->settings().audioTextTemplate == "{title} by {artist}"; });
  EXPECT_EQ(s.f.services->settings().audioTextTemplate, "{title} by {artist}");
}

TEST(TrackDetailsSheet, SaveAndUseAsTextOnlyWhileThePostTextIsEmpty) {
  {
    TrackDetailsSheetFixture s;
    s.f.composer().setText("Already written");
    s.open();
    EXPECT_FALSE(s.visible("track-save-as-text"));
  }
  TrackDetailsSheetFixture s;
  s.f.composer().setText("");
  s.open();
  s.type("year", "2022");
  s.click("track-save-as-text");
  EXPECT_EQ(s.f.composer().state().text, "Mira Vale \u2013 Night Drive (Coastlines, 2022)");
  ASSERT_TRUE(s.stored());
  EXPECT_EQ(s.stored()->year, 2022);
}

TEST(TrackDetailsSheet, CoverPicturesArePickedRefusedAndRemoved) {
  QTemporaryDir folder;
  const auto write = [&](const QString& name, const char* format) {
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(QColor("#1677FF"));
    const QString path = folder.filePath(name);
    EXPECT_TRUE(picture.save(path, format));
    return path;
  };
  // Qt writes no GIF: a one-pixel GIF as the format defines it.
  const QString gif = folder.filePath("cover.gif");
  {
    QFile file(gif);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    static const char kGif[] =
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00"
        "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
        "D\x01\x00;";
    file.write(kGif, sizeof kGif - 1);
  }
  const QString png = write("cover.png", "PNG");
  const QString missing = folder.filePath("gone.jpg");

  AudioTags tagged = fileTags();
  TrackDetailsSheetFixture s(tagged);
  QString next;
  s.sheet->setCoverPicker([&](QWidget*) { return next; });

  next = gif;
  s.click("track-cover-choose");
  ASSERT_TRUE(waitUntil([&] { return s.toast() == "Choose a JPEG or PNG picture"; }))
      << s.toast().toStdString();
  EXPECT_EQ(s.find<QLabel>("track-cover-status")->text(), "The file has no cover");

  next = missing;
  s.click("track-cover-choose");
  ASSERT_TRUE(waitUntil([&] { return s.toast().startsWith("Could not open the picture: "); }));
  EXPECT_EQ(s.toast(), "Could not open the picture: the picture is no longer there")
      << "a sentence, not the file system's own words";

  // The picture is read and copied in on a worker: the sheet answers at once and takes it after.
  next = png;
  QTest::mouseClick(s.find<QAbstractButton>("track-cover-choose"), Qt::LeftButton);
  EXPECT_EQ(s.find<QLabel>("track-cover-status")->text(), "The file has no cover");
  ASSERT_TRUE(
      waitUntil([&] { return s.find<QLabel>("track-cover-status")->text() == "Your picture"; }));
  EXPECT_TRUE(s.visible("track-cover-remove"));
  auto* square = s.find("track-cover");
  ASSERT_TRUE(waitUntil([&] {
    const QImage shown = square->grab().toImage();
    return shown.pixelColor(shown.width() / 2, shown.height() / 2) == QColor("#1677FF");
  })) << "the square shows the picture once decoded";
  s.click("track-save");
  ASSERT_TRUE(s.stored());
  ASSERT_TRUE(s.stored()->coverPath);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(*s.stored()->coverPath)));
  EXPECT_EQ(s.stored()->coverMimeType, "image/png");

  // Reopened: the picked picture is the current cover; removing it over a file without a
  // cover leaves nothing to store.
  s.open();
  EXPECT_EQ(s.find<QLabel>("track-cover-status")->text(), "Your picture");
  s.click("track-cover-remove");
  EXPECT_EQ(s.find<QLabel>("track-cover-status")->text(), "No cover");
  s.click("track-save");
  EXPECT_FALSE(s.stored().has_value());
}

TEST(TrackDetailsSheet, RemovingTheFilesCoverStoresAnEmptyCover) {
  QTemporaryDir folder;
  QImage picture(40, 40, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QString path = folder.filePath("embedded.jpg");
  ASSERT_TRUE(picture.save(path, "JPG"));
  AudioTags tags = fileTags();
  tags.coverPath = path.toStdString();
  tags.coverMimeType = "image/jpeg";
  TrackDetailsSheetFixture s(tags);
  EXPECT_EQ(s.find<QLabel>("track-cover-status")->text(), "From the file");
  EXPECT_FALSE(s.visible("track-cover-file"));
  s.click("track-cover-remove");
  EXPECT_TRUE(s.visible("track-cover-file"));
  s.click("track-save");
  ASSERT_TRUE(s.stored());
  EXPECT_EQ(s.stored()->coverPath, "");
  s.open();
  EXPECT_EQ(s.find<QLabel>("track-cover-status")->text(), "No cover");
  s.click("track-cover-file");
  EXPECT_EQ(s.find<QLabel>("track-cover-status")->text(), "From the file");
}

TEST(TrackDetailsSheet, NamesTheFileOnlyWhenThePostHasSeveralSounds) {
  {
    TrackDetailsSheetFixture s;
    EXPECT_EQ(s.find("track-file"), nullptr);
  }
  TrackDetailsSheetFixture s(fileTags(), 2);
  auto* name = s.find<QLabel>("track-file");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "song.mp3");
}

TEST(TrackDetailsSheet, TheApplicationOpensItFromTheMediaTray) {
  ComposeFixture f;
  auto* app = new TolvaraApp(*f.services);
  app->resize(1180, 900);
  app->show();
  ASSERT_TRUE(app->router()->go("/compose"));
  MediaAttachment sound = soundAttachment("song", false);
  sound.audioTags = fileTags();
  f.composer().addMedia({sound});
  f.settle();
  QAbstractButton* chip = nullptr;
  for (auto* b : app->findChildren<QAbstractButton*>("track-tags-chip"))
    if (b->isVisible()) chip = b;
  ASSERT_NE(chip, nullptr);
  bool opened = false;
  whenModal<SheetDialog>([&](SheetDialog* dialog) {
    auto* title = dialog->findChild<QLineEdit*>("track-title");
    opened = title != nullptr;
    if (title) {
      title->setText("Night Drive (Edit)");
      QTest::mouseClick(dialog->findChild<QPushButton*>("track-save"), Qt::LeftButton);
    }
  });
  QTest::mouseClick(chip, Qt::LeftButton);
  waitUntil([&] { return f.composer().state().audioDetails.count("song") > 0; });
  EXPECT_TRUE(opened);
  ASSERT_EQ(f.composer().state().audioDetails.count("song"), 1u);
  EXPECT_EQ(f.composer().state().audioDetails.at("song").title, "Night Drive (Edit)");
  delete app;
}

TEST(TrackDetailsSheet, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    const int width = setting.width;
    const double zoom = setting.zoom;
    TrackDetailsSheetFixture s(fileTags(), 2);
    s.type("title", " (Live)", false);
    s.type("genre", "Synthwave");
    const QImage shot = renderZoomed(s.sheet, QSize(std::min(width, 640), 820), zoom);
    testing_support::saveScreenshot(shot, "track-details", setting);
    testing_support::expectThemeBrightness(shot, setting.dark);
    for (const char* words : {"Track details", "(Live)", "Synthwave"})
      testing_support::expectShowsText(s.sheet, QString::fromUtf8(words));
    testing_support::expectNothingPastTheRightEdge(s.sheet);
  });
}

}  // namespace
}  // namespace tolvara

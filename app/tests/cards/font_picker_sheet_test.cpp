// The font picker as a person uses it: searching, picking a built-in, installed or imported
// font, downloading one from the catalogue of a local font service (progress, cancel, failures),
// and the prompts every download goes through.
#include "ui/cards/font_picker_sheet.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "fonts/font_files.h"
#include "fonts/font_storage.h"
#include "state/font_downloads.h"
#include "support/fake_font_catalogue.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/sfnt_builder.h"
#include "support/temp_folder.h"
#include "ui/cards/font_download_prompts.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

namespace fs = std::filesystem;
using testing_support::ComposeFixture;
using testing_support::waitUntil;
using testing_support::whenModal;

const char* const kHarbourFile = "/fontsource/fonts/harbour-sans@5.0.0/latin-700-normal.ttf";

class FontPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::FakeFontFamily harbour;
    harbour.id = "harbour-sans";
    harbour.family = "Harbour Sans";
    harbour.files[400]["latin"] = testing::fontFixture("fixture-regular.ttf");
    harbour.files[700]["latin"] = testing::fontFixture("fixture-bold.ttf");
    service.addFamily(harbour);
    testing::FakeFontFamily quay;
    quay.id = "quay-serif";
    quay.family = "Quay Serif";
    quay.category = "serif";
    quay.files[400]["latin"] = testing::fontFixture("fixture-regular.ttf");
    service.addFamily(quay);

    // The fonts "installed on this computer": one family of two faces.
    for (const char* name : {"fixture-regular.ttf", "fixture-bold.ttf"})
      std::ofstream(installed.path() / name, std::ios::binary) << testing::fontFixture(name);
    CaptionFonts::instance().setInstalledFontDirectories({installed.path()});

    f = std::make_unique<ComposeFixture>();
    FontHttpClient client;
    client.allowLoopbackHttp = true;
    fonts().useService({service.apiBase(), service.filesBase(), service.packagesBase()}, client);
  }

  void setMode(FontDownloadMode mode) {
    f->services->settingsNotifier()->update([mode](const AppSettings& s) {
      AppSettings next = s;
      next.fontDownloads = mode;
      return next;
    });
  }
  FontDownloadMode mode() const { return f->services->settingsNotifier()->state().fontDownloads; }
  FontDownloadsNotifier& fonts() { return *f->services->fontDownloads(); }

  // Opens the picker in the window, as a sheet there, once the installed fonts are read.
  FontPickerSheet* open(FontChoice current = {}, std::optional<std::string> platform = {}) {
    delete sheet;
    chosen.reset();
    cancelled = false;
    sheet = new FontPickerSheet(*f->services, std::move(current), std::move(platform),
                                QStringLiteral("Caption font"), false, &f->window);
    sheet->setGeometry(0, 0, 560, 760);
    sheet->setAutoFillBackground(true);
    sheet->show();
    sheet->raise();
    QObject::connect(sheet, &FontPickerSheet::chosen, [this](const FontChoice& c) { chosen = c; });
    QObject::connect(sheet, &FontPickerSheet::cancelled, [this] { cancelled = true; });
    EXPECT_TRUE(waitUntil([&] { return !child<QLabel>("font-looking")->isVisibleTo(sheet); }));
    f->settle();
    return sheet;
  }

  template <typename T>
  T* child(const QString& name) {
    return sheet->findChild<T*>(name);
  }
  QWidget* body() { return child<QScrollArea>("font-list")->widget(); }
  // The rows of the list as shown, by key.
  std::vector<QString> rows() {
    std::vector<QString> names;
    for (auto* row : body()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
      names.push_back(row->objectName());
    return names;
  }
  std::vector<QString> sections() {
    std::vector<QString> titles;
    for (auto* label : body()->findChildren<QLabel*>("font-section", Qt::FindDirectChildrenOnly))
      titles.push_back(label->text());
    return titles;
  }
  QAbstractButton* row(const QString& name) {
    return body()->findChild<QAbstractButton*>(name, Qt::FindDirectChildrenOnly);
  }
  void search(const QString& text) {
    auto* field = child<QLineEdit>("font-search");
    field->clear();
    QTest::keyClicks(field, text);
    f->settle();
  }
  void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(12, button->height() / 2));
  }
  QAbstractButton* waitForRow(const QString& name) {
    QAbstractButton* found = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (found = row(name)) != nullptr; })) << name.toStdString();
    return found;
  }
  // Answers the next modal dialog by pressing the button with this key.
  static void answerDialog(const QString& key) {
    whenModal<QDialog>([key](QDialog* dialog) {
      auto* button = dialog->findChild<QPushButton*>(key);
      ASSERT_NE(button, nullptr) << key.toStdString();
      button->click();
    });
  }

  testing::FakeFontCatalogue service;
  testing::TempFolder installed;
  std::unique_ptr<ComposeFixture> f;
  FontPickerSheet* sheet = nullptr;
  std::optional<FontChoice> chosen;
  bool cancelled = false;
};

TEST_F(FontPickerTest, SearchNarrowsEveryGroupAndNamesTheSearchWhenNothingMatches) {
  setMode(FontDownloadMode::off);
  open();
  EXPECT_EQ(sections(), (std::vector<QString>{"Built in", "On this device"}));
  EXPECT_EQ(rows(), (std::vector<QString>{"font-builtin-original", "font-builtin-platform",
                                          "font-builtin-tiktokSans", "font-builtin-instagramSans",
                                          "font-builtin-timesNewRoman", "font-builtin-arial",
                                          "font-custom-Fixture Mono"}));
  EXPECT_EQ(row("font-custom-Fixture Mono")->accessibleDescription(), "2 styles");
  EXPECT_EQ(row("font-builtin-platform")->accessibleDescription(),
            "TikTok Sans on TikTok, Instagram Sans on Instagram");
  // Downloads off: nothing speaks of them.
  EXPECT_EQ(child<QLabel>("font-picker-subtitle")->text(),
            "The built-in fonts, the fonts installed on this computer, or a font file you "
            "import.");
  EXPECT_FALSE(child<QPushButton>("font-find-more")->isVisibleTo(sheet));

  const struct {
    const char* typed;
    std::vector<QString> rows;
    std::vector<QString> sections;
  } cases[] = {
      {"ARIAL", {"font-builtin-arial"}, {"Built in"}},
      {"  mono ", {"font-custom-Fixture Mono"}, {"On this device"}},
      {"own", {"font-builtin-platform"}, {"Built in"}},
  };
  for (const auto& c : cases) {
    search(c.typed);
    EXPECT_EQ(rows(), c.rows) << c.typed;
    EXPECT_EQ(sections(), c.sections) << c.typed;
  }

  search("  Zzz Font  ");
  EXPECT_FALSE(child<QScrollArea>("font-list")->isVisibleTo(sheet));
  auto* none = child<QLabel>("font-no-match");
  EXPECT_TRUE(none->isVisibleTo(sheet));
  EXPECT_EQ(none->text(), "No font matches “Zzz Font”.");
}

// The bundled Inter and an installed family of the same name are two rows: each says to a screen
// reader which group it is in, while a name no other row has stays as it is. Tab goes from the
// search down the list to Cancel, also after the list was made again for a search.
TEST_F(FontPickerTest, RowsOfOneNameSayTheirGroupAndTabReadsTheSheetDown) {
  setMode(FontDownloadMode::off);
  std::ofstream(installed.path() / "Inter-Regular.ttf", std::ios::binary)
      << renameFontFamily(testing::fontFixture("fixture-regular.ttf"), "Inter").value();
  CaptionFonts::instance().setInstalledFontDirectories({installed.path()});
  open();
  QApplication::setActiveWindow(&f->window);
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &f->window; }));
  const auto spoken = [&](const QString& key) {
    return QAccessible::queryAccessibleInterface(row(key))->text(QAccessible::Name);
  };
  ASSERT_NE(row("font-custom-Inter"), nullptr);
  EXPECT_EQ(spoken("font-builtin-original"), "Inter, built in");
  EXPECT_EQ(spoken("font-custom-Inter"), "Inter, on this device");
  EXPECT_EQ(spoken("font-builtin-arial"), "Arial");
  EXPECT_EQ(spoken("font-custom-Fixture Mono"), "Fixture Mono");

  for (const char* typed : {"", "i"}) {
    SCOPED_TRACE(std::string("searched: \"") + typed + "\"");
    search(typed);
    std::vector<std::string> expected{"font-search", "font-import"};
    for (const QString& key : rows()) expected.push_back(key.toStdString());
    expected.push_back("font-picker-cancel");
    auto* field = child<QLineEdit>("font-search");
    field->setFocus(Qt::TabFocusReason);
    f->settle();
    // The controls Tab reaches (the list's scrolling body is no control).
    std::vector<std::string> tabbed{"font-search"};
    for (int step = 0; step < 30 && tabbed.back() != "font-picker-cancel"; ++step) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      f->settle();
      QWidget* now = QApplication::focusWidget();
      if (qobject_cast<QAbstractButton*>(now) || qobject_cast<QLineEdit*>(now))
        tabbed.push_back(now->objectName().toStdString());
    }
    EXPECT_EQ(tabbed, expected);
  }
}

// A keyboard user sees which row holds the focus, chosen or not, and hears what the search is.
TEST_F(FontPickerTest, RowsShowTheKeyboardFocusAndTheSearchIsNamed) {
  open();
  QApplication::setActiveWindow(&f->window);
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &f->window; }));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(child<QLineEdit>("font-search"))
                ->text(QAccessible::Name),
            "Search fonts");
  // The list is built again when a font finishes loading: rows are found by name each time and
  // held by guarded pointers.
  f->settle();
  QString plain;
  QString chosen;
  for (auto* row : body()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (row->isChecked() && chosen.isEmpty()) chosen = row->objectName();
    if (!row->isChecked() && plain.isEmpty()) plain = row->objectName();
  }
  for (const QString& name : {plain, chosen}) {
    ASSERT_FALSE(name.isEmpty());
    SCOPED_TRACE(name.toStdString());
    child<QLineEdit>("font-search")->setFocus(Qt::TabFocusReason);
    f->settle();
    QPointer<QAbstractButton> row = body()->findChild<QAbstractButton*>(name);
    ASSERT_TRUE(row);
    const QImage before = row->grab().toImage();
    row->setFocus(Qt::TabFocusReason);
    f->settle();
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->hasFocus());
    EXPECT_NE(row->grab().toImage(), before);
  }
}

TEST_F(FontPickerTest, EachNetworksOwnRowIsDrawnInTheNetworksFont) {
  const struct {
    std::optional<std::string> platform;
    QString family;
  } cases[] = {{"instagram", "Instagram Sans"}, {"tiktok", "TikTok Sans"}, {std::nullopt, "Inter"}};
  for (const auto& c : cases) {
    open({}, c.platform);
    EXPECT_EQ(row("font-builtin-platform")->property("sampleFamily").toString(), c.family)
        << c.platform.value_or("no network");
  }
}

TEST_F(FontPickerTest, PickingARowAnswersItsFontAndKeepsTheBuiltInOneBesideACustomFont) {
  CaptionFontReference current;
  current.family = "fixture mono";  // the installed family, written otherwise
  open(FontChoice{TextCardFont::timesNewRoman, current});
  EXPECT_TRUE(row("font-custom-Fixture Mono")->isChecked()) << "families compare ignoring case";
  EXPECT_FALSE(row("font-builtin-timesNewRoman")->isChecked());

  click(row("font-builtin-arial"));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, (FontChoice{TextCardFont::arial, std::nullopt}));

  open(FontChoice{TextCardFont::timesNewRoman, std::nullopt});
  EXPECT_TRUE(row("font-builtin-timesNewRoman")->isChecked());
  click(row("font-custom-Fixture Mono"));
  ASSERT_TRUE(chosen && chosen->custom);
  EXPECT_EQ(chosen->font, TextCardFont::timesNewRoman);
  EXPECT_EQ(chosen->custom->family, "Fixture Mono");
  ASSERT_TRUE(chosen->custom->path);
  EXPECT_EQ(fs::path(*chosen->custom->path).parent_path(), installed.path());

  open();
  click(child<QPushButton>("font-picker-cancel"));
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(chosen);
}

TEST_F(FontPickerTest, ACaptionStyleKeepsItsBuiltInFontBesideTheChosenCustomFont) {
  // The sheet opens as a dialog over the window; the person picks a row in it.
  const auto pickIn = [](const QString& key) {
    whenModal<QDialog>([key](QDialog* dialog) {
      QAbstractButton* found = nullptr;
      ASSERT_TRUE(waitUntil([&] { return (found = dialog->findChild<QAbstractButton*>(key)); }));
      found->click();
    });
  };
  CaptionStyle style;
  style.font = TextCardFont::platform;
  pickIn("font-custom-Fixture Mono");
  const auto withCustom = showFontPickerSheet(&f->window, *f->services, "instagram", style);
  ASSERT_TRUE(withCustom && withCustom->customFont);
  EXPECT_EQ(withCustom->font, TextCardFont::platform);
  EXPECT_EQ((*withCustom->customFont)["family"], "Fixture Mono");

  pickIn("font-builtin-arial");
  const auto builtIn = showFontPickerSheet(&f->window, *f->services, "instagram", *withCustom);
  ASSERT_TRUE(builtIn);
  EXPECT_EQ(builtIn->font, TextCardFont::arial);
  EXPECT_FALSE(builtIn->customFont);

  pickIn("font-picker-cancel");
  EXPECT_FALSE(showFontPickerSheet(&f->window, *f->services, std::nullopt, style));
}

TEST_F(FontPickerTest, FindMoreFontsAsksFirstAndDownloadingShowsProgressThenChoosesTheFont) {
  ASSERT_EQ(mode(), FontDownloadMode::ask);
  open(FontChoice{TextCardFont::arial, std::nullopt});
  auto* findMore = child<QPushButton>("font-find-more");
  ASSERT_TRUE(findMore->isVisibleTo(sheet));
  EXPECT_EQ(findMore->text(), "Find more fonts");
  EXPECT_TRUE(child<QLabel>("font-picker-subtitle")->text().endsWith(" or download."));

  // "Not now": the question stays for next time, and the normal view with it.
  answerDialog("font-consent-not-now");
  click(findMore);
  f->settle();
  EXPECT_EQ(mode(), FontDownloadMode::ask);
  EXPECT_EQ(findMore->text(), "Find more fonts");
  EXPECT_TRUE(service.requests().empty());

  // "Allow": downloads go on and the catalogue stands alone.
  answerDialog("font-consent-allow");
  click(findMore);
  EXPECT_EQ(mode(), FontDownloadMode::on);
  QAbstractButton* harbour = waitForRow("font-catalog-harbour-sans");
  EXPECT_EQ(findMore->text(), "Show all my fonts");
  EXPECT_EQ(sections(), std::vector<QString>{"Download"});
  EXPECT_EQ(harbour->accessibleName(), "Download Harbour Sans, OFL 1.1, Sans serif");

  std::vector<FontInstallProgress> progress;
  QObject::connect(&fonts(), &FontDownloadsNotifier::changed, sheet, [&] {
    if (const auto it = fonts().state().installs.find("harbour-sans");
        it != fonts().state().installs.end())
      progress.push_back(it->second);
  });
  click(harbour);
  ASSERT_TRUE(waitUntil([&] { return chosen.has_value(); }));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().total, 2) << "the regular and the bold file";
  ASSERT_TRUE(chosen->custom && chosen->custom->source);
  EXPECT_EQ(chosen->font, TextCardFont::arial);
  EXPECT_EQ(chosen->custom->family, "Harbour Sans");
  EXPECT_EQ(chosen->custom->source->id, "harbour-sans");
  EXPECT_EQ(f->toasts->message(), "Harbour Sans is ready to use");

  // Listed once from now on: among the downloaded fonts, not in the catalogue.
  open();
  QAbstractButton* downloaded = waitForRow("font-downloaded-Harbour Sans");
  ASSERT_TRUE(waitUntil([&] { return row("font-catalog-quay-serif") != nullptr; }));
  EXPECT_EQ(row("font-catalog-harbour-sans"), nullptr);
  EXPECT_EQ(downloaded->accessibleDescription(), "OFL 1.1 · 2 weights");
  EXPECT_NE(downloaded->findChild<QAbstractButton*>("font-menu-harbour-sans"), nullptr);
  EXPECT_EQ(sections(),
            (std::vector<QString>{"Built in", "Downloaded", "On this device", "Download"}));
}

TEST_F(FontPickerTest, StoppingADownloadChoosesNothingAndOffersItAgain) {
  setMode(FontDownloadMode::on);
  service.stallAfter(kHarbourFile, 10);
  open();
  click(waitForRow("font-catalog-harbour-sans"));
  QAbstractButton* stop = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    QAbstractButton* r = row("font-catalog-harbour-sans");
    stop = r ? r->findChild<QAbstractButton*>("font-cancel-harbour-sans") : nullptr;
    return stop && r->accessibleDescription().startsWith("Downloading ");
  }));
  EXPECT_TRUE(row("font-catalog-harbour-sans")->accessibleDescription().endsWith(" of 2 files"));
  EXPECT_EQ(stop->toolTip(), "Stop downloading");
  stop->click();
  ASSERT_TRUE(waitUntil([&] {
    QAbstractButton* r = row("font-catalog-harbour-sans");
    return fonts().state().installs.empty() && r &&
           !r->findChild<QAbstractButton*>("font-cancel-harbour-sans");
  }));
  f->settle();
  EXPECT_FALSE(chosen);
  EXPECT_FALSE(f->toasts->showing()) << "a stop is no failure";
  EXPECT_EQ(row("font-catalog-harbour-sans")->accessibleDescription(), "OFL 1.1 · Sans serif");
  EXPECT_FALSE(
      fs::exists(catalogFontsDirectory(f->services->storage()->root()) / "harbour-sans@5.0.0"));
}

TEST_F(FontPickerTest, AFailedDownloadIsToldAndChoosesNothing) {
  setMode(FontDownloadMode::on);
  const fs::path data = f->services->storage()->root();
  const struct {
    const char* name;
    std::function<void()> breakIt;
    QString toast;
  } cases[] = {
      // The service's own sentence, as it is.
      {"service down", [&] { service.answerStatus(kHarbourFile, 500); },
       QString::fromUtf8(kFontServiceUnreachable)},
      // Anything else (here the fonts' folder cannot be made) is caught and named.
      {"no place for the files",
       [&] {
         service.answerNormally(kHarbourFile);
         fs::create_directories(data / "catalog");
         std::ofstream(data / "catalog" / "fonts") << "in the way";
       },
       "Could not download Harbour Sans: "},
  };
  for (const auto& c : cases) {
    c.breakIt();
    open();
    f->toasts->hideCurrent();
    click(waitForRow("font-catalog-harbour-sans"));
    ASSERT_TRUE(waitUntil([&] { return f->toasts->showing(); })) << c.name;
    EXPECT_TRUE(f->toasts->message().startsWith(c.toast)) << f->toasts->message().toStdString();
    EXPECT_TRUE(fonts().state().installs.empty());
    f->settle();
    EXPECT_FALSE(chosen) << c.name;
    EXPECT_FALSE(cancelled);
  }
}

TEST_F(FontPickerTest, TheCurrentFontMissingHereIsOfferedFirstWhileDownloadsAreOffered) {
  // A family no other test downloads: a downloaded font stays registered in the process.
  testing::FakeFontFamily tide;
  tide.id = "tide-mono";
  tide.family = "Tide Mono";
  tide.files[400]["latin"] = testing::fontFixture("fixture-regular.ttf");
  service.addFamily(tide);
  CaptionFontReference missing;
  missing.family = "Tide Mono";
  missing.source = CatalogFontSource{"tide-mono", "5.0.0", 48000};
  for (const FontDownloadMode m : {FontDownloadMode::off, FontDownloadMode::ask}) {
    setMode(m);
    open(FontChoice{TextCardFont::original, missing});
    f->settle();
    if (m == FontDownloadMode::off) {
      EXPECT_EQ(row("font-picker-missing"), nullptr);
      continue;
    }
    QAbstractButton* offer = waitForRow("font-picker-missing");
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(sections().front(), "Not on this device");
    EXPECT_EQ(rows().front(), "font-picker-missing");
    EXPECT_EQ(offer->accessibleDescription(), "Download Tide Mono (48.0 kB)");
    answerDialog("font-consent-allow");
    click(offer);
    ASSERT_TRUE(waitUntil([&] { return chosen.has_value(); }));
    ASSERT_TRUE(chosen->custom);
    EXPECT_EQ(chosen->custom->family, "Tide Mono");
  }
}

TEST_F(FontPickerTest, ImportingAFontFileChoosesItAndAFileThatIsNoFontIsTold) {
  open(FontChoice{TextCardFont::tiktokSans, std::nullopt});
  auto* import = child<QPushButton>("font-import");
  EXPECT_EQ(import->text(), "Import a font file…");
  {
    FontPickerSheet compact(*f->services, {}, std::nullopt, "Caption font", true);
    EXPECT_EQ(compact.findChild<QPushButton*>("font-import")->text(), "Import…");
  }

  testing::TempFolder picked;
  const fs::path notAFont = picked.path() / "notes.ttf";
  std::ofstream(notAFont) << "just words";
  sheet->setFilePicker([&](QWidget*) { return QString::fromStdString(notAFont.string()); });
  import->click();
  ASSERT_TRUE(waitUntil([&] { return f->toasts->showing(); }));
  EXPECT_FALSE(chosen);
  EXPECT_TRUE(import->isEnabled());
  EXPECT_EQ(import->text(), "Import a font file…");

  const fs::path font = picked.path() / "fixture-regular.ttf";
  std::ofstream(font, std::ios::binary) << testing::fontFixture("fixture-regular.ttf");
  sheet->setFilePicker([&](QWidget*) { return QString::fromStdString(font.string()); });
  import->click();
  ASSERT_TRUE(waitUntil([&] { return chosen.has_value(); }));
  ASSERT_TRUE(chosen->custom);
  EXPECT_EQ(chosen->font, TextCardFont::tiktokSans);
  EXPECT_EQ(chosen->custom->family, "Fixture Mono");
  EXPECT_TRUE(chosen->custom->fileId);

  // Listed under "Imported" from now on.
  open();
  ASSERT_TRUE(waitUntil([&] {
    const auto s = sections();
    return std::find(s.begin(), s.end(), "Imported") != s.end();
  }));
}

TEST_F(FontPickerTest, ACatalogueProblemOffersTryAgainAndTheFiltersNarrowTheList) {
  setMode(FontDownloadMode::on);
  service.answerStatus("/v1/fonts", 500);
  open();
  QLabel* problem = nullptr;
  ASSERT_TRUE(
      waitUntil([&] { return (problem = body()->findChild<QLabel*>("font-catalog-problem")); }));
  EXPECT_EQ(problem->text(), QString::fromUtf8(kFontServiceUnreachable));
  EXPECT_NE(row("font-builtin-arial"), nullptr) << "the user's own fonts stay usable";

  service.answerNormally("/v1/fonts");
  auto* retry = body()->findChild<QPushButton*>("font-catalog-retry");
  ASSERT_NE(retry, nullptr);
  retry->click();
  waitForRow("font-catalog-quay-serif");
  EXPECT_EQ(body()->findChild<QLabel*>("font-catalog-problem"), nullptr);

  // A kind from the chip's menu leaves only the fonts of that kind.
  auto* kind = body()->findChild<QAbstractButton*>("font-filter-category");
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->text(), "Any kind");
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    poll->stop();
    poll->deleteLater();
    for (QAction* action : menu->actions())
      if (action->text() == "Serif") menu->setActiveAction(action);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  poll->start();
  kind->click();
  ASSERT_TRUE(waitUntil([&] { return row("font-catalog-harbour-sans") == nullptr; }));
  EXPECT_NE(row("font-catalog-quay-serif"), nullptr);
  EXPECT_EQ(body()->findChild<QAbstractButton*>("font-filter-category")->text(), "Serif");
}

TEST_F(FontPickerTest, DownloadPromptsFollowTheSetting) {
  CaptionFontReference font;
  font.family = "Harbour Sans";
  font.source = CatalogFontSource{"harbour-sans", "5.0.0", std::nullopt};
  EXPECT_EQ(fontDownloadLabel(font), "Download Harbour Sans");

  // Off: no question, no download, no button.
  setMode(FontDownloadMode::off);
  auto* button = new MissingFontDownloadButton(*f->services, font, &f->window);
  std::optional<std::optional<CaptionFontReference>> answer;
  downloadFontWithPrompts(&f->window, *f->services, "harbour-sans",
                          [&](std::optional<CaptionFontReference> got) { answer = got; });
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
  EXPECT_TRUE(service.requests().empty());
  EXPECT_FALSE(button->isVisibleTo(&f->window));
  EXPECT_FALSE(canOfferFontDownload(*f->services, font));

  // On: the button shows, and says so while the same font downloads from anywhere.
  setMode(FontDownloadMode::on);
  f->settle();
  EXPECT_TRUE(button->isVisibleTo(&f->window));
  auto* push = button->findChild<QPushButton*>("font-missing-download");
  EXPECT_EQ(push->text(), "Download Harbour Sans");
  service.stallAfter(kHarbourFile, 10);
  answer.reset();
  downloadFontWithPrompts(&f->window, *f->services, "harbour-sans",
                          [&](std::optional<CaptionFontReference> got) { answer = got; });
  ASSERT_TRUE(waitUntil([&] { return !push->isEnabled(); }));
  EXPECT_EQ(push->text(), "Downloading Harbour Sans…");
  fonts().cancelInstall("harbour-sans");
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
  EXPECT_TRUE(push->isEnabled());
}

TEST_F(FontPickerTest, AFontThatCannotBePlannedIsNamedAsPeopleKnowIt) {
  setMode(FontDownloadMode::on);
  std::optional<std::optional<CaptionFontReference>> answer;
  f->toasts->hideCurrent();
  downloadFontWithPrompts(&f->window, *f->services, "no-such-font",
                          [&](std::optional<CaptionFontReference> got) { answer = got; });
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
  ASSERT_TRUE(waitUntil([&] { return f->toasts->showing(); }));
  EXPECT_FALSE(f->toasts->message().contains(QStringLiteral("no-such-font")))
      << f->toasts->message().toStdString();
}

TEST_F(FontPickerTest, AFontWithEveryWeightOnlySaysSo) {
  setMode(FontDownloadMode::on);
  std::optional<std::optional<CaptionFontReference>> answer;
  downloadFontWithPrompts(&f->window, *f->services, "quay-serif",
                          [&](std::optional<CaptionFontReference> got) { answer = got; });
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  ASSERT_TRUE(*answer);
  const std::vector<DownloadedFont> downloaded =
      listDownloadedFonts(f->services->storage()->root());
  ASSERT_EQ(downloaded.size(), 1u);
  f->toasts->hideCurrent();
  showAddFontWeightsDialog(&f->window, *f->services, downloaded.front());
  ASSERT_TRUE(waitUntil([&] { return f->toasts->showing(); }));
  EXPECT_EQ(f->toasts->message(), "Quay Serif has no more weights");
}

TEST_F(FontPickerTest, MoreWeightsAreChosenAndTheLicenceIsShown) {
  testing::FakeFontFamily cove;
  cove.id = "cove-sans";
  cove.family = "Cove Sans";
  for (const int weight : {300, 400, 700})
    cove.files[weight]["latin"] = testing::fontFixture("fixture-regular.ttf");
  service.addFamily(cove);
  setMode(FontDownloadMode::on);
  std::optional<std::optional<CaptionFontReference>> answer;
  downloadFontWithPrompts(&f->window, *f->services, "cove-sans",
                          [&](std::optional<CaptionFontReference> got) { answer = got; });
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  ASSERT_TRUE(*answer) << f->toasts->message().toStdString();
  const auto downloaded = [&] {
    for (const DownloadedFont& font : listDownloadedFonts(f->services->storage()->root()))
      if (font.id == "cove-sans") return font;
    return DownloadedFont{};
  };
  ASSERT_EQ(downloaded().weights(), (std::vector<int>{400, 700}));

  // Only the weight missing here is offered; "Download" waits for a tick.
  bool addWasOff = false;
  whenModal<QDialog>([&](QDialog* dialog) {
    EXPECT_EQ(dialog->findChild<QCheckBox*>("font-weight-400"), nullptr);
    auto* add = dialog->findChild<QPushButton*>("font-weights-add");
    addWasOff = !add->isEnabled();
    dialog->findChild<QCheckBox*>("font-weight-300")->click();
    add->click();
  });
  f->toasts->hideCurrent();
  showAddFontWeightsDialog(&f->window, *f->services, downloaded());
  ASSERT_TRUE(waitUntil([&] { return f->toasts->message() == "Cove Sans has more weights now"; }));
  EXPECT_TRUE(addWasOff);
  EXPECT_EQ(downloaded().weights(), (std::vector<int>{300, 400, 700}));

  QString title, text;
  whenModal<QDialog>([&](QDialog* dialog) {
    title = dialog->windowTitle();
    text = dialog->findChild<QPlainTextEdit*>("font-licence-text")->toPlainText();
    dialog->findChild<QPushButton*>("font-licence-close")->click();
  });
  showFontLicenseDialog(&f->window, *f->services, downloaded());
  ASSERT_TRUE(waitUntil([&] { return !title.isEmpty(); }));
  EXPECT_EQ(title, "Cove Sans: OFL 1.1");
  EXPECT_EQ(text.toStdString(), cove.licence);
}

TEST_F(FontPickerTest, Screenshots) {
  setMode(FontDownloadMode::on);
  testing_support::forEachScreenshotSetting([&](const testing_support::ScreenshotSetting& s) {
    if (s.zoom != 1.0) return;
    CaptionFontReference current;
    current.family = "Fixture Mono";
    open(FontChoice{TextCardFont::original, current}, "instagram");
    waitForRow("font-catalog-quay-serif");
    f->settle();
    const QImage shot = renderZoomed(sheet, QSize(std::min(s.width, 560), 760), s.zoom);
    testing_support::saveScreenshot(shot, "font-picker", s);
    testing_support::expectThemeBrightness(shot, s.dark);
    testing_support::expectShownWithin(sheet, QStringLiteral("font-catalog-quay-serif"));
    testing_support::expectNothingPastTheRightEdge(sheet);
  });
}

}  // namespace
}  // namespace tolvara

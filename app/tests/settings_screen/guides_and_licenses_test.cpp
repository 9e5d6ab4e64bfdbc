// The settings page's ways to read more: bundled guides and the licence page.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "settings_fixture.h"
#include "state/license_registry.h"
#include "ui/settings/licenses_dialog.h"
#include "ui/sheets/guide_sheet.h"
#include "widgets/toast.h"

namespace tolvara::settings_tests {
namespace {

struct OpenedGuide {
  QString name;
  QString asset;
};

TEST(SettingsGuides, EachGuideButtonOpensAGuideTheApplicationCarries) {
  SettingsFixture f;
  std::vector<OpenedGuide> opened;
  SettingsScreenHooks hooks;
  hooks.openGuide = [&](QWidget*, const QString& name, const QString& asset) {
    opened.push_back({name, asset});
  };
  f.open(hooks);
  f.click("about-platforms");
  // The media host editor shows its buttons once a host is chosen.
  f.click("media-host-litterbox");
  f.click("media-host-guide");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].name, "platforms");
  EXPECT_EQ(opened[0].asset, "platforms.md");
  EXPECT_EQ(opened[1].name, "media-hosts");
  EXPECT_EQ(opened[1].asset, "media-hosts.md");
  for (const auto& guide : opened) {
    const auto text = loadGuideAsset(guide.asset);
    ASSERT_TRUE(text.has_value()) << guide.asset.toStdString();
    EXPECT_TRUE(text->startsWith("# ")) << guide.asset.toStdString();
  }
}

TEST(SettingsGuides, TheMediaHostGuideCoversEveryHostTheSectionOffers) {
  const auto text = loadGuideAsset("media-hosts.md");
  ASSERT_TRUE(text.has_value());
  for (const char* host : {"Litterbox", "Catbox", "S3-compatible bucket", "WebDAV", "My own links"})
    EXPECT_TRUE(text->contains(QString::fromUtf8(host))) << host;
}

// This copy has no extension files: the section, its "Show extension files" and the guide the
// section opens all say so, and the guide says how to load a copy of the extension.
TEST(SettingsGuides, TheBrowserExtensionTextsAgreeThatNoFilesComeWithThisCopy) {
  SettingsFixture f;
  std::vector<OpenedGuide> opened;
  SettingsScreenHooks hooks;
  hooks.openGuide = [&](QWidget*, const QString& name, const QString& asset) {
    opened.push_back({name, asset});
  };
  f.open(hooks, QString("Browser extension"));
  QStringList shown;
  for (auto* label : f.window.findChildren<QLabel*>()) shown << label->text();
  const QString all = shown.join('\n');
  EXPECT_FALSE(all.contains("bundled")) << all.toStdString();
  EXPECT_TRUE(all.contains("This copy of TOLVARA comes without the extension."));
  f.click("browser-extension-files");
  auto* toasts = f.toasts;
  ASSERT_NE(toasts, nullptr);
  EXPECT_TRUE(toasts->message().startsWith("This copy of TOLVARA has no extension files."));
  EXPECT_TRUE(toasts->message().contains("The guide says how to load"));
  f.click("browser-extension-guide");
  ASSERT_EQ(opened.size(), 1u);
  const auto guide = loadGuideAsset(opened[0].asset);
  ASSERT_TRUE(guide.has_value());
  EXPECT_FALSE(guide->contains("holds the extension that comes with TOLVARA"));
  EXPECT_TRUE(guide->contains("comes without the extension files"));
  for (const char* step : {"Load unpacked", "Load Temporary", "manifest.json"})
    EXPECT_TRUE(guide->contains(step)) << step;
}

LicensesDialog* openLicenses(SettingsFixture& f) {
  f.click("about-licenses");
  LicensesDialog* dialog = nullptr;
  EXPECT_TRUE(waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<LicensesDialog*>(w); d && d->isVisible()) dialog = d;
    return dialog != nullptr;
  }));
  return dialog;
}

TEST(LicensesPage, ListsEveryRegisteredPackageAndShowsItsTextLiterally) {
  QTemporaryDir docs;
  const std::filesystem::path root = docs.path().toStdString();
  std::filesystem::create_directories(root / "libqt6core6");
  std::ofstream(root / "libqt6core6" / "copyright") << "Qt <b>LGPL-3</b> text\n";
  registerLinkedLibraryLicenses(root);
  registerLicense({{"Broken package"},
                   []() -> std::string { throw std::runtime_error("notice.txt is missing"); }});

  SettingsFixture f;
  f.open();
  LicensesDialog* dialog = openLicenses(f);
  ASSERT_NE(dialog, nullptr);
  auto* list = dialog->packages();
  auto rowOf = [&](const QString& name) {
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text() == name) return i;
    return -1;
  };
  for (const char* name : {"Qt 6", "OpenSSL", "FFmpeg", "Poppler", "Broken package"})
    EXPECT_GE(rowOf(name), 0) << name;

  list->setCurrentRow(rowOf("Qt 6"));
  EXPECT_EQ(dialog->text()->toPlainText(), "Qt <b>LGPL-3</b> text\n");
  // A package whose file is not installed says so instead of showing an empty page.
  list->setCurrentRow(rowOf("OpenSSL"));
  EXPECT_TRUE(dialog->text()->toPlainText().startsWith("Could not read this licence: "));
  list->setCurrentRow(rowOf("Broken package"));
  EXPECT_EQ(dialog->text()->toPlainText(), "Could not read this licence: notice.txt is missing");
  dialog->close();
}

}  // namespace
}  // namespace tolvara::settings_tests

// The frame follows what the desktop says while it runs: its light or dark switch and its
// animation switch, as the settings portal announces them, and the render-warning bar.
#include <gtest/gtest.h>

#include <QDBusVariant>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "media/missing_font_offers.h"
#include "media/render_warnings.h"
#include "support/shown_text.h"
#include "support/screenshots.h"
#include "theme/desktop_appearance.h"
#include "theme/theme.h"
#include "ui/app_frame_fixture.h"
#include "ui/shell/render_warning_banner.h"
#include "ui/shell/shell_banners.h"
#include "util/byte_size_text.h"

namespace tolvara {
namespace {

using testing_support::AppFrameFixture;
using testing_support::shownText;
using testing_support::shownToolTip;

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnome = QStringLiteral("org.gnome.desktop.interface");

// As the portal's SettingChanged signal delivers a value: wrapped in a D-Bus variant.
void portalSays(const QString& group, const QString& key, const QVariant& value) {
  ASSERT_TRUE(QMetaObject::invokeMethod(&DesktopAppearance::instance(), "portalSettingChanged",
                                        Q_ARG(QString, group), Q_ARG(QString, key),
                                        Q_ARG(QDBusVariant, QDBusVariant(value))));
}

struct DesktopLook : ::testing::Test {
  void SetUp() override {
    qunsetenv("TOLVARA_COLOR_SCHEME");
    qunsetenv("TOLVARA_REDUCE_MOTION");
    DesktopAppearance::instance().reset();
  }
  void TearDown() override { DesktopAppearance::instance().reset(); }
};

TEST_F(DesktopLook, TheSystemThemeFollowsTheDesktopSwitchWhileRunning) {
  AppFrameFixture f;  // theme mode "system"
  portalSays(kAppearance, QStringLiteral("color-scheme"), 1u);
  EXPECT_TRUE(currentTheme().tl.isDark);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), currentTheme().tl.background);
  EXPECT_EQ(currentTheme().tl.background, QColor(0x0D, 0x09, 0x16));

  portalSays(kAppearance, QStringLiteral("color-scheme"), 2u);
  EXPECT_FALSE(currentTheme().tl.isDark);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xF6, 0xF4, 0xFA));

  // A setting the user chose outright wins over the desktop.
  f.services->settingsNotifier()->update(
      [](const AppSettings& s) {
        AppSettings next = s;
        next.themeMode = ThemeModeSetting::light;
        return next;
      },
      {});
  ASSERT_TRUE(testing_support::waitUntil([&] {
    return f.services->settingsNotifier()->state().themeMode == ThemeModeSetting::light;
  }));
  portalSays(kAppearance, QStringLiteral("color-scheme"), 1u);
  EXPECT_FALSE(currentTheme().tl.isDark);
}

TEST_F(DesktopLook, AnimationsFollowTheDesktopSwitch) {
  AppFrameFixture f;
  EXPECT_FALSE(currentTheme().reduceMotion);
  portalSays(kGnome, QStringLiteral("enable-animations"), false);
  EXPECT_TRUE(currentTheme().reduceMotion);
  EXPECT_EQ(currentTheme().motion(240), 0);
  portalSays(kGnome, QStringLiteral("enable-animations"), true);
  EXPECT_FALSE(currentTheme().reduceMotion);
  // Settings of other groups, and values of the wrong kind, change nothing.
  portalSays(QStringLiteral("org.gnome.desktop.a11y"), QStringLiteral("enable-animations"), false);
  portalSays(kGnome, QStringLiteral("enable-animations"), QStringLiteral("no"));
  EXPECT_FALSE(currentTheme().reduceMotion);
}

TEST(DesktopAppearanceValues, ColourSchemeValues) {
  DesktopAppearance& look = DesktopAppearance::instance();
  qunsetenv("TOLVARA_COLOR_SCHEME");
  const struct {
    QVariant value;
    std::optional<bool> dark;
  } cases[] = {{1u, true},
               {2u, false},
               {0u, std::nullopt},
               {7u, std::nullopt},
               {QStringLiteral("dark"), std::nullopt}};
  for (const auto& c : cases) {
    look.reset();
    look.applyPortalSetting(kAppearance, QStringLiteral("color-scheme"), c.value);
    EXPECT_EQ(look.prefersDark(), c.dark) << c.value.toString().toStdString();
  }
  // The portal's Read answers the value inside a second variant.
  look.reset();
  look.applyPortalSetting(kAppearance, QStringLiteral("color-scheme"),
                          QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))));
  EXPECT_EQ(look.prefersDark(), true);
  // The environment pins the answer.
  qputenv("TOLVARA_COLOR_SCHEME", "light");
  EXPECT_EQ(look.prefersDark(), false);
  qunsetenv("TOLVARA_COLOR_SCHEME");
  look.reset();
}

// ---- The render-warning bar ------------------------------------------------------------------

MissingFontOffer offerOf(const QString& family, const QString& usage, bool catalogue,
                         std::optional<std::int64_t> bytes = std::nullopt) {
  MissingFontOffer offer;
  offer.font.family = family.toStdString();
  if (catalogue)
    offer.font.source =
        CatalogFontSource{.id = family.toLower().toStdString(), .version = "5.0.0", .bytes = bytes};
  offer.usage = usage;
  return offer;
}

QStringList buttonNames(QWidget* banner) {
  QApplication::processEvents();  // buttons added to a shown bar appear on the next turn
  QStringList names;
  for (auto* button : banner->findChildren<QPushButton*>())
    if (!button->isHidden()) names << button->objectName();
  return names;
}

TEST(RenderWarningBar, CollectsWarningsAndFontOffersAndDismissesThem) {
  FontDownloadMode mode = FontDownloadMode::ask;
  std::vector<QString> asked;
  std::function<void(bool)> finish;
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  RenderWarningBanner& banner = *new RenderWarningBanner(
      [&] { return mode; },
      [&](QWidget*, const CaptionFontReference& font, std::function<void(bool)> done) {
        asked.push_back(QString::fromStdString(font.family));
        finish = std::move(done);
      },
      &page);
  column->addWidget(&banner);
  page.resize(900, 300);
  page.show();
  EXPECT_TRUE(banner.isHidden());

  // Sentences arrive through the shared streams; the same sentence shows once.
  reportRenderWarning(QStringLiteral("The video for Mastodon was made without its caption."));
  reportRenderWarning(QStringLiteral("The video for Mastodon was made without its caption."));
  MissingFontOffers::instance().publish(
      offerOf("Lobster", "the caption on the photo", true, 120000));
  MissingFontOffers::instance().publish(offerOf("Lobster", "the text card", true, 120000));
  MissingFontOffers::instance().publish(offerOf("Corporate Sans", "the text card", false));
  EXPECT_FALSE(banner.isHidden());
  const QStringList lines = {
      "The video for Mastodon was made without its caption.",
      "The font Lobster is not on this device, so the caption on the photo uses the default font.",
      "The font Lobster is not on this device, so the text card uses the default font.",
      "The font Corporate Sans is not on this device, so the text card uses the default font. "
      "Install or import Corporate Sans here to use it."};
  EXPECT_EQ(banner.lines(), lines);
  EXPECT_EQ(shownText(banner.findChild<QLabel*>("render-warning-text")), lines.join('\n'));
  // One button per family that can be downloaded, then Dismiss.
  EXPECT_EQ(buttonNames(&banner), (QStringList{"font-offer-lobster", "render-warning-dismiss"}));
  EXPECT_EQ(banner.findChild<QPushButton*>("font-offer-lobster")->text(),
            "Download Lobster (" + QString::fromStdString(formatBytes(120000)) + ")");

  // A download that fails leaves everything; one that arrives drops that font's lines.
  banner.findChild<QPushButton*>("font-offer-lobster")->click();
  ASSERT_EQ(asked, std::vector<QString>{"Lobster"});
  finish(false);
  EXPECT_EQ(banner.lines().size(), 4);
  banner.findChild<QPushButton*>("font-offer-lobster")->click();
  finish(true);
  EXPECT_EQ(banner.lines(), (QStringList{lines[0], lines[3]}));
  EXPECT_EQ(buttonNames(&banner), QStringList{"render-warning-dismiss"});

  banner.findChild<QPushButton*>("render-warning-dismiss")->click();
  EXPECT_TRUE(banner.isHidden());
  EXPECT_TRUE(banner.lines().isEmpty());

  // With downloads off every font line says how to get the font by hand, and no button offers it.
  mode = FontDownloadMode::off;
  MissingFontOffers::instance().publish(offerOf("Lobster", "the text card", true));
  EXPECT_EQ(banner.lines(),
            QStringList{"The font Lobster is not on this device, so the text card uses the "
                        "default font. Install or import Lobster here to use it."});
  EXPECT_EQ(buttonNames(&banner), QStringList{"render-warning-dismiss"});
}

TEST(RenderWarningBar, TheFrameShowsItAbovePagesAndMarkupStaysText) {
  qunsetenv("TOLVARA_COLOR_SCHEME");
  AppFrameFixture f;
  auto* banner = f.app->findChild<RenderWarningBanner*>("render-warning-banner");
  ASSERT_NE(banner, nullptr);
  EXPECT_FALSE(banner->isVisible());
  const QString markup = QStringLiteral("<b>Font</b><img src='missing-picture.png'> lost");
  reportRenderWarning(markup);
  EXPECT_TRUE(banner->isVisible());
  EXPECT_EQ(shownText(banner->findChild<QLabel*>("render-warning-text")), markup);
  // No font can be fetched from the frame yet: a catalogue font is named, not offered.
  MissingFontOffers::instance().publish(offerOf("Lobster", "the text card", true));
  EXPECT_TRUE(banner->lines().last().endsWith("Install or import Lobster here to use it."));
}

TEST(ShellBannerText, ShowsMarkupLiterallyInTextAndToolTip) {
  ShellBanner banner(QStringLiteral("b"), TlIcon::warning, QStringLiteral("warning"));
  const QString markup = QStringLiteral("<b>Locked</b><img src='missing-picture.png'> keyring");
  banner.setText(markup);
  EXPECT_EQ(shownText(banner.findChild<QLabel*>("b-text")), markup);
  EXPECT_EQ(shownToolTip(banner.findChild<QLabel*>("b-text")->toolTip()), markup);
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {
// Pictures for a person to look at: the frame with the render-warning bar, light and dark.
TEST(RenderWarningBarScreens, Screenshots) {
  const QString folder = testing_support::screenshotFolder();
  for (const char* scheme : {"light", "dark"}) {
    qputenv("TOLVARA_COLOR_SCHEME", scheme);
    DesktopAppearance::instance().reset();
    testing_support::AppFrameFixture f;
    reportRenderWarning(
        QStringLiteral("The photo for Bluesky was made without its caption style."));
    MissingFontOffer offer;
    offer.font.family = "Lobster";
    offer.font.source = CatalogFontSource{.id = "lobster", .version = "5.0.0", .bytes = 120000};
    offer.usage = QStringLiteral("the caption on the photo");
    MissingFontOffers::instance().publish(offer);
    QApplication::processEvents();
    const QString path =
        QDir(folder).absoluteFilePath(QStringLiteral("render-warning-%1.png").arg(scheme));
    EXPECT_TRUE(f.app->grab().save(path));
    std::printf("screenshot: %s\n", qPrintable(path));
  }
  qunsetenv("TOLVARA_COLOR_SCHEME");
  DesktopAppearance::instance().reset();
}
}  // namespace
}  // namespace tolvara

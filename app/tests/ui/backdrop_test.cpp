// The background picture and the see-through chrome: the legibility rules as tables, the
// picture's preparation, the backdrop's keeping in step with the window, and screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <atomic>

#include "state/app_settings.h"
#include "support/wait_until.h"
#include "support/screenshots.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "ui/app_frame_fixture.h"
#include "ui/compose/compose_screen.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/nav_history.h"
#include "ui/shell/router.h"
#include "ui/shell/shell_chrome.h"
#include "ui/shell/shell_empty_state.h"
#include "ui/shell/shell_model.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/app_backdrop.h"
#include "widgets/backdrop_legibility.h"
#include "widgets/backdrop_picture.h"
#include "widgets/page_layout.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

void applyBackdropLook(bool dark, NavigationChromeStyle chrome = NavigationChromeStyle::brand) {
  AppSettings settings;
  settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
  settings.navigationChrome = chrome;
  TolvaraApp::applyTheme(settings);
}

QByteArray uniformPixels(const QColor& color, int count) {
  QByteArray bytes;
  for (int i = 0; i < count; ++i) {
    bytes.append(static_cast<char>(color.red()));
    bytes.append(static_cast<char>(color.green()));
    bytes.append(static_cast<char>(color.blue()));
    bytes.append(static_cast<char>(255));
  }
  return bytes;
}

QByteArray backdropPng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A busy picture: diagonal stripes of strong colours.
QImage busyPicture(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter p(&image);
  const QColor colours[] = {QColor::fromRgb(0xFF3B30), QColor::fromRgb(0xFFFF00),
                            QColor::fromRgb(0x0A84FF), QColor::fromRgb(0xFFFFFF),
                            QColor::fromRgb(0x000000), QColor::fromRgb(0x34C759)};
  for (int x = -size.height(); x < size.width(); x += 40) {
    p.setPen(QPen(colours[((x / 40) % 6 + 6) % 6], 40));
    p.drawLine(x, 0, x + size.height(), size.height());
  }
  return image;
}

// ---- Legibility rules --------------------------------------------------------------------------

TEST(BackdropLegibility, ScrimOpacityTable) {
  const QColor lightBackground = QColor::fromRgb(0xF6F4FA), darkText = QColor::fromRgb(0x170B2B),
               mutedText = QColor::fromRgb(0x5F5670);
  struct Case {
    const char* name;
    QByteArray pixels;
    double expectedAtMost;
    double expectedAtLeast;
  };
  QByteArray oneBadIn200 = uniformPixels(lightBackground, 199) + uniformPixels(Qt::black, 1);
  QByteArray twoBadIn200 = uniformPixels(lightBackground, 198) + uniformPixels(Qt::black, 2);
  const Case cases[] = {
      {"empty sample", QByteArray(), 0, 0},
      {"the background itself", uniformPixels(lightBackground, 64), 0, 0},
      {"white paper", uniformPixels(Qt::white, 64), 0, 0},
      {"one dark pixel in 200 is allowed", oneBadIn200, 0, 0},
      {"two dark pixels in 200 are not", twoBadIn200, 1, 0.5},
      {"black", uniformPixels(Qt::black, 64), 1, 0.5},
  };
  for (const Case& c : cases) {
    const double a = legibleScrimOpacity(c.pixels, lightBackground, {darkText, mutedText}, 4.5);
    EXPECT_LE(a, c.expectedAtMost) << c.name;
    EXPECT_GE(a, c.expectedAtLeast) << c.name;
  }
  // The answer is legible and the bisection lands within 1/1024 of the least opacity.
  const double a =
      legibleScrimOpacity(uniformPixels(Qt::black, 4), lightBackground, {darkText, mutedText}, 4.5);
  const auto composite = [&](double opacity) {
    return layerOver(lightBackground, opacity, Qt::black);
  };
  const double cap = 0.97 * contrastRatio(mutedText, lightBackground);
  EXPECT_GE(contrastRatio(mutedText, composite(a)), std::min(4.5, cap) - 0.01);
  EXPECT_LT(contrastRatio(mutedText, composite(a - 1.0 / 512)), std::min(4.5, cap));
}

TEST(BackdropLegibility, HighContrastNeedsAtLeastAsMuchScrim) {
  const QImage picture = busyPicture(QSize(160, 90)).convertToFormat(QImage::Format_RGBA8888);
  const QByteArray pixels(reinterpret_cast<const char*>(picture.constBits()),
                          picture.sizeInBytes());
  for (bool dark : {false, true}) {
    const TlColors tl = dark ? TlColors::dark() : TlColors::light();
    const double normal = legibleScrimOpacity(pixels, tl.background, {tl.text, tl.textMuted}, 4.5);
    const double high = legibleScrimOpacity(pixels, tl.background, {tl.text, tl.textMuted}, 7.0);
    EXPECT_GT(normal, 0) << dark;
    EXPECT_GE(high, normal) << dark;
  }
}

TEST(BackdropLegibility, ColoursMoveTowardsTheTextUntilTheyRead) {
  for (bool dark : {false, true}) {
    const TlColors tl = dark ? TlColors::dark() : TlColors::light();
    const double muted = relativeLuminance(tl.textMuted);
    // A colour already beyond the muted text stays as it is.
    EXPECT_EQ(legibleOverBackdrop(tl.text, tl), tl.text) << dark;
    // The background colour itself moves until it is as far from the background as muted text.
    const QColor moved = legibleOverBackdrop(tl.background, tl);
    EXPECT_NE(moved, tl.background) << dark;
    if (dark)
      EXPECT_GE(relativeLuminance(moved), muted);
    else
      EXPECT_LE(relativeLuminance(moved), muted);
  }
}

TEST(BackdropLegibility, ChromeRegionsAndThePixelsUnderThem) {
  struct Case {
    ChromePlacement placement;
    double extent;
    QMarginsF insets;
    QRectF region;
  };
  const QSizeF window(1000, 600);
  const Case cases[] = {
      {ChromePlacement::side, 264, {}, QRectF(0, 0, 264, 600)},
      {ChromePlacement::side, 88, QMarginsF(10, 0, 0, 0), QRectF(0, 0, 98, 600)},
      {ChromePlacement::bottom, 68, {}, QRectF(0, 532, 1000, 68)},
      {ChromePlacement::bottom, 68, QMarginsF(0, 0, 0, 20), QRectF(0, 512, 1000, 88)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chromeRegion(c.placement, c.extent, window, c.insets), c.region);

  // A 4 × 2 sample (left half red, right half blue) over a 400 × 200 window: each sample pixel
  // covers 100 × 100. The left 100 pixels are the first column of both rows, under the scrim.
  QByteArray pixels;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      pixels += uniformPixels(x < 2 ? QColor(Qt::red) : QColor(Qt::blue), 1);
  BackdropSampling sampling{std::make_shared<const QByteArray>(pixels), 4, QColor(Qt::white), 0.5};
  const QByteArray under = pixelsUnderRegion(sampling, QSizeF(400, 200), QRectF(0, 0, 100, 200));
  ASSERT_EQ(under.size(), 2 * 4);
  EXPECT_EQ(static_cast<unsigned char>(under[0]), 255);  // red under half white
  EXPECT_EQ(static_cast<unsigned char>(under[1]), 128);
  EXPECT_EQ(static_cast<unsigned char>(under[2]), 128);
  EXPECT_EQ(static_cast<unsigned char>(under[3]), 255);
  // Edges round outwards: 1 pixel more than one column takes two.
  EXPECT_EQ(pixelsUnderRegion(sampling, QSizeF(400, 200), QRectF(0, 0, 101, 100)).size(), 2 * 4);
  // A window wider than the sample's shape: cover crops top and bottom, centred.
  EXPECT_EQ(pixelsUnderRegion(sampling, QSizeF(800, 200), QRectF(0, 0, 200, 200)).size(), 2 * 4);
}

// ---- Preparing the picture
// -----------------------------------------------------------------------

TEST(BackdropPicture, DecodesOnlyAsLargeAsTheBucketNeeds) {
  const QByteArray png = backdropPng(busyPicture(QSize(1000, 500)));
  struct Case {
    double sigma;
    QSize bucket;
    QSize decoded;
  };
  const Case cases[] = {
      {0, QSize(512, 256), QSize(512, 256)},     // cover scale 0.512
      {20, QSize(512, 256), QSize(256, 128)},    // strong blur: halved again
      {0, QSize(2560, 1536), QSize(1000, 500)},  // never larger than the picture
      {0, QSize(256, 512), QSize(1000, 500)},    // cover by height: 1.024, capped at 1
  };
  for (const Case& c : cases) {
    const PreparedBackdrop prepared = prepareBackdrop(png, c.sigma, c.bucket);
    EXPECT_EQ(prepared.image.size(), c.decoded) << c.sigma;
    EXPECT_EQ(prepared.sampleWidth, 160);
    EXPECT_EQ(prepared.pixels->size(), 160 * 80 * 4);
  }
  EXPECT_THROW(prepareBackdrop(QByteArray("not a picture"), 0, QSize(256, 256)), std::exception);
}

TEST(BackdropPicture, BlurSmoothsAndKeepsUniformAreas) {
  QImage uniform(64, 64, QImage::Format_ARGB32_Premultiplied);
  uniform.fill(QColor::fromRgb(0x336699));
  EXPECT_EQ(gaussianBlurred(uniform, 6).pixelColor(10, 50), QColor::fromRgb(0x336699));
  QImage dot(41, 41, QImage::Format_ARGB32_Premultiplied);
  dot.fill(Qt::black);
  dot.setPixelColor(20, 20, Qt::white);
  const QImage blurred = gaussianBlurred(dot, 3);
  EXPECT_LT(blurred.pixelColor(20, 20).red(), 255);
  EXPECT_GT(blurred.pixelColor(22, 20).red(), 0);
  EXPECT_EQ(blurred.pixelColor(22, 20), blurred.pixelColor(18, 20));
  EXPECT_EQ(blurred.pixelColor(20, 22), blurred.pixelColor(20, 18));
  EXPECT_EQ(gaussianBlurred(dot, 0.4), dot);  // below half a pixel nothing changes
}

TEST(BackdropPicture, DecodableTable) {
  EXPECT_TRUE(isDecodablePicture(backdropPng(busyPicture(QSize(8, 8)))));
  EXPECT_FALSE(isDecodablePicture(QByteArray()));
  EXPECT_FALSE(isDecodablePicture(QByteArray("GIF89a but not really")));
  EXPECT_FALSE(isDecodablePicture(backdropPng(busyPicture(QSize(8, 8))).left(40)));
}

TEST(BackdropPicture, BucketsRoundUpTo256) {
  EXPECT_EQ(backdropBucket(QSize(1, 1)), QSize(256, 256));
  EXPECT_EQ(backdropBucket(QSize(256, 257)), QSize(256, 512));
  EXPECT_EQ(backdropBucket(QSize(1180, 800)), QSize(1280, 1024));
}

// ---- The backdrop widget
// -------------------------------------------------------------------------

struct BackdropFixture {
  BackdropFixture() {
    BackdropCache::evict();
    backdrop.setReadBytes([this](const QString& path) -> std::optional<QByteArray> {
      ++reads;
      if (!files.contains(path)) return std::nullopt;
      return files.value(path);
    });
    backdrop.resize(700, 500);
    backdrop.show();
    QApplication::processEvents();
  }
  ~BackdropFixture() {
    // A picture may still be prepared on a worker; it reads `files` and must finish first.
    QThreadPool::globalInstance()->waitForDone();
    BackdropCache::evict();
  }
  QHash<QString, QByteArray> files;
  std::atomic<int> reads = 0;
  AppBackdrop backdrop;
};

TEST(AppBackdropWidget, APictureOfTheBackgroundColourNeedsOnlyTheDim) {
  applyBackdropLook(false);
  BackdropFixture f;
  QImage plain(300, 200, QImage::Format_RGB32);
  plain.fill(currentTheme().tl.background);
  f.files["/pictures/plain.png"] = backdropPng(plain);
  auto* below = new QWidget(&f.backdrop);
  EXPECT_FALSE(AppBackdrop::activeOf(below));
  f.backdrop.setPicture(QStringLiteral("/pictures/plain.png"), 0, 0.25);
  EXPECT_TRUE(f.backdrop.active());
  EXPECT_TRUE(AppBackdrop::activeOf(below));
  EXPECT_FALSE(AppBackdrop::activeOf(nullptr));
  EXPECT_DOUBLE_EQ(f.backdrop.scrimOpacity(), 1.0);  // nothing known yet
  ASSERT_TRUE(waitUntil([&] { return f.backdrop.pictureShown(); }));
  EXPECT_DOUBLE_EQ(f.backdrop.scrimOpacity(), 0.25);
  ASSERT_TRUE(f.backdrop.sampling().has_value());
  EXPECT_EQ(f.backdrop.sampling()->tint, currentTheme().tl.background);
}

// Page headers follow the picture behind the pages: set, they take the legible colours;
// cleared, the theme's own again.
TEST(AppBackdropWidget, PageHeadersFollowThePictureBehindThePages) {
  applyBackdropLook(true);
  BackdropFixture f;
  QImage plain(300, 200, QImage::Format_RGB32);
  plain.fill(Qt::white);
  f.files["/pictures/white.png"] = backdropPng(plain);
  auto* page = new QWidget(&f.backdrop);
  auto* header = new PageHeader("Your networks", "2 connected", "Accounts", page);
  page->show();
  QApplication::processEvents();
  const TlColors& tl = currentTheme().tl;
  const auto colourOf = [](QLabel* label) {
    return label->styleSheet().section("color: ", 1).section(';', 0, 0);
  };
  EXPECT_FALSE(header->overBackdrop());
  EXPECT_EQ(colourOf(header->eyebrowLabel()), hexColor(tl.textMuted));
  f.backdrop.setPicture(QStringLiteral("/pictures/white.png"), 0, 0);
  EXPECT_TRUE(header->overBackdrop());
  EXPECT_EQ(colourOf(header->titleLabel()), hexColor(legibleOverBackdrop(tl.text, tl)));
  EXPECT_EQ(colourOf(header->subtitleLabel()), hexColor(legibleOverBackdrop(tl.textMuted, tl)));
  f.backdrop.setPicture(std::nullopt, 0, 0);
  EXPECT_FALSE(header->overBackdrop());
  EXPECT_EQ(colourOf(header->subtitleLabel()), hexColor(tl.textMuted));
}

TEST(AppBackdropWidget, GrowingWithinTheBucketDoesNotDecodeAgainAndClearingEmptiesTheCache) {
  applyBackdropLook(true);
  BackdropFixture f;
  f.files["/p.png"] = backdropPng(busyPicture(QSize(900, 600)));
  f.backdrop.setPicture(QStringLiteral("/p.png"), 8, 0.3);
  ASSERT_TRUE(waitUntil([&] { return f.backdrop.pictureShown(); }));
  EXPECT_EQ(f.backdrop.preparations(), 1);
  EXPECT_FALSE(BackdropCache::empty());
  f.backdrop.resize(760, 510);  // 700 × 500 and 760 × 510 share the 768 × 512 bucket
  QApplication::processEvents();
  EXPECT_EQ(f.backdrop.preparations(), 1);
  // A larger window waits for 300 ms of quiet, then prepares once.
  f.backdrop.resize(900, 700);
  f.backdrop.resize(1000, 700);
  QApplication::processEvents();
  EXPECT_EQ(f.backdrop.preparations(), 1);
  ASSERT_TRUE(waitUntil([&] { return f.backdrop.preparations() == 2; }));
  // A new backdrop (a rebuilt shell) shows the cached picture at once.
  {
    AppBackdrop again;
    again.resize(1000, 700);
    again.show();
    ASSERT_TRUE(waitUntil([] {
      return BackdropCache::lookup(BackdropKey{8, 1, QStringLiteral("/p.png")}, QSize(1024, 768))
          .has_value();
    }));
    again.setPicture(QStringLiteral("/p.png"), 8, 0.3);
    EXPECT_TRUE(again.pictureShown());
    EXPECT_EQ(again.preparations(), 0);
  }
  f.backdrop.setPicture(std::nullopt, 8, 0.3);
  EXPECT_FALSE(f.backdrop.active());
  EXPECT_FALSE(f.backdrop.pictureShown());
  EXPECT_TRUE(BackdropCache::empty());
  EXPECT_FALSE(f.backdrop.sampling().has_value());
}

TEST(AppBackdropWidget, AMissingPictureLeavesThePlainBackgroundAndIsNotRetried) {
  applyBackdropLook(false);
  BackdropFixture f;
  f.backdrop.setPicture(QStringLiteral("/gone.png"), 0, 0.4);
  ASSERT_TRUE(waitUntil([&] { return f.reads == 1; }));
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  EXPECT_FALSE(f.backdrop.pictureShown());
  EXPECT_FALSE(f.backdrop.sampling().has_value());
  f.backdrop.update();
  QApplication::processEvents();
  EXPECT_EQ(f.reads, 1);
  EXPECT_EQ(f.backdrop.grab().toImage().pixelColor(10, 10), currentTheme().tl.background);
}

TEST(AppBackdropWidget, HighContrastScrimIsAtLeastAsOpaque) {
  applyBackdropLook(false);
  BackdropFixture f;
  f.files["/busy.png"] = backdropPng(busyPicture(QSize(640, 400)));
  f.backdrop.setPicture(QStringLiteral("/busy.png"), 0, 0);
  ASSERT_TRUE(waitUntil([&] { return f.backdrop.pictureShown(); }));
  const double normal = f.backdrop.scrimOpacity();
  f.backdrop.setHighContrast(true);
  EXPECT_GE(f.backdrop.scrimOpacity(), normal);
  EXPECT_GT(normal, 0);
}

TEST(SeeThroughChromeWidget, KeepsTheConfiguredOpacityOverAUniformDarkPicture) {
  applyBackdropLook(true, NavigationChromeStyle::transparent);
  BackdropFixture f;
  QImage dark(400, 300, QImage::Format_RGB32);
  dark.fill(currentTheme().tl.background);
  f.files["/dark.png"] = backdropPng(dark);
  auto* chrome =
      new SeeThroughChrome(ChromePlacement::side, 88, 0.35, 12, new QWidget, &f.backdrop);
  chrome->setGeometry(0, 0, 88, 500);
  chrome->show();
  EXPECT_DOUBLE_EQ(chrome->paintedOpacity(), 0.35);  // no picture: the configured opacity
  f.backdrop.setPicture(QStringLiteral("/dark.png"), 0, 0.2);
  ASSERT_TRUE(waitUntil([&] { return f.backdrop.pictureShown(); }));
  EXPECT_DOUBLE_EQ(chrome->paintedOpacity(), 0.35);
  // Over a busy picture the tint grows until the chrome's text reads.
  f.files["/busy.png"] = backdropPng(busyPicture(QSize(640, 400)));
  const auto plainPixels = f.backdrop.sampling()->pixels;
  f.backdrop.setPicture(QStringLiteral("/busy.png"), 0, 0);
  ASSERT_TRUE(waitUntil(
      [&] { return f.backdrop.sampling() && f.backdrop.sampling()->pixels != plainPixels; }));
  EXPECT_GE(chrome->paintedOpacity(), 0.35);
  applyBackdropLook(false);
}

// ---- In the shell, and screenshots
// ---------------------------------------------------------------

struct ShellWithBackdrop {
  explicit ShellWithBackdrop(int width) {
    shell.resize(width, 780);
    shell.show();
    QApplication::processEvents();
  }
  Router router{[](const RouteMatch& match, QWidget* parent) -> QWidget* {
    return new ShellEmptyState(match, parent);
  }};
  NavModalWatch watch;
  NavHistory history{&router, &watch};
  ShellModel model;
  AppShell shell{&router, &history, &model};
};

TEST(AppShellLook, SeeThroughChromeComesAndGoesWithTheStyle) {
  applyBackdropLook(false, NavigationChromeStyle::transparent);
  ShellWithBackdrop f(1180);
  EXPECT_EQ(f.shell.findChild<SeeThroughChrome*>(), nullptr);
  ShellLook look;
  look.seeThrough = ShellLook::SeeThrough{0.4, 10};
  f.shell.setLook(look);
  QApplication::processEvents();
  auto* panel = f.shell.findChild<SeeThroughChrome*>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->child(), f.shell.chrome());
  EXPECT_EQ(panel->width(), ShellSidebar::kWidth);
  f.shell.resize(900, 780);
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(f.shell.findChild<SeeThroughChrome*>(), nullptr);
  EXPECT_EQ(f.shell.findChild<SeeThroughChrome*>()->width(), ShellRail::kWidth);
  f.shell.setLook(ShellLook{});
  QApplication::processEvents();
  for (int i = 0; i < 3; ++i) QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(f.shell.findChild<SeeThroughChrome*>(), nullptr);
  EXPECT_NE(f.shell.chrome(), nullptr);
  applyBackdropLook(false);
}

TEST(AppShellLook, ScreenshotsWithAPictureAndSeeThroughChrome) {
  QTemporaryDir folder;
  const QString picture = folder.filePath("backdrop.png");
  ASSERT_TRUE(busyPicture(QSize(1600, 1000)).save(picture));
  const QString shots = testing_support::screenshotFolder();
  for (bool dark : {false, true}) {
    applyBackdropLook(dark, NavigationChromeStyle::transparent);
    for (int width : {720, 1180}) {
      BackdropCache::evict();
      ShellWithBackdrop f(width);
      f.router.go("/queue");
      ShellLook look;
      look.backgroundImagePath = picture;
      look.backgroundBlur = 6;
      look.backgroundDim = 0.3;
      look.seeThrough = ShellLook::SeeThrough{0.3, 12};
      f.shell.setLook(look);
      ASSERT_TRUE(waitUntil([&] { return f.shell.backdrop()->pictureShown(); }));
      QTest::qWait(500);  // the fade in
      const QImage shot = f.shell.grab().toImage();
      const QString path = QDir(shots).absoluteFilePath(
          QStringLiteral("backdrop-%1-%2.png").arg(dark ? "dark" : "light").arg(width));
      EXPECT_TRUE(shot.save(path));
      std::printf("screenshot: %s\n", qPrintable(path));
    }
  }
  BackdropCache::evict();
  applyBackdropLook(false);
}

TEST(AppShellLook, TheSettingsPutThePictureBehindTheComposePage) {
  QTemporaryDir folder;
  const QString picture = folder.filePath("backdrop.png");
  ASSERT_TRUE(busyPicture(QSize(1600, 1000)).save(picture));
  const QString shots = testing_support::screenshotFolder();
  BackdropCache::evict();
  testing_support::AppFrameFixture f;
  for (bool dark : {false, true}) {
    bool saved = false;
    f.services->settingsNotifier()->update(
        [&](const AppSettings& current) {
          AppSettings next = current;
          next.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
          next.backgroundImagePath = picture.toStdString();
          next.backgroundBlur = 4;
          next.backgroundDim = 0.35;
          next.navigationChrome = NavigationChromeStyle::transparent;
          next.navigationChromeOpacity = 0.3;
          next.navigationChromeBlur = 12;
          return next;
        },
        [&](const std::optional<QString>&) { saved = true; });
    ASSERT_TRUE(waitUntil([&] { return saved; }));
    AppShell* shell = f.app->shell();
    EXPECT_TRUE(shell->look().seeThrough.has_value());
    for (int width : {720, 1180}) {
      f.app->resize(width, 820);
      ASSERT_TRUE(waitUntil([&] { return shell->backdrop()->pictureShown(); }));
      QTest::qWait(600);
      EXPECT_NE(shell->findChild<SeeThroughChrome*>(), nullptr);
      // The compose page lets the window narrow to any layout's width.
      EXPECT_EQ(f.app->width(), width);
      auto* compose = f.app->findChild<ComposeScreen*>();
      ASSERT_NE(compose, nullptr);
      EXPECT_EQ(compose->wide(), width >= 1180);
      // Its write column shows the picture: the page gutter is not the plain background, and
      // two points a stripe apart differ.
      const QImage shot = f.app->grab().toImage();
      auto* body = compose->findChild<QWidget*>(QStringLiteral("page-body-content"));
      ASSERT_NE(body, nullptr);
      const QPoint gutter = body->mapTo(f.app, QPoint(-6, 200));
      const QColor a = shot.pixelColor(gutter);
      const QColor b = shot.pixelColor(gutter + QPoint(0, 25));
      EXPECT_NE(a, currentTheme().tl.background) << width << dark;
      EXPECT_NE(a, b) << width << dark;
      // Text on the page itself is made legible over the picture.
      const TlColors& tl = currentTheme().tl;
      EXPECT_TRUE(compose->findChild<QLabel*>(QStringLiteral("compose-eyebrow"))
                      ->styleSheet()
                      .contains(hexColor(legibleOverBackdrop(tl.textMuted, tl))));
      EXPECT_TRUE(compose->findChild<QLabel*>(QStringLiteral("compose-heading"))
                      ->styleSheet()
                      .contains(hexColor(legibleOverBackdrop(tl.text, tl))));
      const QString path = QDir(shots).absoluteFilePath(
          QStringLiteral("backdrop-compose-%1-%2.png").arg(dark ? "dark" : "light").arg(width));
      EXPECT_TRUE(shot.save(path));
      std::printf("screenshot: %s\n", qPrintable(path));
    }
  }
  BackdropCache::evict();
  applyBackdropLook(false);
}

}  // namespace
}  // namespace tolvara

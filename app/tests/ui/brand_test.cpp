// Network tiles and the application's mark.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "brand/platform_brand.h"
#include "brand/tolvara_mark.h"
#include "theme/color_math.h"
#include "theme/theme.h"

namespace tolvara {
namespace {

TEST(PlatformBrands, TableRowsAndFallbacks) {
  const PlatformBrand mastodon = brandFor(QStringLiteral("mastodon"));
  EXPECT_EQ(hexColor(mastodon.color), "#6364FF");
  EXPECT_EQ(hexColor(mastodon.foreground), "#FFFFFF");
  ASSERT_TRUE(mastodon.icon.has_value());
  EXPECT_EQ(*mastodon.icon, char32_t{0xF4F6});

  const PlatformBrand x = brandFor(QStringLiteral("x"));
  ASSERT_TRUE(x.darkColor.has_value());
  EXPECT_EQ(hexColor(*x.darkColor), "#2A2F36");
  EXPECT_EQ(brandFor(QStringLiteral("matrix")).letters.value_or(QString()), "[m]");
  EXPECT_TRUE(brandFor(QStringLiteral("instagram")).gradient.has_value());
  EXPECT_EQ(brandFor(QStringLiteral("tiktok")).gradient->stops.size(), 4);
  EXPECT_EQ(brandFor(QStringLiteral("tiktok")).gradient->stops[1].first, 0.35);

  // Unlisted ids: the same colour every time, letters from the first two characters.
  const PlatformBrand a = brandFor(QStringLiteral("foonet"));
  const PlatformBrand b = brandFor(QStringLiteral("foonet"));
  EXPECT_EQ(a.color, b.color);
  EXPECT_EQ(a.letters.value_or(QString()), "Fo");
  EXPECT_NE(brandFor(QStringLiteral("barnet")).color, a.color);
  EXPECT_EQ(brandFor(QString()).letters.value_or(QString()), "?");
  EXPECT_EQ(brandFor(QStringLiteral("q")).letters.value_or(QString()), "Q");
  // Hash 7, ×31 + code unit mod 65536, hue = hash mod 360 at saturation .55, lightness .45.
  int hash = 7;
  for (QChar c : QStringLiteral("foonet")) hash = (hash * 31 + c.unicode()) % 65536;
  EXPECT_EQ(a.color.hslHue(), QColor::fromHslF((hash % 360) / 360.0, 0.55, 0.45).hslHue());

  // youtube_posts keeps its own row (its own glyph), and no picture ships for any network.
  EXPECT_EQ(*brandFor(QStringLiteral("youtube_posts")).icon, char32_t{0xF431});
  EXPECT_FALSE(platformIconAsset(QStringLiteral("youtube_posts")).has_value());
  EXPECT_FALSE(platformIconAsset(QStringLiteral("mastodon")).has_value());
}

QImage tileImage(const QString& id, const PlatformTileOptions& options, int size = 40) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintPlatformTile(painter, QRectF(0, 0, size, size), id, options);
  return image;
}

TEST(PlatformTiles, ShapeAndMuting) {
  PlatformTileOptions circular;
  circular.circular = true;
  buildTheme({});  // rounded corners
  EXPECT_EQ(qAlpha(tileImage(QStringLiteral("discord"), circular).pixel(1, 1)), 0);
  ThemeOptions square;
  square.cornerStyle = CornerStyle::square;
  buildTheme(square);
  // With square corners a circular tile is drawn square: its corner is filled.
  EXPECT_EQ(qAlpha(tileImage(QStringLiteral("discord"), circular).pixel(1, 1)), 255);
  buildTheme({});

  PlatformTileOptions muted;
  muted.muted = true;
  const QImage plain = tileImage(QStringLiteral("discord"), {});
  const QImage grey = tileImage(QStringLiteral("discord"), muted);
  const QColor p = QColor::fromRgba(plain.pixel(20, 3));
  const QColor g = QColor::fromRgba(grey.pixel(20, 3));
  EXPECT_LT(g.alpha(), 130);                            // faint: 45 % opacity
  EXPECT_LT(g.hsvSaturation(), p.hsvSaturation() / 2);  // and greyed
  EXPECT_EQ(qAlpha(grey.pixel(1, 1)), 0);               // same rounded shape
}

TEST(TolvaraMarkGeometry, BarsAndPixelSnapping) {
  struct Case {
    double side;
    int bars;
    bool small;
  };
  for (const Case c : {Case{24, 3, true}, Case{36, 4, false}, Case{40, 4, false},
                       Case{72, 5, false}, Case{96, 6, false}}) {
    const MarkGeometry g(c.side, c.side / 2, c.side / 2);
    EXPECT_EQ(g.bars, c.bars) << c.side;
    EXPECT_EQ(g.small, c.small) << c.side;
    if (c.side < 96) {
      // Whole-pixel geometry: every bar edge lies on a pixel line.
      for (int i = 0; i < g.bars; ++i) {
        const auto [top, bottom] = g.barSpan(i);
        EXPECT_EQ(top, std::round(top)) << c.side;
        EXPECT_EQ(bottom, std::round(bottom)) << c.side;
        EXPECT_GT(bottom, top);
      }
      EXPECT_EQ(g.radius, g.bars * g.step);
    }
  }
}

TEST(TolvaraMarkGeometry, PulseAlpha) {
  EXPECT_EQ(markPulseAlpha(3, std::nullopt), 1.0);
  EXPECT_NEAR(markPulseAlpha(0, 0.25), 1.0, 1e-9);  // the top of the sine
  EXPECT_NEAR(markPulseAlpha(0, 0.75), 0.3, 1e-9);  // second half: resting
  EXPECT_NEAR(markPulseAlpha(1, 0.37), 1.0, 1e-9);  // bar 1 lags by 0.12
  EXPECT_NEAR(markPulseAlpha(2, 0.0), 0.3, 1e-9);   // p wraps to 0.76
}

TEST(TolvaraMarkPainting, YellowMarkOnPurpleTile) {
  QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintTolvaraMark(painter, QRectF(0, 0, 96, 96));
  painter.end();
  // Upper half of the diamond, outside the central disc: mark yellow.
  EXPECT_EQ(hexColor(QColor::fromRgba(image.pixel(48, 48 - 34))), "#FFFF00");
  // Corner area of the tile: the purple gradient.
  const QColor corner = QColor::fromRgba(image.pixel(6, 60));
  EXPECT_GT(corner.blue(), 150);
  EXPECT_LT(corner.green(), 60);
  // Outside the rounded corner: nothing.
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

// The mark icon draws a size when it is asked for; what it gives is what drawing the mark at that
// size gives, and a size between the drawn ones is the next larger one scaled down.
TEST(TolvaraMarkIcon, DrawsEachSizeAsAskedFor) {
  const QIcon icon = tolvaraMarkIcon({48, 16, 32, 16});
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
  for (int side : {16, 32, 48}) {
    QImage expected(side, side, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    paintTolvaraMark(painter, QRectF(0, 0, side, side));
    painter.end();
    const QImage got = icon.pixmap(QSize(side, side)).toImage().convertToFormat(expected.format());
    EXPECT_EQ(got, expected) << side;
  }
  struct Case {
    QSize asked;
    QSize given;
  };
  for (const Case c : {Case{{24, 24}, {24, 24}}, Case{{8, 8}, {8, 8}}, Case{{64, 64}, {48, 48}},
                       Case{{40, 30}, {30, 30}}}) {
    EXPECT_EQ(icon.actualSize(c.asked), c.given) << c.asked.width();
    EXPECT_EQ(icon.pixmap(c.asked).size(), c.given) << c.asked.width();
  }
  // A copy draws the same; a disabled icon is drawn too.
  const QIcon copy = icon;
  EXPECT_EQ(copy.pixmap(QSize(32, 32)).toImage(), icon.pixmap(QSize(32, 32)).toImage());
  EXPECT_FALSE(icon.pixmap(QSize(32, 32), QIcon::Disabled).isNull());
  EXPECT_TRUE(tolvaraMarkIcon({}).isNull());
}

}  // namespace
}  // namespace tolvara

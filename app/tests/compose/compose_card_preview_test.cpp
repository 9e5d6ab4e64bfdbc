// The composer's previews show each account's text card as it will be drawn, with the words of
// the post, instead of a note that a card will be made.
#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QTest>
#include <algorithm>

#include "brand/platform_tile.h"
#include "compose/compose_fixture.h"
#include "media/card_templates.h"
#include "media/text_card_view.h"
#include "platform/app_storage.h"
#include "state/renditions/card_design_renditions.h"
#include "ui/cards/card_design_view.h"
#include "ui/compose/text_card_preview.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

TEST(ComposeCardPreview, PreviewsDrawTheRealCard) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  f.composer().setText("Cards show *these* words\n\n#tag");
  f.composer().setTextCardEveryNetwork(true);
  std::vector<TextCardView*> cards;
  ASSERT_TRUE(waitUntil([&] {
    cards.clear();
    for (auto* view : f.window.findChildren<TextCardView*>()) {
      if (view->objectName().startsWith(QStringLiteral("preview-card-")) && view->isVisible()) {
        cards.push_back(view);
      }
    }
    return !cards.empty();
  }));
  // Each preview grows to hold its card once the layout has run.
  EXPECT_TRUE(waitUntil([&] {
    return std::all_of(cards.begin(), cards.end(), [](TextCardView* card) {
      return card->parentWidget()->height() > card->height() + 40;
    });
  }));
  for (TextCardView* card : cards) {
    ASSERT_TRUE(card->painter());
    EXPECT_EQ(card->painter()->input().text, QStringLiteral("Cards show *these* words"))
        << "the card's own words, without the trailing tag line";
    EXPECT_GT(card->height(), 50);
  }
  // The picture is drawn: the card colour and the words' ink both appear.
  const QImage shot = cards.front()->grab().toImage();
  int light = 0;
  int dark = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      const int l = shot.pixelColor(x, y).lightness();
      light += l > 200;
      dark += l < 40;
    }
  }
  EXPECT_GT(light, 50);
  EXPECT_GT(dark, 50);

  // Once the layout has settled, no card lies over its network's name row or under its chips,
  // and the panel for every network keeps its chips under its card.
  QTest::qWait(300);
  f.settle();
  const auto inWindow = [&](const QWidget* w) {
    return QRect(w->mapTo(&f.window, QPoint(0, 0)), w->size());
  };
  for (TextCardView* card : cards) {
    SCOPED_TRACE(card->objectName().toStdString());
    const QRect box = inWindow(card);
    QWidget* network = card->parentWidget();
    while (network && !network->objectName().startsWith(QStringLiteral("preview-")))
      network = network->parentWidget();
    ASSERT_NE(network, nullptr);
    auto* tile = network->findChild<PlatformTile*>();
    ASSERT_NE(tile, nullptr);
    EXPECT_GE(box.top(), inWindow(tile).bottom());
    auto* chips = card->parentWidget()->findChild<CardStylePicker*>();
    ASSERT_NE(chips, nullptr);
    EXPECT_GE(inWindow(chips).top(), box.bottom());
  }
  auto* panelCard = f.find<QWidget>(QStringLiteral("text-card-master-preview"));
  auto* panelChips = f.find<QWidget>(QStringLiteral("text-card-style-master"));
  ASSERT_TRUE(panelCard && panelChips);
  if (panelCard->isVisible()) {
    EXPECT_GE(inWindow(panelChips).top(), inWindow(panelCard).bottom());
  }
  QDir().mkpath(QDir::currentPath() + QStringLiteral("/screenshots"));
  EXPECT_TRUE(f.window.grab().toImage().save(
      QDir::currentPath() + QStringLiteral("/screenshots/compose-card-previews.png")));

  // A post without words makes no card.
  f.composer().setText("");
  EXPECT_TRUE(waitUntil([&] {
    for (auto* view : f.window.findChildren<TextCardView*>()) {
      if (view->isVisible()) return false;
    }
    return true;
  }));
}

// With a design, each preview shows the designed card drawn by the renderer that makes the card
// that goes out, not the classic card; without one, the classic card comes back.
TEST(ComposeCardPreview, ADesignedCardIsPreviewedAsItIsPublished) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  f.composer().setText("Designed words");
  f.composer().setTextCardEveryNetwork(true);
  const CardDesign design = kCardTemplates().front().design(CardKind::text);
  f.composer().setTextCardDesign(design.toJson());
  QPointer<CardDesignView> view;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (auto* v : f.window.findChildren<CardDesignView*>()) {
          if (v->objectName().startsWith(QStringLiteral("preview-card-design-")) &&
              v->isVisible() && v->hasPicture() && !v->drawing()) {
            view = v;
            return true;
          }
        }
        return false;
      },
      30000));
  EXPECT_FALSE(view->failed());
  const CardPreviewRequest& shown = *view->shown();
  EXPECT_EQ(shown.words, std::optional<std::string>("Designed words"));
  EXPECT_EQ(shown.design.toJson().value("template", Json()),
            design.toJson().value("template", Json()));
  for (auto* classic : f.window.findChildren<TextCardView*>()) {
    EXPECT_FALSE(classic->isVisible()) << classic->objectName().toStdString();
  }
  const CardPreviewRequest drawn = shown.scaledToFit();
  const QByteArray published = renderDesignedTextCard(
      *f.services->storage(), std::nullopt, drawn.handle, drawn.design, drawn.network, drawn.insets,
      *drawn.words, QSizeF(drawn.size), drawn.branded);
  EXPECT_EQ(view->picture(), QImage::fromData(published));
  QDir().mkpath(QDir::currentPath() + QStringLiteral("/screenshots"));
  EXPECT_TRUE(f.window.grab().toImage().save(
      QDir::currentPath() + QStringLiteral("/screenshots/compose-designed-card-previews.png")));

  f.composer().setTextCardDesign(std::nullopt);
  EXPECT_TRUE(waitUntil([&] {
    for (auto* v : f.window.findChildren<TextCardView*>()) {
      if (v->objectName().startsWith(QStringLiteral("preview-card-")) && v->isVisible())
        return !view || !view->isVisible();
    }
    return false;
  }));
}

}  // namespace
}  // namespace tolvara

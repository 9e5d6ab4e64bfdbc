// The composer's previews show each account's text card as it will be drawn, with the words of
// the post, instead of a note that a card will be made.
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>

#include "compose/compose_fixture.h"
#include "media/text_card_view.h"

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

}  // namespace
}  // namespace tolvara

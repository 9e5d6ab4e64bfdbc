// Compact previews: every card and the text-card panel drawn at four fifths in a holder keyed by
// its account, still live for the pointer where it is drawn, and typing still reaching only the
// cards in view at once.
#include <gtest/gtest.h>

#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "model/post_placement.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "ui/cards/card_background_sheet.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/post_text_edit.h"
#include "ui/compose/preview_pane.h"
#include "ui/compose/text_card_preview.h"
#include "ui/sheets/sheet_dialog.h"
#include "widgets/page_layout.h"
#include "widgets/selection_marks.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

void setCompactPreviews(ComposeFixture& f, bool on) {
  f.services->settingsNotifier()->update([on](const AppSettings& s) {
    AppSettings changed = s;
    changed.compactPreviews = on;
    return changed;
  });
}

// Selects the accounts of these networks, opens the pane's page in the narrow layout and waits
// until the pane shows their cards in the form asked for.
std::vector<std::string> showInPane(ComposeFixture& f, const std::vector<std::string>& platforms,
                                    bool compact) {
  std::vector<std::string> ids;
  for (const auto& p : platforms) ids.push_back(f.accountOn(p));
  f.composer().selectAccounts(ids);
  setCompactPreviews(f, compact);
  f.openPreviews();
  PreviewPane* pane = f.screen->previewPane();
  std::vector<std::string> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_TRUE(waitUntil([&] {
    auto shown = pane->shownAccounts();
    std::sort(shown.begin(), shown.end());
    return pane->compact() == compact && shown == sorted && f.previews().current();
  }));
  f.settle();
  return ids;
}

ScaledDown* holderOf(PreviewPane* pane, const std::string& id) {
  return pane->findChild<ScaledDown*>(QString::fromStdString("compact-" + id));
}

// Clicks `target`, a widget inside a compact card, where the holder draws it.
void clickWhereDrawn(ScaledDown* holder, QWidget* target) {
  const QPoint inChild = target->mapTo(holder->child(), target->rect().center());
  auto* view = holder->findChild<QGraphicsView*>();
  ASSERT_NE(view, nullptr);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->viewport()->mapFrom(holder, holder->mapFromChild(inChild)));
}

QImage onWhite(QWidget* widget) {
  QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST(CompactPreviews, TheSettingWrapsEveryCardAndThePanelAtFourFifths) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  f.composer().setText("One card for everyone, and a few more words to wrap.");
  f.composer().setTextCardEveryNetwork(true);
  const auto ids = showInPane(f, {"mastodon", "bluesky", "threads"}, false);
  PreviewPane* pane = f.screen->previewPane();
  ASSERT_TRUE(waitUntil([&] { return pane->masterPanel()->isVisibleTo(pane); }));
  EXPECT_TRUE(pane->findChildren<ScaledDown*>().isEmpty());
  const int slotWidth = pane->cardFor(ids.front())->width();

  showInPane(f, {"mastodon", "bluesky", "threads"}, true);
  for (const auto& id : ids) {
    ScaledDown* holder = holderOf(pane, id);
    ASSERT_NE(holder, nullptr) << id;
    EXPECT_EQ(pane->itemFor(id), holder);
    EXPECT_EQ(holder->child(), pane->cardFor(id));
    EXPECT_DOUBLE_EQ(holder->scale(), PreviewPane::kCompactScale);
  }
  auto* masterHolder = pane->findChild<ScaledDown*>("compact-text-card-master");
  ASSERT_NE(masterHolder, nullptr);
  EXPECT_EQ(masterHolder->child(), pane->masterPanel());
  ASSERT_TRUE(waitUntil([&] { return masterHolder->isVisibleTo(pane); }));

  // The card takes the same place in the list, laid out a quarter wider and drawn at 0.8.
  ScaledDown* holder = holderOf(pane, ids.front());
  PreviewCard* card = pane->cardFor(ids.front());
  EXPECT_EQ(holder->width(), slotWidth);
  EXPECT_NEAR(card->width() * 0.8, holder->width(), 1.0);
  EXPECT_NEAR(card->height() * 0.8, holder->height(), 1.0);
  // Drawn as the card scaled down, far closer to that than to the card cut at the holder's size.
  const QImage drawn = onWhite(holder);
  const QImage whole = onWhite(card);
  const auto differenceTo = [&](const QImage& other) {
    double sum = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QColor a = drawn.pixelColor(x, y);
        const QColor b = other.pixelColor(x, y);
        sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
      }
    return sum / (static_cast<double>(drawn.width()) * drawn.height() * 3);
  };
  const double scaled =
      differenceTo(whole.scaled(holder->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  const double cut = differenceTo(whole.copy(QRect(QPoint(0, 0), holder->size())));
  EXPECT_LT(scaled, 8.0);
  EXPECT_LT(scaled * 3, cut) << scaled << " against " << cut;

  // Off again: the cards and the panel are back in the list itself.
  showInPane(f, {"mastodon", "bluesky", "threads"}, false);
  EXPECT_TRUE(pane->findChildren<ScaledDown*>().isEmpty());
  for (const auto& id : ids) EXPECT_EQ(pane->itemFor(id), pane->cardFor(id));
  EXPECT_TRUE(pane->isAncestorOf(pane->masterPanel()));
}

TEST(CompactPreviews, CardsTakeClicksWhereTheyAreDrawnAndSheetsOpenOverTheWindow) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  // A Page posted through the user's own app can take stories.
  ConnectedAccount page;
  page.id = "page-1";
  page.platformId = "facebook";
  page.tier = PlatformTier::byokApi;
  page.displayName = "Rin's workshop page";
  ASSERT_TRUE(f.addAccounts({page}));
  f.composer().setText("Words for the card");
  f.composer().setTextCardEveryNetwork(true);
  showInPane(f, {"facebook", "mastodon"}, true);
  PreviewPane* pane = f.screen->previewPane();

  ScaledDown* holder = holderOf(pane, page.id);
  ASSERT_NE(holder, nullptr);
  auto* story = pane->cardFor(page.id)->findChild<QPushButton*>(
      "placement-" + QString(page.id.c_str()) + "-story");
  ASSERT_NE(story, nullptr);
  clickWhereDrawn(holder, story);
  const auto& overrides = f.composer().state().overrides;
  ASSERT_TRUE(overrides.count(page.id));
  EXPECT_EQ(placementOfExtra(overrides.at(page.id).extra), PostPlacement::story);

  // The background pill under the Mastodon card: its sheet belongs to the window, not the card.
  const std::string mastodon = f.accountOn("mastodon");
  OptionPill* pill = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* p : pane->cardFor(mastodon)->findChildren<OptionPill*>())
      if (p->objectName().endsWith("-background") && p->isVisible()) pill = p;
    return pill != nullptr;
  }));
  bool shown = false;
  testing_support::whenModal<SheetDialog>([&](SheetDialog* dialog) {
    shown = true;
    EXPECT_EQ(dialog->parentWidget(), &f.window);
    EXPECT_NE(dialog->findChild<CardBackgroundSheet*>(), nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("card-background-done"), Qt::LeftButton);
  });
  clickWhereDrawn(holderOf(pane, mastodon), pill);
  EXPECT_TRUE(waitUntil([&] { return shown && !QApplication::activeModalWidget(); }));
}

TEST(CompactPreviews, TypingUpdatesTheCardsInViewAndTheOthersOncePaused) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 700);
  f.composer().setText("First words");
  const auto ids =
      showInPane(f, {"mastodon", "reddit", "telegram", "instagram", "bluesky", "threads"}, true);
  PreviewPane* pane = f.screen->previewPane();
  ASSERT_TRUE(waitUntil([&] { return !pane->catchingUp(); }));
  pane->scrollArea()->verticalScrollBar()->setValue(0);
  f.settle();
  const auto shows = [&](const std::string& id, const QString& words) {
    for (auto* label : pane->cardFor(id)->findChildren<QLabel*>("preview-text"))
      if (label->text().contains(words)) return true;
    return false;
  };
  const std::string first = pane->shownAccounts().front();
  const std::string last = pane->shownAccounts().back();
  ASSERT_TRUE(holderOf(pane, last)->visibleRegion().isEmpty()) << "below the fold";
  std::map<std::string, int> builds;
  for (const auto& id : ids) builds[id] = pane->cardFor(id)->bodyBuilds();

  // Once the keys stop, the card below the fold takes the words too, in one pass after the first.
  f.previews().typed([&] { f.composer().setText("First words typed on"); });
  ASSERT_TRUE(waitUntil([&] { return f.previews().current() && shows(first, "typed on"); }));
  ASSERT_TRUE(waitUntil([&] { return !pane->catchingUp(); }));
  EXPECT_TRUE(shows(last, "typed on"));
  for (const auto& id : ids) EXPECT_EQ(pane->cardFor(id)->bodyBuilds(), builds[id]) << id;
}

TEST(CompactPreviews, Screenshots) {
  testing_support::forEachScreenshotSetting([&](const testing_support::ScreenshotSetting& setting) {
    const int width = qRound(setting.width / setting.zoom);
    ComposeFixture f(ComposeScreenHooks{}, width, qRound(900 / setting.zoom));
    f.screen->editor()->textEdit()->insertPlainText(
        "Spring release is out! Threads, scheduling and per-network versions in one place. "
        "#release @ada@social.example");
    f.composer().setTextCardEveryNetwork(true);
    showInPane(f, {"mastodon", "instagram", "reddit", "telegram", "threads"}, true);
    if (!f.screen->wide())
      QTest::mouseClick(f.find<QPushButton>("compose-segment-preview"), Qt::LeftButton);
    QTest::qWait(300);
    const QImage shot = renderZoomed(&f.window, QSize(setting.width, 900), setting.zoom);
    testing_support::saveScreenshot(shot, "compose-previews-compact", setting);
    testing_support::expectThemeBrightness(shot, setting.dark);
    PreviewPane* pane = f.screen->previewPane();
    EXPECT_LE(pane->scrollArea()->widget()->width(), pane->scrollArea()->viewport()->width())
        << "nothing runs off the column's right edge";
    EXPECT_FALSE(pane->shownAccounts().empty()) << "the previews are in the picture";
  });
}

}  // namespace
}  // namespace tolvara

// The live card picture: one drawing at a time, the newest request next, stale pictures dropped,
// the last good picture kept, and the picture the same as the one that is published.
#include <gtest/gtest.h>
#include <QBuffer>
#include <QPromise>

#include <memory>
#include <stdexcept>
#include <vector>

#include "media/card_templates.h"
#include "media/font_registration.h"
#include "media/text_card_view.h"
#include "state/renditions/card_design_renditions.h"
#include "support/screen_workspace.h"
#include "support/wait_until.h"
#include "ui/cards/card_design_view.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

// Renders nothing by itself: each call waits until the test finishes or fails it.
struct HeldRenderer {
  struct Call {
    CardPreviewRequest request;
    std::shared_ptr<QPromise<QByteArray>> promise;
  };
  std::vector<Call> calls;

  CardDesignView::Renderer renderer() {
    return [this](const CardPreviewRequest& request) {
      auto promise = std::make_shared<QPromise<QByteArray>>();
      promise->start();
      calls.push_back({request, promise});
      return promise->future();
    };
  }
  void finish(std::size_t index, const QColor& colour) {
    QImage image(8, 10, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    calls.at(index).promise->addResult(bytes);
    calls.at(index).promise->finish();
  }
  void fail(std::size_t index) {
    calls.at(index).promise->setException(
        std::make_exception_ptr(std::runtime_error("no such font")));
    calls.at(index).promise->finish();
  }
};

CardPreviewRequest textRequest(const std::string& words) {
  CardPreviewRequest request;
  request.design = cardTemplateById(std::string("minimal"))->design(CardKind::text);
  request.network = "instagram";
  request.size = QSize(1080, 1350);
  request.words = words;
  request.handle = "@ana";
  return request;
}

QColor centreOf(const CardDesignView& view) {
  const QImage& picture = view.picture();
  return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

TEST(CardDesignView, RequestsInQuickSuccessionCollapseIntoOneDrawingOfTheLast) {
  HeldRenderer held;
  CardDesignView view(held.renderer(), textRequest("first"), 180);
  ASSERT_EQ(held.calls.size(), 1u) << "the first picture is drawn at once";
  EXPECT_EQ(held.calls[0].request.size, QSize(576, 720)) << "drawn at most 720 on its longer side";
  held.finish(0, Qt::red);
  ASSERT_TRUE(waitUntil([&] { return view.hasPicture(); }));

  for (int i = 1; i <= 10; ++i) view.setRequest(textRequest("edit " + std::to_string(i)));
  EXPECT_EQ(held.calls.size(), 1u) << "nothing is drawn before the delay";
  ASSERT_TRUE(waitUntil([&] { return held.calls.size() == 2; }));
  EXPECT_EQ(held.calls[1].request.words, "edit 10");
  EXPECT_EQ(centreOf(view), QColor(Qt::red)) << "the last good picture stays while drawing";
  EXPECT_TRUE(view.drawing());
  held.finish(1, Qt::blue);
  ASSERT_TRUE(waitUntil([&] { return !view.drawing(); }));
  EXPECT_EQ(centreOf(view), QColor(Qt::blue));
  EXPECT_EQ(held.calls.size(), 2u);
}

TEST(CardDesignView, NewerRequestIsDrawnRightAfterAndTheStalePictureIsDropped) {
  HeldRenderer held;
  CardDesignView view(held.renderer(), textRequest("old"), 0);
  view.setRequest(textRequest("new"));
  ASSERT_TRUE(waitUntil([&] { return view.wanted().words == "new"; }));
  EXPECT_EQ(held.calls.size(), 1u) << "never two drawings at once";

  held.finish(0, Qt::red);
  ASSERT_TRUE(waitUntil([&] { return held.calls.size() == 2; }));
  EXPECT_FALSE(view.hasPicture()) << "the out-of-date picture is never shown";
  EXPECT_FALSE(view.shown().has_value());
  EXPECT_EQ(held.calls[1].request.words, "new");
  held.finish(1, Qt::green);
  ASSERT_TRUE(waitUntil([&] { return view.hasPicture(); }));
  EXPECT_EQ(centreOf(view), QColor(Qt::green));
  EXPECT_EQ(view.shown()->words, "new");
}

TEST(CardDesignView, RequestEqualToTheShownOneDrawsNothing) {
  HeldRenderer held;
  CardDesignView view(held.renderer(), textRequest("same"), 0);
  held.finish(0, Qt::red);
  ASSERT_TRUE(waitUntil([&] { return view.hasPicture(); }));
  view.setRequest(textRequest("same"));
  // A different request and back again before the timer fires: the shown one is wanted.
  view.setRequest(textRequest("other"));
  view.setRequest(textRequest("same"));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(held.calls.size(), 1u);
  EXPECT_FALSE(view.drawing());
}

TEST(CardDesignView, FailedDrawingKeepsTheLastGoodPictureOrShowsTheBrokenPicture) {
  HeldRenderer held;
  CardDesignView view(held.renderer(), textRequest("one"), 0);
  held.fail(0);
  ASSERT_TRUE(waitUntil([&] { return !view.drawing(); }));
  EXPECT_TRUE(view.failed()) << "a failed first drawing shows the broken-picture icon";
  EXPECT_FALSE(view.hasPicture());

  view.setRequest(textRequest("two"));
  ASSERT_TRUE(waitUntil([&] { return held.calls.size() == 2; }));
  held.finish(1, Qt::blue);
  ASSERT_TRUE(waitUntil([&] { return view.hasPicture(); }));
  EXPECT_FALSE(view.failed());

  view.setRequest(textRequest("three"));
  ASSERT_TRUE(waitUntil([&] { return held.calls.size() == 3; }));
  held.fail(2);
  ASSERT_TRUE(waitUntil([&] { return !view.drawing(); }));
  EXPECT_TRUE(view.failed());
  EXPECT_EQ(centreOf(view), QColor(Qt::blue)) << "the earlier picture stays, with no icon";
}

TEST(CardDesignView, ViewClosedWhileDrawingNeitherUpdatesNorDrawsAgain) {
  HeldRenderer held;
  auto view = std::make_unique<CardDesignView>(held.renderer(), textRequest("a"), 0);
  view->setRequest(textRequest("b"));
  ASSERT_TRUE(waitUntil([&] { return view->wanted().words == "b"; }));
  view.reset();
  held.finish(0, Qt::red);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(held.calls.size(), 1u);
}

TEST(CardDesignView, AFontArrivingDrawsThePictureAgain) {
  HeldRenderer held;
  CardDesignView view(held.renderer(), textRequest("words"), 0);
  held.finish(0, Qt::red);
  ASSERT_TRUE(waitUntil([&] { return view.hasPicture(); }));

  FontRegistry::instance().forgetFamily(QStringLiteral("Arriving family"));
  ASSERT_TRUE(waitUntil([&] { return held.calls.size() == 2; }))
      << "the same request is drawn again with the fonts now registered";
  EXPECT_EQ(held.calls[1].request.words, "words");
  EXPECT_EQ(centreOf(view), QColor(Qt::red)) << "the last picture stays while drawing";

  // A font that arrives while a drawing runs: that picture is already out of date.
  FontRegistry::instance().forgetFamily(QStringLiteral("Arriving family"));
  held.finish(1, Qt::green);
  ASSERT_TRUE(waitUntil([&] { return held.calls.size() == 3; }));
  EXPECT_EQ(centreOf(view), QColor(Qt::red));
  held.finish(2, Qt::blue);
  ASSERT_TRUE(waitUntil([&] { return !view.drawing(); }));
  EXPECT_EQ(centreOf(view), QColor(Qt::blue));
}

// The classic card looks its own font up as it paints: a registration repaints it.
TEST(TextCardView, AFontArrivingRepaintsTheCard) {
  TextCardView view;
  TextCardPainterInput card;
  card.text = QStringLiteral("Words");
  card.customFont =
      CaptionFontReference{"Arriving family", std::nullopt, std::nullopt, std::nullopt};
  view.setCard(card, QSizeF(1080, 1350));
  int paints = 0;
  struct Counter : QObject {
    int* paints;
    explicit Counter(int* p) : paints(p) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++*paints;
      return false;
    }
  } counter(&paints);
  view.installEventFilter(&counter);
  view.show();
  ASSERT_TRUE(waitUntil([&] { return paints > 0; }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const int before = paints;
  FontRegistry::instance().forgetFamily(QStringLiteral("Arriving family"));
  ASSERT_TRUE(waitUntil([&] { return paints > before; }));
}

TEST(CardPreviewRequest, ScaledToFitKeepsTheLongerSideWithin720) {
  struct Case {
    QSize size;
    QSize drawn;
  };
  const Case cases[] = {{{1080, 1920}, {405, 720}},
                        {{1920, 1080}, {720, 405}},
                        {{1080, 1350}, {576, 720}},
                        {{720, 720}, {720, 720}},
                        {{270, 338}, {270, 338}}};
  for (const Case& c : cases) {
    CardPreviewRequest request = textRequest("x");
    request.size = c.size;
    request.insets = CardSafeInsets{0, 240, 150, 440};
    const CardPreviewRequest drawn = request.scaledToFit();
    EXPECT_EQ(drawn.size, c.drawn) << c.size.width() << "x" << c.size.height();
    EXPECT_EQ(drawn.insets, request.insets) << "insets stay in card units";
  }
}

TEST(CardPreviewRequest, EveryFieldThatChangesThePictureChangesItsIdentity) {
  const CardPreviewRequest base = textRequest("words");
  std::vector<std::pair<const char*, CardPreviewRequest>> changed;
  const auto with = [&](const char* name, auto change) {
    CardPreviewRequest r = base;
    change(r);
    changed.emplace_back(name, r);
  };
  with("design", [](auto& r) { r.design.margin = 40; });
  with("network", [](auto& r) { r.network = "tiktok"; });
  with("size", [](auto& r) { r.size = QSize(1080, 1080); });
  with("insets", [](auto& r) { r.insets.top = 240; });
  with("words", [](auto& r) { r.words = "other"; });
  with("handle", [](auto& r) { r.handle = std::nullopt; });
  with("branded", [](auto& r) { r.branded = false; });
  with("texts", [](auto& r) { r.texts = CardTexts{{CardBlockRole::title, "Night Drive"}}; });
  with("picture", [](auto& r) { r.picture = "cover.jpg"; });
  with("sound", [](auto& r) {
    r.sound = MediaAttachment{};
    r.sound->path = "a.wav";
  });
  for (const auto& [name, request] : changed) {
    EXPECT_FALSE(request == base) << name;
  }
  EXPECT_TRUE(textRequest("words") == base);
  EXPECT_TRUE(changed[7].second.isAudio());
  EXPECT_FALSE(base.isAudio());
}

// The preview is the published picture: the same renderer, at the preview's size.
TEST(CardDesignView, DrawsWithThePublishingRenderer) {
  testing_support::ScreenWorkspace workspace(WorkspaceMode::demo);
  CardPreviewRequest request = textRequest("Fresh songs every Friday");
  request.size = QSize(540, 675);
  auto* view = new CardDesignView(*workspace.services, request, 0);
  workspace.show(view);
  ASSERT_TRUE(waitUntil([&] { return !view->drawing() && view->shown(); }, 30000));
  ASSERT_TRUE(view->hasPicture());
  EXPECT_EQ(view->picture().size(), QSize(540, 675));
  const QByteArray published = renderDesignedTextCard(
      *workspace.services->storage(), std::nullopt, request.handle, request.design, request.network,
      request.insets, *request.words, QSizeF(540, 675), request.branded);
  EXPECT_EQ(view->picture(), QImage::fromData(published));

  CardPreviewRequest audio;
  audio.design = cardTemplateById(std::string("vinyl"))->design(CardKind::audio);
  audio.network = "youtube";
  audio.size = QSize(1920, 1080);
  audio.texts = CardTexts{{CardBlockRole::title, "Night Drive"}};
  audio.sound = MediaAttachment{};
  audio.sound->path = "sample.mp3";
  audio.sound->mimeType = "audio/mpeg";
  audio.sound->sizeBytes = 3141592;
  view->setRequest(audio);
  ASSERT_TRUE(waitUntil([&] { return !view->drawing() && view->shown() == audio; }, 30000));
  EXPECT_FALSE(view->failed());
  EXPECT_EQ(view->picture().size(), QSize(720, 405));
}

// The designer's live preview remembers what it drew: slider steps reuse what did not change,
// yet each shows the picture that is published for it, photo backdrop included.
TEST(CardDesignView, ALivePreviewShowsThePublishedPictureAtEveryStep) {
  testing_support::ScreenWorkspace workspace(WorkspaceMode::demo);
  std::string photo;
  {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    photo = workspace.services->storage()->saveMedia("backdrop", "png", png.toStdString()).string();
  }
  CardPreviewRequest step = textRequest("Fresh songs every Friday");
  step.size = QSize(432, 540);
  step.design.background.kind = CardFillKind::solid;
  step.design.background.color = 0xFF1E3A8Au;
  auto* view = new CardDesignView(*workspace.services, step, 180);
  workspace.show(view);
  const auto showsPublished = [&](const char* name) {
    view->setRequest(step);
    ASSERT_TRUE(waitUntil([&] { return !view->drawing() && view->shown() == step; }, 30000))
        << name;
    std::optional<TextCardBackdrop> backdrop;
    if (step.background) {
      const std::string bytes = workspace.services->storage()->readMedia(photo);
      backdrop =
          decodeTextCardBackdrop(QByteArray::fromStdString(bytes), *step.background).result();
    }
    const QByteArray bytes = renderDesignedTextCard(
        *workspace.services->storage(), backdrop, step.handle, step.design, step.network,
        step.insets, *step.words, QSizeF(432, 540), step.branded);
    EXPECT_EQ(view->picture(), QImage::fromData(bytes)) << name;
  };
  showsPublished("the first picture");
  step.design.background.color = 0xFF1E3A10u;
  showsPublished("the next colour");
  step.words = "Fresh songs every Saturday";
  showsPublished("new words on the same colour");
  step.design.background.kind = CardFillKind::image;
  step.background = TextCardBackground{};
  step.background->photo.path = photo;
  showsPublished("a photo");
  step.words = "Fresh songs on Sunday";
  showsPublished("new words on the same photo");
  step.background->dimming = 0.7;
  showsPublished("the photo dimmed further");
}

}  // namespace
}  // namespace tolvara

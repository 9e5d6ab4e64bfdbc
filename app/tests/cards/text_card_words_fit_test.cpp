// How the post's words fit its text cards: the worst card answers for a list, the answers are
// remembered, and the previews and the panel for every network warn with them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <cmath>

#include "compose/compose_fixture.h"
#include "media/card_design_edits.h"
#include "media/card_templates.h"
#include "media/font_references.h"
#include "media/text_card.h"
#include "state/app_settings.h"
#include "support/screenshots.h"
#include "support/sfnt_builder.h"
#include "ui/cards/card_look.h"
#include "ui/cards/text_card_style_editor.h"
#include "ui/cards/text_card_words_fit.h"
#include "ui/compose/text_card_preview.h"
#include "values/future_watch.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

TextCardFitMeasure fitNamed(const QString& network) {
  TextCardFitMeasure m;
  m.network = network;
  return m;
}

TEST(WordsFitCache, AnswersARepeatedQuestionAndDropsTheOldestPastItsSize) {
  WordsFitCache cache;
  int measured = 0;
  const auto ask = [&](const std::string& key) {
    return cache.answer(key, [&] {
      ++measured;
      return std::optional(fitNamed(QString::fromStdString(key)));
    });
  };
  EXPECT_EQ(ask("a")->network, "a");
  EXPECT_EQ(ask("a")->network, "a");
  EXPECT_EQ(measured, 1) << "the second question is answered from the cache";

  // "No card to measure" is remembered as well.
  int empty = 0;
  for (int i = 0; i < 2; ++i)
    EXPECT_FALSE(cache.answer("none", [&] {
      ++empty;
      return std::optional<TextCardFitMeasure>();
    }));
  EXPECT_EQ(empty, 1);

  for (int i = 0; i < 14; ++i) (void)ask("k" + std::to_string(i));
  EXPECT_EQ(cache.size(), 16u);
  (void)ask("a");  // a hit makes "a" the newest: "none" is now the oldest
  (void)ask("new");
  EXPECT_EQ(cache.size(), 16u);
  EXPECT_FALSE(cache.holds("none"));
  EXPECT_TRUE(cache.holds("a"));
  EXPECT_TRUE(cache.holds("k0"));
  (void)ask("newer");
  EXPECT_FALSE(cache.holds("k0"));
  const int before = measured;
  (void)ask("k0");
  EXPECT_EQ(measured, before + 1) << "a dropped answer is measured again";
}

// The demo workspace with text cards on every network; the previews that show one.
struct CardPosts {
  ComposeFixture f{ComposeScreenHooks{}, 1280, 900};
  std::vector<TargetPreview> cards;

  explicit CardPosts(const std::string& text) {
    f.services->settingsNotifier()->update(
        [](const AppSettings& s) { return s.copyWith({.textCards = true}); });
    f.composer().setTextCardEveryNetwork(true);
    f.composer().setText(text);
    waitUntil([&] {
      cards = TextCardMasterPanel::cardsByNetwork(f.previews().previews());
      return cards.size() >= 2;
    });
  }
  const TargetPreview* card(std::string_view platform) const {
    for (const auto& c : cards)
      if (c.account.platformId == platform) return &c;
    return nullptr;
  }
};

// A design whose words keep their size, too large for a long text on any card; its handle is
// placed by the editor, so the previews check the words.
CardDesign crowdedDesign() {
  CardDesign design = cardTemplateById("minimal")->design(CardKind::text);
  for (auto& block : design.blocks)
    if (block.role == CardBlockRole::postText) block.autoFit = false;
  return CardDesignEdits(design).withWordsSize(200).copyWith({.placeHandle = true});
}

// Letters only, which the fixture font has: words that grow to 1.31 of their fitted size in the
// stand-in font and to 1.19 in the fixture font.
const std::string kFontWords = "Cold water and a warm heart by the harbour";

const std::string kLongWords =
    "Every network gets the same words, set large on a card of its own shape, and some of them "
    "have less room than others for a sentence this long. The words go on and on, well past "
    "what any card can hold at this size, so the end of them is cut.";

TEST(WordsFit, TheWorstCardAnswersForTheList) {
  CardPosts posts(kLongWords);
  ASSERT_GE(posts.cards.size(), 2u);
  const TargetPreview& first = posts.cards[0];
  const TargetPreview& second = posts.cards[1];
  const TextCardStyle large = TextCardStyle{}.copyWith({.textSize = 2.0});

  // Classic cards: the card whose words reach the smaller share of the size asked wins; a card
  // without words is skipped.
  WordsFitQuestion q{{{first, "Short"}, {second, kLongWords}}, large, std::nullopt};
  auto fit = measureWordsFit(q);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->network, QString::fromStdString(second.descriptor.displayName));
  EXPECT_DOUBLE_EQ(fit->wanted, 2.0);
  EXPECT_LT(fit->reached, 2.0);
  EXPECT_FALSE(fit->cut || fit->noRoomForWords || fit->noRoomForHandle || fit->place);
  q.cards = {{first, kLongWords}, {second, "Short"}};
  EXPECT_EQ(measureWordsFit(q)->network, QString::fromStdString(first.descriptor.displayName));
  q.cards = {{first, ""}, {second, ""}};
  EXPECT_FALSE(measureWordsFit(q));

  // A design: cut words outrank words drawn whole, and they are measured at the block's size.
  WordsFitQuestion designed{{{first, "Short"}, {second, kLongWords}}, {}, crowdedDesign()};
  fit = measureWordsFit(designed);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->network, QString::fromStdString(second.descriptor.displayName));
  EXPECT_TRUE(fit->cut);
  EXPECT_DOUBLE_EQ(fit->wanted, 200);
  EXPECT_FALSE(fit->place) << "the design does not place its words";
  designed.cards = {{first, kLongWords}, {second, "Short"}};
  EXPECT_EQ(measureWordsFit(designed)->network,
            QString::fromStdString(first.descriptor.displayName));

  // The key carries the words: other words are another question.
  const std::string key = wordsFitKey(designed);
  designed.cards[1].words = "Other words";
  EXPECT_NE(wordsFitKey(designed), key);
}

// Words placed at the top, above a fixed line a third of the way down, have too short a band
// there; the tall band under the line holds them all, so the fit proposes moving them.
TEST(WordsFit, APlaceThatShowsEveryWordIsProposed) {
  const std::string words =
      "Every network gets the same words, set large on a card of its own shape.";
  CardPosts posts(words);
  ASSERT_FALSE(posts.cards.empty());
  CardDesign design = cardTemplateById("minimal")->design(CardKind::text);
  for (auto& block : design.blocks) {
    if (block.role != CardBlockRole::postText) continue;
    block.autoFit = false;
    block.size = 96;
    block.maxLines = 0;
    block.anchor = CardAnchor::topLeft;
  }
  CardTextBlock line;
  line.role = CardBlockRole::custom;
  line.text = "Spring release";
  line.anchor = CardAnchor::topLeft;
  line.offsetY = 0.3;
  line.size = 40;
  design.blocks.push_back(line);
  design = design.copyWith({.placeWords = true});
  const WordsFitQuestion q{{{posts.cards.front(), words}}, {}, design};
  const auto fit = measureWordsFit(q);
  ASSERT_TRUE(fit);
  EXPECT_TRUE(fit->cut || fit->noRoomForWords);
  EXPECT_EQ(fit->place, std::optional<QString>(QStringLiteral("Middle")));
}

TEST(WordsFit, ThePreviewWarnsWhenADesignCutsTheWords) {
  CardPosts posts(kLongWords);
  ASSERT_FALSE(posts.cards.empty());
  const std::string platform = posts.cards.front().account.platformId;
  const QString name = QString::fromStdString("text-card-fit-warning-" + platform);
  // Without a design that places the words, no row.
  posts.f.settle();
  auto* row = posts.f.find<CardNoteRow>(name);
  EXPECT_TRUE(!row || row->isHidden());

  posts.f.composer().setTextCardDesign(crowdedDesign().toJson());
  ASSERT_TRUE(waitUntil([&] {
    row = posts.f.find<CardNoteRow>(name);
    return row && row->isVisible();
  }));
  EXPECT_TRUE(row->text().startsWith(QStringLiteral("Too long for this card on ")))
      << row->text().toStdString();
  EXPECT_TRUE(
      row->text().contains(QString::fromStdString(posts.cards.front().descriptor.displayName)));
  // The row lies 8 pixels under the card's frame, the style pills under it.
  auto* frame = posts.f.find<QWidget>(QString::fromStdString("text-card-preview-" + platform));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(row->geometry().top(), frame->geometry().bottom() + 1 + 8);
  auto* pills = posts.f.find<QWidget>(QString::fromStdString("text-card-style-" + platform));
  ASSERT_NE(pills, nullptr);
  EXPECT_GE(pills->geometry().top(), row->geometry().bottom() + 8);

  // Short words fit: the row goes.
  posts.f.composer().setText("Short");
  EXPECT_TRUE(waitUntil([&] { return row->isHidden(); }));
}

// Words no earlier question in this process had, so the shared cache cannot answer them.
std::string wordsNoneAsked(const std::string& words) {
  return words + " " + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// The measure runs on a worker: `ask` returns before any card is laid out, only the newest
// question is answered, and an asker that has gone is never answered.
TEST(WordsFitAsker, AnswersOnlyTheNewestQuestionOnceMeasuredOffTheWindowsThread) {
  CardPosts posts(kLongWords);
  ASSERT_GE(posts.cards.size(), 2u);
  const WordsFitQuestion older{{{posts.cards[0], wordsNoneAsked(kLongWords)}}, {}, crowdedDesign()};
  const WordsFitQuestion newer{{{posts.cards[1], wordsNoneAsked(kLongWords)}}, {}, crowdedDesign()};
  const auto expected = measureWordsFit(newer);
  ASSERT_TRUE(expected && expected->cut);

  WordsFitAsker asker;
  std::vector<std::optional<TextCardFitMeasure>> answers;
  const auto keep = [&](const std::optional<TextCardFitMeasure>& fit) { answers.push_back(fit); };
  asker.ask(older, keep);
  EXPECT_TRUE(asker.measuring());
  EXPECT_TRUE(answers.empty()) << "the window's thread laid the card out";
  asker.ask(newer, keep);
  EXPECT_TRUE(answers.empty());
  // The newer question is measured after the older one: once it is answered, both have come back.
  ASSERT_TRUE(waitUntil([&] { return !answers.empty() && !asker.measuring(); }));
  ASSERT_EQ(answers.size(), 1u) << "the older question's answer was not dropped";
  EXPECT_EQ(answers.front(), expected);
  // What was measured is remembered, the superseded answer too: asked again, both come at once.
  asker.ask(older, keep);
  asker.ask(newer, keep);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[1], measureWordsFit(older));
  EXPECT_EQ(answers[2], expected);

  // Forgotten while measured: no answer.
  asker.ask(WordsFitQuestion{{{posts.cards[0], wordsNoneAsked(kLongWords)}}, {}, crowdedDesign()},
            keep);
  ASSERT_TRUE(asker.measuring());
  asker.forget();
  ASSERT_TRUE(waitUntil([&] { return !asker.measuring(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(answers.size(), 3u);

  // Gone while measured: the worker finishes on its own copy, and nothing is answered.
  bool answered = false;
  auto* gone = new WordsFitAsker;
  gone->ask(WordsFitQuestion{{{posts.cards[1], wordsNoneAsked(kLongWords)}}, {}, crowdedDesign()},
            [&answered](const std::optional<TextCardFitMeasure>&) { answered = true; });
  ASSERT_TRUE(gone->measuring());
  delete gone;
  QTest::qWait(500);  // the worker's copy is measured to the end meanwhile
  EXPECT_FALSE(answered);
}

// A preview measures its card off the window's thread once typing pauses; a design that no
// longer places the words drops the answer still to come, and a preview that goes while its card
// is measured is left alone.
TEST(WordsFit, APreviewDropsAnAnswerItNoLongerWantsAndMayGoMidMeasure) {
  CardPosts posts(kLongWords);
  ASSERT_FALSE(posts.cards.empty());
  const TargetPreview& shown = posts.cards.front();
  const auto card = textCardOfPreview(shown);
  ASSERT_TRUE(card);
  posts.f.composer().setTextCardDesign(crowdedDesign().toJson());
  const auto measuring = [](TextCardPreview* view) {
    auto* asker = view->findChild<WordsFitAsker*>();
    return asker && asker->measuring();
  };
  const QString warningName =
      QString::fromStdString("text-card-fit-warning-" + shown.account.platformId);

  auto* view = new TextCardPreview(*posts.f.services);
  view->resize(320, 600);
  view->setCard(shown, *card, QString::fromStdString(wordsNoneAsked(kLongWords)));
  ASSERT_TRUE(waitUntil([&] { return measuring(view); }));
  // The design stops placing words while the card is measured: its cut words are not warned of.
  posts.f.composer().setTextCardDesign(
      cardTemplateById("minimal")->design(CardKind::text).toJson());
  view->setCard(shown, *card, QString::fromStdString(wordsNoneAsked(kLongWords)));
  ASSERT_TRUE(waitUntil([&] { return !measuring(view); }));
  QCoreApplication::processEvents();
  auto* warning = view->findChild<CardNoteRow*>(warningName);
  ASSERT_NE(warning, nullptr);
  EXPECT_TRUE(warning->isHidden());
  EXPECT_TRUE(warning->text().isEmpty()) << warning->text().toStdString();

  posts.f.composer().setTextCardDesign(crowdedDesign().toJson());
  view->setCard(shown, *card, QString::fromStdString(wordsNoneAsked(kLongWords)));
  ASSERT_TRUE(waitUntil([&] { return measuring(view); }));
  delete view;
  QTest::qWait(500);
}

TEST(WordsFit, TheFrameNoteSaysHowAFixedShapeSitsInItsPicture) {
  EXPECT_EQ(textCardFrameNote("TikTok", TextCardShape::square, {1080, 1920}),
            "TikTok gets a 9:16 picture with your 1:1 card whole inside it");
  EXPECT_FALSE(textCardFrameNote("Mastodon", TextCardShape::square, {1080, 1080}));
  EXPECT_FALSE(textCardFrameNote("TikTok", TextCardShape::automatic, {1080, 1920}));
  EXPECT_FALSE(textCardFrameNote("TikTok", TextCardShape::square, {1080, 0}));
}

TEST(WordsFit, ThePanelForEveryNetworkWarnsOfTheWorstCard) {
  CardPosts posts(kLongWords);
  ASSERT_GE(posts.cards.size(), 2u);
  posts.f.composer().setTextCardDesign(crowdedDesign().toJson());
  // The worst of all the cards, as every card is measured alone.
  std::optional<TextCardFitMeasure> worst;
  for (const auto& card : posts.cards) {
    const std::vector<TargetPreview> one{card};
    const auto fit = measureWordsFit(composerWordsFitQuestion(*posts.f.services, one));
    if (fit && (!worst || (fit->noRoomForWords && !worst->noRoomForWords) ||
                (fit->noRoomForWords == worst->noRoomForWords && fit->cut && !worst->cut)))
      worst = fit;
  }
  ASSERT_TRUE(worst && (worst->cut || worst->noRoomForWords));
  TextCardStyleEditor* editor = nullptr;
  QLabel* warning = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    editor = posts.f.find<TextCardStyleEditor>("text-card-master-style-editor");
    warning = editor ? editor->findChild<QLabel*>("text-card-master-style-fit-warning") : nullptr;
    return warning && warning->isVisible();
  }));
  EXPECT_EQ(warning->text(), textCardFitWarning(*worst).value_or(QString()));
  EXPECT_TRUE(warning->text().contains(worst->network));
}

// The size note a classic card's editor shows for a measure, as the panel words it.
std::optional<QString> classicSizeNote(const TextCardFitMeasure& m) {
  if (m.wanted - 0.02 <= m.reached) return std::nullopt;
  if (m.reached <= 1.005) return "Already as large as these words fit on " + m.network;
  return "As large as fits on " + m.network + ": " + QString::number(std::lround(m.reached * 100)) +
         "%";
}

// Cards drawn in a font that is still on its way are measured in the stand-in font; once the
// font is registered, the panel measures again and its size note speaks of the chosen font.
TEST(WordsFit, ThePanelMeasuresAgainWhenTheCardsFontArrives) {
  CaptionFonts::instance().forgetDownloadedFont(QStringLiteral("Fixture Mono"));
  QTemporaryDir given;
  const QString file = given.filePath(QStringLiteral("mono.ttf"));
  const CaptionFontReference font{"Fixture Mono", file.toStdString(), std::nullopt, std::nullopt};
  CardPosts posts(kFontWords);
  posts.f.services->settingsNotifier()->update(
      [&](const AppSettings& s) { return s.copyWith({.textCardCustomFont = font.toJson()}); });
  posts.f.composer().setTextCardStyle(TextCardStyle{}.copyWith({.textSize = 1.5}));
  const auto question = [&] {
    return composerWordsFitQuestion(
        *posts.f.services, TextCardMasterPanel::cardsByNetwork(posts.f.previews().previews()));
  };
  ASSERT_TRUE(waitUntil([&] {
    const auto q = question();
    return q.cards.size() >= 2 && wordsFitKey(q).find("Fixture Mono") != std::string::npos;
  }));
  TextCardStyleEditor* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    editor = posts.f.find<TextCardStyleEditor>("text-card-master-style-editor");
    return editor && editor->isVisible();
  }));
  if (!editor->expanded())
    QTest::mouseClick(editor->findChild<QAbstractButton*>("text-card-master-style-more"),
                      Qt::LeftButton);
  ASSERT_TRUE(editor->expanded());
  const auto note = [&]() -> std::optional<QString> {
    auto* label = editor->findChild<QLabel*>("text-card-master-style-text-size-note");
    if (!label || !label->isVisibleTo(editor)) return std::nullopt;
    return label->text();
  };
  const auto standIn = measureWordsFit(question());
  ASSERT_TRUE(standIn);
  ASSERT_TRUE(classicSizeNote(*standIn)) << standIn->reached;
  ASSERT_TRUE(waitUntil([&] { return note() == classicSizeNote(*standIn); }))
      << note().value_or("no note").toStdString();

  // As a download ends: the file is there and the font is registered.
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const std::string bytes = testing::fontFixture("fixture-regular.ttf");
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  bool usable = false;
  whenFinished(CaptionFonts::instance().prepare(posts.f.services->storage()->root(), font), editor,
               [&usable](const QFuture<bool>& done) { usable = done.result(); });
  ASSERT_TRUE(waitUntil([&] { return usable; }));
  const auto inFont = measureWordsFit(question());
  ASSERT_TRUE(inFont);
  ASSERT_NE(classicSizeNote(*inFont), classicSizeNote(*standIn))
      << "the words fit alike in both fonts: " << standIn->reached << " " << inFont->reached;
  EXPECT_TRUE(waitUntil([&] { return note() == classicSizeNote(*inFont); }))
      << note().value_or("no note").toStdString() << " instead of "
      << classicSizeNote(*inFont).value_or("no note").toStdString();
}

TEST(WordsFit, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    if (setting.zoom != 1.0 || setting.width < 1000) return;
    CardPosts posts(kLongWords);
    posts.f.composer().setTextCardDesign(crowdedDesign().toJson());
    const std::string platform = posts.cards.front().account.platformId;
    waitUntil([&] {
      auto* row =
          posts.f.find<CardNoteRow>(QString::fromStdString("text-card-fit-warning-" + platform));
      return row && row->isVisible();
    });
    posts.f.settle();
    auto* preview = posts.f.find<QWidget>(QString::fromStdString("text-card-preview-" + platform));
    ASSERT_NE(preview, nullptr);
    testing_support::saveScreenshot(preview->parentWidget()->grab().toImage(),
                                    "text-card-fit-warning", setting);
    auto* panel = posts.f.find<TextCardMasterPanel>("text-card-master");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->expanded());
    testing_support::saveScreenshot(panel->grab().toImage(), "text-card-master-panel", setting);
  });
}

}  // namespace
}  // namespace tolvara

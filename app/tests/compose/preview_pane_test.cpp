// The preview pane and its cards: the order and header, the placement switch, the sound quality
// row, the photo options of the visual networks, the text-card style controls and the panel for
// every network; and the card a preview shows is the card that is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include "article/article_text.h"
#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "media/caption_render.h"
#include "media/text_card.h"
#include "media/text_card_background.h"
#include "media/text_card_view.h"
#include "media/video_compositor_client.h"
#include "platform/app_storage.h"
#include "platform/platform_channel.h"
#include "state/composer/post_actions.h"
#include "support/layout_requests.h"
#include "support/open_guide.h"
#include "support/screenshots.h"
#include "ui/cards/caption_photo_preview.h"
#include "ui/compose/audio_quality_option.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/fitted_photo_frame.h"
#include "ui/compose/placement_switch.h"
#include "ui/compose/post_text_edit.h"
#include "ui/compose/preview_card.h"
#include "ui/compose/preview_pane.h"
#include "ui/compose/preview_parts.h"
#include "ui/compose/text_card_preview.h"
#include "ui/compose/visual_preview.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/page_layout.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

// Selects the accounts of these networks, opens the pane's page in the narrow layout and waits
// until their cards are in the pane.
PreviewPane* paneShowing(ComposeFixture& f, const std::vector<std::string>& platforms) {
  std::vector<std::string> ids;
  for (const auto& p : platforms) ids.push_back(f.accountOn(p));
  f.composer().selectAccounts(ids);
  PreviewPane* pane = f.screen->previewPane();
  f.openPreviews();
  // Reading the previews rebuilds them at once; the pane follows on their signal.
  std::sort(ids.begin(), ids.end());
  EXPECT_TRUE(waitUntil([&] {
    auto shown = pane->shownAccounts();
    std::sort(shown.begin(), shown.end());
    return shown == ids;
  }));
  return pane;
}

// ---- Rules --------------------------------------------------------------------------------------

TEST(PreviewRules, FamiliesByNetwork) {
  const struct {
    const char* id;
    bool art;
    PreviewFamily family;
  } cases[] = {
      {"instagram", false, PreviewFamily::visual},   {"youtube", false, PreviewFamily::visual},
      {"reddit", false, PreviewFamily::forum},       {"lemmy", true, PreviewFamily::visual},
      {"telegram", false, PreviewFamily::chat},      {"ghost", false, PreviewFamily::blog},
      {"mastodon", false, PreviewFamily::microblog}, {"nostr", false, PreviewFamily::microblog},
  };
  for (const auto& c : cases) EXPECT_EQ(previewFamilyFor(c.id, c.art), c.family) << c.id;
}

TEST(PreviewRules, TextsOfTheFamilies) {
  EXPECT_EQ(communityLabel("reddit", ""), "r/ (pick a subreddit)");
  EXPECT_EQ(communityLabel("reddit", "r/keyboards"), "r/keyboards");
  EXPECT_EQ(communityLabel("reddit", "keyboards"), "r/keyboards");
  EXPECT_EQ(communityLabel("lemmy", "keyboards"), "!keyboards");
  EXPECT_EQ(communityLabel("lemmy", ""), "Pick a community");

  QStringList words;
  for (int i = 0; i < 221; ++i) words << QStringLiteral("word");
  EXPECT_EQ(readingMinutes(words.join(QStringLiteral(" \n "))), 2);
  EXPECT_EQ(readingMinutes(QString()), 1);

  MediaAttachment photo;
  photo.mimeType = "image/png";
  MediaAttachment video;
  video.mimeType = "video/mp4";
  EXPECT_EQ(mediaCountLabel({photo, photo, video}), "2 photos and 1 video");
  EXPECT_EQ(mediaCountLabel({video, video}), "2 videos");
  EXPECT_EQ(mediaCountLabel({}), "");
}

TEST(PreviewRules, TextShownWithinALineLimit) {
  const QString para = QString(500, QLatin1Char('a'));
  const struct {
    QString text;
    int maxLines;
    QString shown;
  } cases[] = {
      {"one\ntwo\nthree", 0, "one\ntwo\nthree"},
      {"one\ntwo\nthree", 3, "one\ntwo\nthree"},
      {"one\ntwo\nthree\n", 3, "one\ntwo\nthree…"},
      {"one\ntwo\nthree", 2, "one\ntwo…"},
      {"", 4, ""},
      // One long paragraph: cut well past what the lines hold, never inside what they show.
      {para + para + para, 2, para + para.left(300) + "…"},
      {para, 2, para},
  };
  for (const auto& c : cases)
    EXPECT_EQ(previewTextWithin(c.text, c.maxLines), c.shown) << c.text.left(40).toStdString();
  // Reading time counts words, whatever separates them.
  EXPECT_EQ(readingMinutes(QStringLiteral(" \t\u00a0 ")), 1);
}

TEST(PreviewRules, MediaGridCells) {
  // One item keeps its shape within 0.75 … 2.0 and the height within 120 … the maximum.
  auto one = mediaGridCells(1, 300, 280, 3.0);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_DOUBLE_EQ(one[0].height(), 150);
  one = mediaGridCells(1, 300, 280, 0.5);
  EXPECT_DOUBLE_EQ(one[0].height(), 280);
  // Three: one large on the left, two stacked on the right.
  const auto three = mediaGridCells(3, 303, 280, std::nullopt);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_DOUBLE_EQ(three[0].width(), 180);
  EXPECT_DOUBLE_EQ(three[1].width(), 120);
  EXPECT_DOUBLE_EQ(three[1].height() * 2 + 3, three[0].height());
  // Seven draw four cells.
  EXPECT_EQ(mediaGridCells(7, 300, 280, std::nullopt).size(), 4u);
}

TEST(PreviewRules, VisualFrames) {
  MediaAttachment video;
  video.mimeType = "video/mp4";
  MediaAttachment wide;
  wide.mimeType = "image/jpeg";
  wide.width = 3000;
  wide.height = 1000;
  MediaAttachment tall = wide;
  tall.width = 1000;
  tall.height = 2000;
  EXPECT_DOUBLE_EQ(visualNetworkAspect("instagram", {video}, false), 0.5625);
  EXPECT_DOUBLE_EQ(visualNetworkAspect("instagram", {wide}, false), 1.91);
  EXPECT_DOUBLE_EQ(visualNetworkAspect("instagram", {tall}, false), 0.8);
  EXPECT_DOUBLE_EQ(visualNetworkAspect("instagram", {}, false), 0.8);
  EXPECT_DOUBLE_EQ(visualNetworkAspect("youtube", {}, false), 16.0 / 9.0);
  EXPECT_DOUBLE_EQ(visualNetworkAspect("youtube", {tall}, false), 0.5625);
  EXPECT_DOUBLE_EQ(visualNetworkAspect("mastodon", {tall}, true), 0.5);
  EXPECT_DOUBLE_EQ(visualFrameSize(500, 0.8).width(), 300);
  EXPECT_DOUBLE_EQ(visualFrameSize(200, 0.8).width(), 160);
  EXPECT_DOUBLE_EQ(visualFrameSize(500, 16.0 / 9.0).width(), 500);

  PlatformDescriptor youtube;
  youtube.displayName = "YouTube";
  youtube.media.mediaRequired = true;
  youtube.media.maxVideos = 1;
  EXPECT_EQ(visualMissingMediaLine(youtube), "YouTube uploads a video: add one");
  youtube.media.maxImages = 10;
  EXPECT_EQ(visualMissingMediaLine(youtube), "YouTube needs a photo or video");
  youtube.media.mediaRequired = false;
  EXPECT_EQ(visualMissingMediaLine(youtube), "Add a photo or video");
}

TEST(PreviewRules, SoundQualityExplanations) {
  MediaAttachment mp3;
  mp3.mimeType = "audio/mpeg";
  MediaAttachment wav;
  wav.mimeType = "audio/wav";
  const QString lossyNote =
      " Lossless needs a WAV, FLAC, AIFF or Apple Lossless file; this MP3 file is already "
      "compressed.";
  EXPECT_EQ(audioQualityExplanation(AudioQuality::standard, mp3, {"mp3"}),
            "Your MP3 goes as it is to every network that takes sound." + lossyNote);
  EXPECT_EQ(audioQualityExplanation(AudioQuality::standard, wav, {}),
            "TOLVARA converts your WAV file once when you save.");
  EXPECT_EQ(audioQualityExplanation(AudioQuality::standard, wav, {"m4a", "mp3"}),
            "TOLVARA makes one MP3 (256 kbit/s) from your WAV file when you save, for every "
            "network.");
  EXPECT_TRUE(audioQualityExplanation(AudioQuality::standard, wav, {"m4a"})
                  .startsWith("TOLVARA makes one M4A (AAC, 256 kbit/s) from your WAV file"));
  EXPECT_EQ(audioQualityExplanation(AudioQuality::standard, wav, {"flac"}),
            "This device cannot convert sound, so networks that take WAV files get the original.");
  EXPECT_TRUE(audioQualityExplanation(AudioQuality::lossless, wav, {"mp3"})
                  .startsWith("Networks that take WAV files get your original."));
}

TEST(PreviewRules, ErrorsComeFirstAndTheRestKeepTheirOrder) {
  std::vector<TargetPreview> previews(4);
  for (size_t i = 0; i < previews.size(); ++i) previews[i].account.id = std::to_string(i);
  previews[2].issues.push_back(ValidationIssue::error("text.too_long", "Too long."));
  previews[1].issues.push_back(ValidationIssue::warning("media.alt", "No alt text."));
  std::vector<std::string> order;
  for (const auto& p : previewPaneOrder(previews)) order.push_back(p.account.id);
  EXPECT_EQ(order, (std::vector<std::string>{"2", "0", "1", "3"}));
}

// ---- The pane -----------------------------------------------------------------------------------

TEST(PreviewPane, HeaderCountsTheNetworksAndTheEmptyStateSaysWhy) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  PreviewPane* pane = paneShowing(f, {"mastodon"});
  auto* count = pane->findChild<QLabel*>("preview-header-count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->text(), "1 network");
  paneShowing(f, {"mastodon", "bluesky"});
  EXPECT_EQ(count->text(), "2 networks");

  f.composer().selectAccounts({});
  ASSERT_TRUE(waitUntil([&] { return pane->findChild<EmptyState*>("preview-empty") != nullptr; }));
  EXPECT_EQ(pane->findChild<EmptyState*>("preview-empty")->titleLabel()->text(),
            "Pick where to post");
  EXPECT_EQ(pane->cardFor(f.accountOn("mastodon")), nullptr);
}

TEST(PreviewPane, TypingUpdatesTheWordsWithoutBuildingTheCardsAgain) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  PreviewPane* pane = paneShowing(f, {"mastodon", "reddit", "telegram", "instagram"});
  f.composer().setText("First words");
  ASSERT_TRUE(waitUntil([&] { return f.previews().current(); }));
  f.settle();
  std::map<std::string, std::pair<PreviewCard*, int>> before;
  for (const auto& p : f.previews().previews()) {
    PreviewCard* card = pane->cardFor(p.account.id);
    before[p.account.id] = {card, card->bodyBuilds()};
  }
  f.composer().setText("First words and more");
  ASSERT_TRUE(waitUntil([&] {
    auto* card = pane->cardFor(f.accountOn("mastodon"));
    auto* text = card->findChild<QLabel*>("preview-text");
    return text && text->text().contains("and more");
  }));
  for (const auto& [id, was] : before) {
    EXPECT_EQ(pane->cardFor(id), was.first) << id;
    EXPECT_EQ(pane->cardFor(id)->bodyBuilds(), was.second) << id;
  }
}

// A thread that gains or loses a part as the words grow or shrink keeps its card's body: only the
// parts whose place changed are made, and the body then looks as a card made afresh draws it.
TEST(PreviewPane, AThreadThatGainsOrLosesAPartLooksAsIfMadeAfresh) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  PreviewPane* pane = paneShowing(f, {"bluesky"});
  const std::string id = f.accountOn("bluesky");
  const QString sentence =
      QStringLiteral("Every part of this thread reads on from the one before it. ");
  const auto partsOfCard = [&](PreviewCard* card) {
    return card->findChildren<PreviewParagraphs*>("preview-paragraphs");
  };
  const auto bodyOf = [&](PreviewCard* card) { return partsOfCard(card).front()->parentWidget(); };
  // Control first: one part, as the card was made.
  const struct {
    int sentences;
    int parts;
  } steps[] = {{2, 1}, {7, 2}, {12, 3}, {7, 2}, {2, 1}, {12, 3}};
  PreviewCard* card = nullptr;
  int builds = 0;
  for (const auto& step : steps) {
    f.composer().setText(sentence.repeated(step.sentences).trimmed().toStdString());
    ASSERT_TRUE(waitUntil([&] {
      card = pane->cardFor(id);
      return f.previews().current() && !pane->catchingUp() && card &&
             static_cast<int>(partsOfCard(card).size()) == step.parts;
    })) << step.sentences
        << " sentences";
    f.settleRebuilt();
    if (builds == 0) builds = card->bodyBuilds();
    EXPECT_EQ(card->bodyBuilds(), builds) << step.sentences << " sentences";
    QStringList counters;
    for (auto* counter : card->findChildren<QLabel*>("preview-part-counter"))
      counters << counter->text();
    QStringList expected;
    for (int i = 1; step.parts > 1 && i <= step.parts; ++i)
      expected << QString::number(i) + QLatin1Char('/') + QString::number(step.parts);
    EXPECT_EQ(counters, expected) << step.sentences << " sentences";
    // Every part's words show whole.
    for (auto* words : partsOfCard(card))
      EXPECT_GE(words->height(), words->heightForWidth(words->width()))
          << step.sentences << " sentences";

    const auto* preview = &card->preview();
    PreviewCard fresh(*f.services, *preview, QString(),
                      card->findChild<QWidget*>(QString::fromStdString("customize-" + id))
                          ? PreviewCard::Customize([](const TargetPreview&) {})
                          : PreviewCard::Customize());
    fresh.resize(card->size());
    fresh.show();
    f.settleRebuilt();
    ASSERT_EQ(fresh.size(), card->size());
    const QImage kept = bodyOf(card)->grab().toImage();
    const QImage made = bodyOf(&fresh)->grab().toImage();
    EXPECT_TRUE(kept == made) << "the body of " << step.parts
                              << " parts differs from one made "
                                 "afresh";
    kept.save(testing_support::screenshotFolder() +
              QStringLiteral("/thread-parts-%1-after-%2.png").arg(step.parts).arg(step.sentences));
    if (!(kept == made)) {
      kept.save(testing_support::screenshotFolder() + QStringLiteral("/thread-parts-kept.png"));
      made.save(testing_support::screenshotFolder() + QStringLiteral("/thread-parts-made.png"));
    }
  }
}

// A keystroke that leaves every card as high as it was lays out the cards within, not the pane,
// and the words still show; one that needs another line gives every text the height a fresh
// measure gives.
TEST(PreviewPane, AKeystrokeLaysOutNothingUntilAPreviewTextNeedsAnotherLine) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  PreviewPane* pane = paneShowing(f, {"mastodon", "reddit", "telegram"});
  f.composer().setText("First words");
  ASSERT_TRUE(waitUntil([&] { return f.previews().current() && !pane->catchingUp(); }));
  f.settle();
  testing_support::LayoutRequests watch;
  pane->scrollArea()->widget()->installEventFilter(&watch);
  std::vector<QLabel*> texts;
  for (const auto& platform : {"mastodon", "reddit", "telegram"}) {
    PreviewCard* card = pane->cardFor(f.accountOn(platform));
    ASSERT_NE(card, nullptr) << platform;
    const auto found = card->findChildren<QLabel*>("preview-text");
    ASSERT_FALSE(found.isEmpty()) << platform;
    texts.insert(texts.end(), found.begin(), found.end());
  }
  const auto allShow = [&](const QString& words) {
    return std::all_of(texts.begin(), texts.end(),
                       [&](QLabel* text) { return text->text().contains(words); });
  };

  f.composer().setText("First words and");
  ASSERT_TRUE(waitUntil([&] { return f.previews().current() && allShow("words and"); }));
  f.settle();
  EXPECT_EQ(watch.layouts, 0) << "a keystroke laid out the pane";

  const std::string longer(
      "First words and then many more of them, enough to take the preview onto further lines "
      "in every card of the pane, so that each text has to grow by a line or two at least.");
  f.composer().setText(longer);
  ASSERT_TRUE(waitUntil([&] { return f.previews().current() && allShow("a line or two"); }));
  f.settle();
  EXPECT_GT(watch.layouts, 0);
  // None of them reaches a line limit: each is as high as its words measure.
  for (QLabel* text : texts) {
    EXPECT_EQ(text->height(), text->QLabel::heightForWidth(text->width()))
        << text->parentWidget()->objectName().toStdString();
  }
}

// A preview's words are laid out once for each change of them, at the width the card gives: laid
// out at the width the label had as well, every preview paid twice or three times for a keystroke.
TEST(PreviewPane, APreviewTextLaysItsWordsOutOnceForEachChange) {
  for (const int maxLines : {0, 6}) {
    SCOPED_TRACE(maxLines);
    QWidget host;
    QLabel* label = previewPostText(QStringLiteral("First words"), false, maxLines, &host);
    label->setGeometry(0, 0, 320, 200);
    (void)label->heightForWidth(320);
    (void)label->grab();
    auto* words = label->findChild<QTextDocument*>(QStringLiteral("preview-text-words"));
    ASSERT_NE(words, nullptr);
    int layouts = 0;
    QObject::connect(words->documentLayout(), &QAbstractTextDocumentLayout::update,
                     [&layouts] { ++layouts; });
    const QString longer = QStringLiteral(
        "First words and then many more of them, #enough to take @the preview onto further lines "
        "of https://tolvara.app in the card");
    setPreviewPostText(label, longer, false);
    // What laying the card out and painting it ask of the label.
    (void)label->sizeHint();
    (void)label->minimumSizeHint();
    (void)label->heightForWidth(320);
    (void)label->grab();
    EXPECT_EQ(layouts, 1);
    // Laid out at the card's width: the words take several lines.
    EXPECT_GT(words->firstBlock().layout()->lineCount(), 1);
  }
}

// A post's paragraphs in a preview: a change gives its words only to the paragraphs it changed,
// asks the card around for room again only when the paragraphs' height changed, and leaves every
// paragraph where paragraphs made afresh for the same words stand.
TEST(PreviewPane, ParagraphsTakeOnlyTheWordsThatChangedAndAskForRoomOnlyWhenTheirHeightChanges) {
  const QString three = QStringLiteral("First one.\n\nSecond one.\n\nThird one.");
  const QString longer = QStringLiteral(
      "First one.\n\nSecond one, and then many more words, enough to take this paragraph onto "
      "a further line or two of the card.\n\nThird one.");
  const struct {
    const char* what;
    QString text;
    bool placeholder;
    int sets;
    bool resizes;
  } steps[] = {
      // Control: the same words again set nothing.
      {"the same words", three, false, 0, false},
      {"a letter in the middle paragraph",
       QStringLiteral("First one.\n\nSecond one!\n\nThird one."), false, 1, false},
      {"the middle paragraph onto more lines", longer, false, 1, true},
      {"a paragraph added at the end", longer + QStringLiteral("\n\nFourth."), false, 1, true},
      {"the last paragraph taken away", longer, false, 0, true},
      {"all words taken away", QString(), true, 1, true},
      {"words again", three, true, 3, true},
  };
  QWidget card;
  auto* column = new QVBoxLayout(&card);
  auto* paragraphs = new PreviewParagraphs(three, false, &card);
  column->addWidget(paragraphs);
  column->addStretch(1);
  card.resize(320, 600);
  card.show();
  QCoreApplication::processEvents();
  testing_support::LayoutRequests watch;
  card.installEventFilter(&watch);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const int setBefore = paragraphs->paragraphsSet();
    const int heightBefore = paragraphs->height();
    watch.layouts = 0;
    paragraphs->setText(step.text, step.placeholder);
    QCoreApplication::processEvents();
    EXPECT_EQ(paragraphs->paragraphsSet() - setBefore, step.sets);
    EXPECT_EQ(watch.layouts > 0, step.resizes || paragraphs->height() != heightBefore);
    if (!step.resizes) {
      EXPECT_EQ(watch.layouts, 0) << "the card was laid out again";
    }

    QWidget freshCard;
    auto* freshColumn = new QVBoxLayout(&freshCard);
    auto* fresh = new PreviewParagraphs(step.text, step.placeholder, &freshCard);
    freshColumn->addWidget(fresh);
    freshColumn->addStretch(1);
    freshCard.resize(card.size());
    freshCard.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(paragraphs->geometry(), fresh->geometry());
    const auto kept = paragraphs->findChildren<QLabel*>("preview-text");
    const auto made = fresh->findChildren<QLabel*>("preview-text");
    ASSERT_EQ(kept.size(), made.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i]->isHidden(), made[i]->isHidden()) << i;
      EXPECT_EQ(kept[i]->text(), made[i]->text()) << i;
      if (!made[i]->isHidden()) {
        EXPECT_EQ(kept[i]->geometry(), made[i]->geometry()) << i;
      }
    }
    // The words show whole.
    EXPECT_GE(paragraphs->height(), paragraphs->heightForWidth(paragraphs->width()));
    EXPECT_TRUE(paragraphs->grab().toImage() == fresh->grab().toImage());
  }
}

// Paragraphs asked for their height at a width they are not shown at, as the layouts above ask at
// a hint's width, lay a changed paragraph out at the width shown only: each answer once given was
// worked out again at every change, at a width nobody sees. The question comes while the
// paragraphs are shown and their hint stands, so that only that answer could make them measure.
TEST(PreviewPane, AParagraphsChangeIsLaidOutOnlyAtTheWidthItShows) {
  QWidget card;
  auto* column = new QVBoxLayout(&card);
  auto* paragraphs = new PreviewParagraphs(
      QStringLiteral("First one.\n\nSecond one.\n\nThird one."), false, &card);
  column->addWidget(paragraphs);
  column->addStretch(1);
  const int hintWidth = paragraphs->sizeHint().width();
  card.resize(320, 600);
  card.show();
  QCoreApplication::processEvents();
  (void)card.grab();
  const auto labels = paragraphs->findChildren<QLabel*>(QStringLiteral("preview-text"));
  ASSERT_EQ(labels.size(), 3);
  QLabel* middle = labels[1];
  ASSERT_NE(middle->width(), hintWidth);
  auto* words = middle->findChild<QTextDocument*>(QStringLiteral("preview-text-words"));
  ASSERT_NE(words, nullptr);
  std::vector<qreal> widths;  // the width of each layout of its words
  QObject::connect(words->documentLayout(), &QAbstractTextDocumentLayout::update,
                   [&] { widths.push_back(words->textWidth()); });
  for (const QString& text : {QStringLiteral("First one.\n\nSecond one!\n\nThird one."),
                              QStringLiteral("First one.\n\nSecond one?\n\nThird one.")}) {
    SCOPED_TRACE(text.toStdString());
    (void)paragraphs->heightForWidth(hintWidth);
    widths.clear();
    paragraphs->setText(text, false);
    QCoreApplication::processEvents();
    (void)card.grab();
    EXPECT_EQ(widths, std::vector<qreal>{static_cast<qreal>(middle->width())});
  }
}

// In the pane, a change of the words lays each card's changed texts out once, at the width the
// card shows them at: the pane and the cards ask each text for its height at the width of its
// hint, and a hint of its own width laid it out again there and at the width shown.
TEST(PreviewPane, AChangeOfTheWordsLaysEachTextOutOnceAtTheWidthItShows) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 1600);
  const std::vector<std::string> platforms = {"mastodon", "reddit", "telegram", "bluesky"};
  PreviewPane* pane = paneShowing(f, platforms);
  f.composer().setText("First words");
  ASSERT_TRUE(waitUntil([&] { return f.previews().current() && !pane->catchingUp(); }));
  f.settle();
  (void)pane->grab();
  struct Watched {
    std::string platform;
    QLabel* label;
    std::vector<qreal> widths;  // the width of each layout of its words
  };
  std::vector<std::unique_ptr<Watched>> watched;
  for (const auto& platform : platforms) {
    PreviewCard* card = pane->cardFor(f.accountOn(platform));
    ASSERT_NE(card, nullptr) << platform;
    ASSERT_FALSE(card->visibleRegion().isEmpty()) << platform << " is out of view";
    for (QLabel* label : card->findChildren<QLabel*>(QStringLiteral("preview-text"))) {
      if (!label->isVisible()) continue;
      auto* words = label->findChild<QTextDocument*>(QStringLiteral("preview-text-words"));
      ASSERT_NE(words, nullptr);
      auto* one = watched.emplace_back(new Watched{platform, label, {}}).get();
      QObject::connect(words->documentLayout(), &QAbstractTextDocumentLayout::update, label,
                       [one, words] { one->widths.push_back(words->textWidth()); });
    }
  }
  ASSERT_GE(watched.size(), platforms.size());

  f.composer().setText(
      "First words and then many more of them, enough to take the preview onto further lines in "
      "every card of the pane");
  ASSERT_TRUE(waitUntil([&] {
    return f.previews().current() && !pane->catchingUp() &&
           std::all_of(watched.begin(), watched.end(),
                       [](const auto& w) { return w->label->text().contains("further lines"); });
  }));
  f.settle();
  (void)pane->grab();
  for (const auto& w : watched) {
    SCOPED_TRACE(w->platform);
    EXPECT_EQ(w->widths, std::vector<qreal>{static_cast<qreal>(w->label->width())});
  }
}

// A visual network's caption shows the handle and the first lines of the words: it follows an
// edit within them and stays as it is while words are typed past them.
TEST(PreviewPane, AVisualCaptionFollowsTheLinesItShows) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  PreviewPane* pane = paneShowing(f, {"instagram"});
  const auto caption = [&] {
    return pane->cardFor(f.accountOn("instagram"))->findChild<QLabel*>("visual-caption-text");
  };
  const std::string lines = "One\ntwo\nthree\nfour\nfive";
  f.composer().setText(lines);
  ASSERT_TRUE(waitUntil([&] { return caption() && caption()->text().contains("four"); }));
  const QString shown = caption()->text();
  EXPECT_FALSE(shown.contains("five"));

  f.composer().setText(lines + " and six");
  ASSERT_TRUE(waitUntil([&] { return f.previews().current() && !pane->catchingUp(); }));
  f.settle();
  EXPECT_EQ(caption()->text(), shown);

  f.composer().setText("Zero\n" + lines + " and six");
  ASSERT_TRUE(waitUntil([&] { return caption()->text().contains("Zero"); }));
  EXPECT_FALSE(caption()->text().contains("four"));
}

// Keys typed in the editor reach the cards once typing pauses: then every card, in view or
// scrolled into view afterwards, shows exactly the words typed.
TEST(PreviewPane, WordsTypedInTheEditorReachEveryCardOnceTypingPauses) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 700);
  PreviewPane* pane = paneShowing(f, {"mastodon", "reddit", "telegram", "instagram", "bluesky"});
  ASSERT_TRUE(waitUntil([&] { return f.previews().current() && !pane->catchingUp(); }));
  auto* text = f.find<PostTextEdit>("editor-text");
  ASSERT_NE(text, nullptr);
  text->setFocus();
  const QString typed = QStringLiteral("Typed into the editor key by key");
  QTest::keyClicks(text, typed);
  ASSERT_TRUE(waitUntil(
      [&] { return !f.previews().typing() && f.previews().current() && !pane->catchingUp(); }));
  const auto shows = [&](const std::string& platform) {
    for (auto* label : pane->cardFor(f.accountOn(platform))->findChildren<QLabel*>("preview-text"))
      if (label->text().contains(typed)) return true;
    return false;
  };
  for (const auto& p : f.previews().previews())
    EXPECT_EQ(p.variant.text, typed.toStdString()) << p.account.id;
  EXPECT_TRUE(shows("mastodon"));
  PreviewCard* chat = pane->cardFor(f.accountOn("telegram"));
  pane->scrollArea()->ensureWidgetVisible(chat);
  ASSERT_TRUE(waitUntil([&] { return !chat->visibleRegion().isEmpty(); }));
  EXPECT_TRUE(shows("telegram"));
}

// Five cards in a pane as high as a laptop's, the first in view and the third below the fold,
// all showing the same words.
struct CardsInViewAndBelow {
  ComposeFixture f{ComposeScreenHooks{}, 1280, 700};
  PreviewPane* pane = nullptr;
  PreviewCard* shown = nullptr;
  PreviewCard* below = nullptr;

  void open() {
    pane = paneShowing(f, {"mastodon", "reddit", "telegram", "instagram", "bluesky"});
    f.composer().setText("Words before");
    ASSERT_TRUE(waitUntil([&] { return f.previews().current() && !pane->catchingUp(); }));
    pane->scrollArea()->verticalScrollBar()->setValue(0);
    shown = pane->cardFor(f.accountOn("mastodon"));
    below = pane->cardFor(f.accountOn("telegram"));
    ASSERT_FALSE(shown->visibleRegion().isEmpty());
    ASSERT_TRUE(below->visibleRegion().isEmpty());
  }
  static bool showsOn(PreviewCard* card, const QString& words) {
    for (auto* label : card->findChildren<QLabel*>("preview-text"))
      if (label->text().contains(words)) return true;
    return false;
  }
};

// Someone typing on without a pause still sees the cards in view follow now and then; the cards
// out of view wait, and take the words in the pass that follows the keys' stop.
TEST(PreviewPane, CardsOutOfViewWaitUntilTheKeysStop) {
  CardsInViewAndBelow cards;
  ASSERT_NO_FATAL_FAILURE(cards.open());
  ComposeFixture& f = cards.f;
  PreviewPane* pane = cards.pane;
  PreviewCard* shown = cards.shown;
  PreviewCard* below = cards.below;
  const auto showsOn = &CardsInViewAndBelow::showsOn;
  // Keys come every 100 ms until the card in view follows them; what the card out of view shows
  // then counts only when the keys had not stopped by then (a stalled machine makes it a pause),
  // else the try is made again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int key = 0;
    QString words;
    QElapsedTimer sinceKey;
    while ((words.isEmpty() || !showsOn(shown, words)) && key < 100) {
      words = QStringLiteral("try %1 key %2").arg(attempt).arg(++key);
      sinceKey.start();
      f.previews().typed([&] { f.composer().setText("Words before " + words.toStdString()); });
      waitUntil([&] { return showsOn(shown, words); }, 100);
    }
    ASSERT_TRUE(showsOn(shown, words)) << "the card in view never followed the keys";
    const bool typing = f.previews().typing();
    const bool waited = pane->catchingUp() && !showsOn(below, words);
    ASSERT_TRUE(waitUntil([&] { return !pane->catchingUp() && f.previews().current(); }));
    EXPECT_TRUE(showsOn(below, words));
    EXPECT_GE(sinceKey.elapsed(), ComposerPreviews::kTypingPauseMs);
    if (!typing || key < 2) continue;
    EXPECT_TRUE(waited) << "a card out of view took the words before the keys stopped";
    return;
  }
  FAIL() << "the machine stalled for more than the typing pause in every try";
}

// A slow typist waits out the typing pause at every key, and the cards in view follow each time;
// the cards out of view, which nobody sees, wait until no key came for longer and then take the
// words once.
TEST(PreviewPane, CardsOutOfViewWaitThroughATypingPause) {
  ASSERT_GT(PreviewPane::kOutOfViewQuietMs, ComposerPreviews::kTypingPauseMs);
  CardsInViewAndBelow cards;
  ASSERT_NO_FATAL_FAILURE(cards.open());
  ComposeFixture& f = cards.f;
  PreviewPane* pane = cards.pane;
  PreviewCard* shown = cards.shown;
  PreviewCard* below = cards.below;
  const auto showsOn = &CardsInViewAndBelow::showsOn;
  // What the card out of view shows when the card in view followed counts only when the quiet it
  // waits for had not passed by then (a stalled machine makes it pass), else the try is made again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const QString words = QStringLiteral("typed slowly %1").arg(attempt);
    QElapsedTimer sinceKey;
    sinceKey.start();
    f.previews().typed([&] { f.composer().setText("Words before " + words.toStdString()); });
    ASSERT_TRUE(waitUntil([&] { return showsOn(shown, words); }));
    const bool beforeQuiet = f.previews().untilQuietFor(PreviewPane::kOutOfViewQuietMs) > 0;
    const bool waited = pane->catchingUp() && !showsOn(below, words);
    EXPECT_GE(sinceKey.elapsed(), ComposerPreviews::kTypingPauseMs);
    ASSERT_TRUE(waitUntil([&] { return !pane->catchingUp() && f.previews().current(); }));
    EXPECT_TRUE(showsOn(below, words));
    EXPECT_GE(sinceKey.elapsed(), PreviewPane::kOutOfViewQuietMs);
    if (!beforeQuiet) continue;
    EXPECT_TRUE(waited) << "a card out of view took the words at the typing pause";
    return;
  }
  FAIL() << "the machine stalled for more than the quiet in every try";
}

// What a card looks like once the keys stopped is what it keeps. A long post is typed over: the
// cards in view follow the keys, the two below the fold keep the long words until the keys stop,
// and when they catch up the pane's list gets shorter than the pane. The card in view keeps the
// width and the lines it showed when it followed the keys.
TEST(PreviewPane, ACardKeepsItsWidthAndLinesAfterTheKeysStop) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 1000);
  // The application's own look: its scroll bar is the one a person sees.
  testing_support::applyLightOrDark(false);
  struct LookRestored {
    ~LookRestored() { TolvaraApp::applyTheme(AppSettings{}); }
  } restored;
  const std::vector<std::string> platforms = {"misskey", "mastodon", "bluesky", "telegram",
                                              "nostr"};
  std::vector<ConnectedAccount> missing;
  for (const auto& platform : platforms) {
    if (!f.accountOn(platform).empty()) continue;
    ConnectedAccount a;
    a.id = "test-" + platform;
    a.platformId = platform;
    a.displayName = platform + " account";
    missing.push_back(a);
  }
  if (!missing.empty()) {
    ASSERT_TRUE(f.addAccounts(missing));
  }
  PreviewPane* pane = paneShowing(f, platforms);
  auto* text = f.find<PostTextEdit>("editor-text");
  ASSERT_NE(text, nullptr);
  QScrollBar* bar = pane->scrollArea()->verticalScrollBar();
  std::string longPost;
  for (int i = 0; i < 6; ++i)
    longPost += "The old pear tree wants its water sprouts cut before the buds swell. ";
  const auto shows = [](PreviewCard* card, const QString& words) {
    for (auto* label : card->findChildren<QLabel*>("preview-text"))
      if (label->text().contains(words)) return true;
    return false;
  };
  // The card as drawn, but for its length ring, which turns towards the new count for a while.
  const auto look = [](PreviewCard* card) {
    QImage image = card->grab().toImage();
    QPainter painter(&image);
    if (auto* ring = card->findChild<QWidget*>(QStringLiteral("preview-count")))
      painter.fillRect(QRect(ring->mapTo(card, QPoint(0, 0)), ring->size()), Qt::black);
    return image;
  };
  const QString typed = QStringLiteral("Short words now and then some more");
  // Keys come every 100 ms until the card in view follows them; a machine stalled past the typing
  // pause updates every card in one pass, and the try is made again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    f.composer().setText(longPost);
    ASSERT_TRUE(waitUntil([&] { return f.previews().current() && !pane->catchingUp(); }));
    bar->setValue(0);
    f.settle();
    ASSERT_GT(bar->maximum(), 0) << "the long post's cards reach below the pane";
    PreviewCard* card = pane->cardFor(pane->shownAccounts().front());
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(pane->cardFor(pane->shownAccounts().back())->visibleRegion().isEmpty());
    text->setFocus();
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QString shown;
    for (int key = 0; key < typed.size() && (shown.isEmpty() || !shows(card, shown)); ++key) {
      shown = typed.left(key + 1);
      QTest::keyClicks(text, QString(typed[key]));
      waitUntil([&] { return shows(card, shown); }, 100);
    }
    ASSERT_TRUE(shows(card, shown)) << "the card in view never followed the keys";
    f.settle();
    const int width = card->width();
    const QImage followed = look(card);
    if (!pane->catchingUp()) continue;
    ASSERT_GT(bar->maximum(), 0) << "the cards below the fold still hold the long post";
    pane->grab().save(testing_support::screenshotFolder() +
                      QStringLiteral("/preview-pane-followed.png"));
    ASSERT_TRUE(waitUntil([&] { return !pane->catchingUp() && f.previews().current(); }));
    f.settle();
    pane->grab().save(testing_support::screenshotFolder() +
                      QStringLiteral("/preview-pane-caught-up.png"));
    // The fault's condition: the cards that caught up took the list above the pane's foot.
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(card->width(), width);
    EXPECT_TRUE(look(card) == followed) << "the card's lines changed after the keys stopped";
    return;
  }
  FAIL() << "the machine stalled for more than the typing pause in every try";
}

TEST(PreviewPane, TypingInAnArticleBuildsNoCardAgainAndCardsOutOfViewCatchUp) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 700);
  const ConnectedAccount blog = testing_support::ghostBlogAccount();
  ASSERT_TRUE(f.addAccounts({blog}));
  PreviewPane* pane =
      paneShowing(f, {"mastodon", "reddit", "telegram", "instagram", "ghost", "bluesky"});
  f.composer().enterArticleMode();
  ArticleDocument doc;
  for (int i = 0; i < 40; ++i)
    doc.blocks.push_back(plainParagraph("p" + std::to_string(i),
                                        "Paragraph " + std::to_string(i) + " of the article."));
  f.composer().setArticle(doc);
  ASSERT_TRUE(waitUntil([&] { return f.previews().current() && !pane->catchingUp(); }));
  f.settle();
  std::map<std::string, std::pair<PreviewCard*, int>> before;
  for (const auto& p : f.previews().previews()) {
    PreviewCard* card = pane->cardFor(p.account.id);
    ASSERT_NE(card, nullptr);
    before[p.account.id] = {card, card->bodyBuilds()};
  }
  const auto issuesOf = [&](const std::string& platform) {
    return pane->cardFor(f.accountOn(platform))->findChildren<QLabel*>("preview-issue");
  };
  const auto issueLabels = issuesOf("bluesky");
  ASSERT_EQ(issueLabels.size(), 1);
  const QString thread = issueLabels.front()->text();

  // A keystroke in the last paragraph, as the article editor stores it.
  doc.blocks.back() = plainParagraph("p39", "Paragraph 39 of the article, typed on.");
  f.previews().typed([&] { f.composer().setArticle(doc); });
  // The chat card, far down the pane and out of view, takes the words once the keys stopped.
  PreviewCard* chat = pane->cardFor(f.accountOn("telegram"));
  const auto chatShows = [&] {
    for (auto* label : chat->findChildren<QLabel*>("preview-text"))
      if (label->text().contains("typed on")) return true;
    return false;
  };
  pane->scrollArea()->verticalScrollBar()->setValue(0);
  ASSERT_TRUE(chat->visibleRegion().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return f.previews().current() && !pane->catchingUp(); }));
  f.settle();
  EXPECT_TRUE(chatShows());
  for (const auto& [id, was] : before) {
    EXPECT_EQ(pane->cardFor(id), was.first) << id;
    EXPECT_EQ(pane->cardFor(id)->bodyBuilds(), was.second) << id;
  }

  // Typing on, long enough for one more part on Bluesky: the checks' rows are changed in place,
  // not built again.
  doc.blocks.back() =
      plainParagraph("p39", "Paragraph 39 of the article, typed on" + std::string(300, '.'));
  f.composer().setArticle(doc);
  ASSERT_TRUE(waitUntil([&] { return f.previews().current() && !pane->catchingUp(); }));
  EXPECT_EQ(issuesOf("bluesky"), issueLabels);
  EXPECT_NE(issueLabels.front()->text(), thread);
}

// The runs of pixel rows with ink in them: one per line of text drawn, a line cut through its
// middle among them. Alpha counts too: a label that paints no background of its own grabs as
// transparent around its words.
int inkBands(const QImage& image) {
  const QColor b = QColor::fromRgba(image.pixel(image.width() - 1, 0));
  const auto inked = [&](int y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = QColor::fromRgba(image.pixel(x, y));
      if (std::abs(c.red() - b.red()) + std::abs(c.green() - b.green()) +
              std::abs(c.blue() - b.blue()) + std::abs(c.alpha() - b.alpha()) >
          90)
        return true;
    }
    return false;
  };
  int bands = 0;
  bool previous = false;
  for (int y = 0; y < image.height(); ++y) {
    const bool now = inked(y);
    if (now && !previous) ++bands;
    previous = now;
  }
  return bands;
}

// A preview that shows only the first lines of a long text ends below a whole line: no top of
// the next line shows beneath. The words have no descenders, so every drawn line is a band of
// its own.
TEST(PreviewPane, APreviewCutToItsLinesShowsOnlyWholeLines) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  const ConnectedAccount blog = testing_support::ghostBlogAccount();
  ASSERT_TRUE(f.addAccounts({blog}));
  PreviewPane* pane = paneShowing(f, {"ghost", "reddit"});
  std::string words = "A title that starts the notes\n\n";
  for (int i = 0; i < 30; ++i)
    words += "the calm lake is wide and still when dawn breaks over the hills ";
  f.composer().setText(words);
  ASSERT_TRUE(waitUntil([&] { return f.previews().current() && !pane->catchingUp(); }));
  f.settle();
  for (const auto& [platform, lines] : {std::pair{"reddit", 6}, std::pair{"ghost", 3}}) {
    SCOPED_TRACE(platform);
    PreviewCard* card = pane->cardFor(f.accountOn(platform));
    ASSERT_NE(card, nullptr);
    QLabel* text = nullptr;
    for (auto* label : card->findChildren<QLabel*>("preview-text"))
      if (label->property("previewMaxLines").toInt() == lines) text = label;
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->text().contains("dawn breaks"));
    // The whole text takes many more lines than are shown.
    ASSERT_GT(text->QLabel::heightForWidth(text->width()), 2 * text->height());
    const QImage shot = text->grab().toImage();
    testing_support::saveScreenshot(
        shot, QStringLiteral("preview-lines-") + QLatin1String(platform), {false, 1280, 1.0});
    EXPECT_EQ(inkBands(shot), lines);
  }
}

// A blog card shows a lead picture only where the blog gets one: a post's first photo is its
// feature image, while an article's photo in its body stays in the body.
TEST(PreviewPane, ABlogShowsTheLeadPictureItIsSent) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  const ConnectedAccount blog = testing_support::ghostBlogAccount();
  ASSERT_TRUE(f.addAccounts({blog}));
  PreviewPane* pane = paneShowing(f, {"ghost"});
  const MediaAttachment beach = testing_support::importPicture(*f.services, "beach.png");
  f.composer().setText("A week on the coast");
  f.composer().addMedia({beach});
  const auto leadPictures = [&] {
    PreviewCard* card = pane->cardFor(blog.id);
    return card ? card->findChildren<MediaGrid*>().size() : -1;
  };
  // A post: its first photo leads (the control).
  ASSERT_TRUE(waitUntil([&] { return f.previews().current() && leadPictures() == 1; }));

  f.composer().enterArticleMode();
  ArticleDocument doc;
  doc.blocks = {plainParagraph("p0", "We left at dawn."),
                ArticleImage{"m1", {beach.id, "The beach", {}, {}}}};
  f.composer().setArticle(doc);
  ASSERT_TRUE(waitUntil([&] {
    const auto& previews = f.previews().previews();
    return !previews.empty() && previews.front().variant.article;
  }));
  f.settle();
  EXPECT_EQ(leadPictures(), 0);
}

// Many networks at once: the first cards are made at once, the rest on the following turns, and
// words typed meanwhile reach every card.
TEST(PreviewPane, ManyCardsAreMadeAFewPerTurnInThePanesOrder) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  std::vector<std::string> all;
  for (const auto& a : f.services->accounts()->state().items) all.push_back(a.id);
  PreviewPane* pane = f.screen->previewPane();
  f.composer().selectAccounts({});
  ASSERT_TRUE(waitUntil([&] { return pane->shownAccounts().empty(); }));
  f.composer().selectAccounts(all);
  const auto paneOrder = [&] {
    std::vector<std::string> ids;
    for (const auto& p : previewPaneOrder(f.previews().previews())) ids.push_back(p.account.id);
    return ids;
  };
  const auto expected = paneOrder();
  ASSERT_GT(expected.size(), static_cast<size_t>(PreviewPane::kCardsPerTurn));
  pane->refresh();
  const std::vector<std::string> first(expected.begin(),
                                       expected.begin() + PreviewPane::kCardsPerTurn);
  EXPECT_EQ(pane->shownAccounts(), first);
  EXPECT_EQ(pane->findChild<QLabel*>("preview-header-count")->text(),
            QString::number(expected.size()) + " networks");

  f.composer().setText("Words typed while the cards are made");
  // Cards out of view take the words once typing pauses.
  ASSERT_TRUE(waitUntil([&] {
    return f.previews().current() && pane->shownAccounts() == paneOrder() && !pane->catchingUp();
  }));
  f.settle();
  int withText = 0;
  for (const auto& id : pane->shownAccounts()) {
    auto* text = pane->cardFor(id)->findChild<QLabel*>("preview-text");
    if (!text) continue;
    ++withText;
    EXPECT_TRUE(text->text().contains("Words typed while")) << id;
  }
  EXPECT_GT(withText, PreviewPane::kCardsPerTurn);
}

// In the narrow layout the Write page shows and the pane waits: no card is made while it is
// hidden, and opening the Preview page makes every selected account's card with the words typed
// meanwhile.
TEST(PreviewPane, AHiddenPaneMakesItsCardsWhenItShows) {
  ComposeFixture f(ComposeScreenHooks{}, 700, 900);
  PreviewPane* pane = f.screen->previewPane();
  std::vector<std::string> ids{f.accountOn("mastodon"), f.accountOn("telegram")};
  std::sort(ids.begin(), ids.end());
  f.composer().selectAccounts(ids);
  f.composer().setText("Typed on the Write page");
  ASSERT_TRUE(waitUntil([&] { return f.previews().current(); }));
  f.settle();
  ASSERT_FALSE(pane->isVisible());
  EXPECT_TRUE(pane->shownAccounts().empty());
  EXPECT_TRUE(pane->findChildren<PreviewCard*>().empty());
  EXPECT_EQ(f.find<QPushButton>("compose-segment-preview")->text(), "Preview (2)");

  QTest::mouseClick(f.find<QPushButton>("compose-segment-preview"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    auto shown = pane->shownAccounts();
    std::sort(shown.begin(), shown.end());
    return pane->isVisible() && shown == ids && !pane->catchingUp();
  }));
  for (const auto& id : ids) {
    auto* text = pane->cardFor(id)->findChild<QLabel*>("preview-text");
    ASSERT_NE(text, nullptr) << id;
    EXPECT_TRUE(text->text().contains("Typed on the Write page")) << id;
  }
}

TEST(PreviewPane, PlacementSwitchStoresTheTargetsPlacement) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  // A Page posted through the user's own app can take stories.
  ConnectedAccount page;
  page.id = "page-1";
  page.platformId = "facebook";
  page.tier = PlatformTier::byokApi;
  page.displayName = "Rin's workshop page";
  ASSERT_TRUE(f.addAccounts({page}));
  PreviewPane* pane = paneShowing(f, {"facebook"});
  const std::string id = page.id;
  PreviewCard* card = pane->cardFor(id);
  ASSERT_NE(card->placementSwitch(), nullptr) << "a Page through the user's own app takes stories";
  auto* story = card->findChild<QPushButton*>(QString::fromStdString("placement-" + id + "-story"));
  ASSERT_NE(story, nullptr);
  QTest::mouseClick(story, Qt::LeftButton);
  const auto placementOf = [&] {
    const auto& o = f.composer().state().overrides;
    const auto found = o.find(id);
    return found == o.end() ? PostPlacement::feed : placementOfExtra(found->second.extra);
  };
  EXPECT_EQ(placementOf(), PostPlacement::story);
  ASSERT_TRUE(waitUntil([&] {
    auto* summary = pane->findChild<QLabel*>(QString::fromStdString("placement-summary-" + id));
    return summary && summary->text() == "A story only: 9:16, without a caption.";
  }));
  // Only a placement: the target is not customised.
  EXPECT_FALSE(pane->cardFor(id)->findChild<QWidget*>("preview-customized")->isVisibleTo(card));
  EXPECT_FALSE(pane->cardFor(id)
                   ->findChild<QWidget*>(QString::fromStdString("preview-use-main-" + id))
                   ->isVisibleTo(card));
  // Networks and tiers without stories have no switch.
  paneShowing(f, {"mastodon", "instagram"});
  EXPECT_EQ(pane->cardFor(f.accountOn("mastodon"))->placementSwitch(), nullptr);
  EXPECT_EQ(pane->cardFor(f.accountOn("instagram"))->placementSwitch(), nullptr)
      << "a hand-off account posts no story itself";
}

TEST(PreviewPane, SoundQualityChoiceIsStored) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  auto* row = f.window.findChild<AudioQualityOption*>("audio-quality");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->isVisibleTo(&f.window)) << "no sound, no row";

  f.composer().addMedia({testing_support::soundAttachment("song", false)});
  ASSERT_TRUE(waitUntil([&] { return row->isVisibleTo(&f.window); }));
  auto* lossless = row->findChild<QPushButton*>("audio-quality-choice-lossless");
  ASSERT_NE(lossless, nullptr);
  EXPECT_FALSE(lossless->isEnabled());
  EXPECT_EQ(lossless->toolTip(), "Needs a WAV, FLAC, AIFF or Apple Lossless file");
  EXPECT_TRUE(row->findChild<QLabel*>("audio-quality-explanation")
                  ->text()
                  .startsWith("Your MP3 goes as it is to every network that takes sound."));

  f.composer().removeMedia("song");
  MediaAttachment wav = testing_support::soundAttachment("take", false);
  wav.mimeType = "audio/wav";
  f.composer().addMedia({wav});
  ASSERT_TRUE(waitUntil([&] {
    auto* b = row->findChild<QPushButton*>("audio-quality-choice-lossless");
    return b && b->isEnabled();
  }));
  QTest::mouseClick(row->findChild<QPushButton*>("audio-quality-choice-lossless"), Qt::LeftButton);
  EXPECT_EQ(f.composer().state().audioQuality, AudioQuality::lossless);
  ASSERT_TRUE(waitUntil([&] {
    return row->findChild<QLabel*>("audio-quality-explanation")
        ->text()
        .startsWith("Networks that take WAV files get your original.");
  }));
}

TEST(PreviewPane, SoundQualityHowItWorksOpensTheSoundGuide) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  f.composer().addMedia({testing_support::soundAttachment("song", false)});
  QPushButton* how = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    how = f.window.findChild<QPushButton*>("audio-quality-how");
    return how && how->isVisibleTo(&f.window);
  }));
  QTest::mouseClick(how, Qt::LeftButton);
  GuideSheet* sheet = testing_support::openGuideSheet();
  EXPECT_TRUE(testing_support::showsGuide(sheet, "audio.md"));
  if (sheet) sheet->close();
}

TEST(PreviewPane, PhotoOptionsChangeTheCaptionAndFrameChoices) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  f.services->settingsNotifier()->update([](const AppSettings& s) {
    return s.copyWith({.captionPhotoPlatforms = std::vector<std::string>{}});
  });
  PreviewPane* pane = paneShowing(f, {"instagram"});
  f.composer().setText("A photo with words");
  f.composer().addMedia({testing_support::importPicture(*f.services, "bench.png")});
  const std::string id = f.accountOn("instagram");
  QAbstractButton* caption = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    caption = pane->cardFor(id)->findChild<QAbstractButton*>("caption-on-photo-instagram");
    return caption != nullptr;
  }));
  EXPECT_FALSE(caption->isChecked());
  // Each tap opens the caption editor for the network; Done closes it.
  int editors = 0;
  const auto closeEditorWhenOpen = [&] {
    testing_support::whenModal<QDialog>([&](QDialog* dialog) {
      ++editors;
      QTest::mouseClick(dialog->findChild<QAbstractButton*>("caption-done"), Qt::LeftButton);
    });
  };
  closeEditorWhenOpen();
  QTest::mouseClick(caption, Qt::LeftButton);
  EXPECT_TRUE(f.composer().state().captionOnPhoto.at("instagram"));
  ASSERT_TRUE(waitUntil([&] { return editors == 1; }));
  const auto captionPlatforms = [&] { return f.services->settings().captionPhotoPlatforms; };
  ASSERT_TRUE(waitUntil([&] { return captionPlatforms().size() == 1; }));
  // The caption is drawn on the photo, with the post's words.
  ASSERT_TRUE(waitUntil([&] {
    auto* on = pane->cardFor(id)->findChild<QAbstractButton*>("caption-on-photo-instagram");
    return on && on->isChecked() && pane->cardFor(id)->findChild<QWidget*>("visual-caption");
  }));
  // Turned on again, the network is listed once.
  f.composer().setCaptionOnPhoto("instagram", false);
  ASSERT_TRUE(waitUntil([&] {
    auto* off = pane->cardFor(id)->findChild<QAbstractButton*>("caption-on-photo-instagram");
    return off && !off->isChecked();
  }));
  closeEditorWhenOpen();
  QTest::mouseClick(pane->cardFor(id)->findChild<QAbstractButton*>("caption-on-photo-instagram"),
                    Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return editors == 2; }));
  f.settle();
  EXPECT_EQ(captionPlatforms(), std::vector<std::string>{"instagram"});

  // Filling the frame is a setting of the network.
  auto* fill = pane->cardFor(id)->findChild<QAbstractButton*>("fill-frame-instagram");
  ASSERT_NE(fill, nullptr);
  const bool filled = f.services->settings().fillsFrame("instagram");
  EXPECT_EQ(fill->isChecked(), filled);
  QTest::mouseClick(fill, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return f.services->settings().fillsFrame("instagram") != filled; }));

  // A text card over this photo: the card's background becomes the photo.
  QAbstractButton* onPhoto = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    onPhoto = pane->cardFor(id)->findChild<QAbstractButton*>("text-card-on-photo-instagram");
    return onPhoto != nullptr;
  }));
  QTest::mouseClick(onPhoto, Qt::LeftButton);
  const auto& background = f.composer().state().textCardBackground;
  ASSERT_TRUE(background.has_value());
  EXPECT_EQ((*background)["photo"]["id"], f.composer().state().media.front().id);
}

// The photo in a visual preview is the copy the network gets: for each fit, the frame has the
// copy's shape and shows the copy's pixels (contained over its blurred self or its edge colours,
// or cropped), and "Fill the frame" changes both alike. TikTok shows a photo in its own shape
// contained on black.
TEST(PreviewPane, ThePhotoShownIsThePhotoFitted) {
  struct Case {
    PhotoFitMode fit;
    bool fillFrame;
    FittedPhotoFrame::Look look;
  } cases[] = {
      {PhotoFitMode::pad, true, FittedPhotoFrame::Look::fitted},
      {PhotoFitMode::color, true, FittedPhotoFrame::Look::fitted},
      {PhotoFitMode::crop, true, FittedPhotoFrame::Look::cover},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(enumName(c.fit)) + (c.fillFrame ? " filling the frame" : ""));
    ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
    f.services->settingsNotifier()->update([&](const AppSettings& s) {
      return s.copyWith({.photoFit = c.fit, .fillFramePlatforms = std::vector<std::string>{}});
    });
    PreviewPane* pane = paneShowing(f, {"instagram"});
    f.composer().setText("A wide photo");
    // Three times as wide as high: out of Instagram's frame in every case.
    f.composer().addMedia({testing_support::importPicture(*f.services, "wide.png", {1500, 500},
                                                          QColor("#0A84FF"), QColor("#FF2D55"))});
    const std::string id = f.accountOn("instagram");
    if (c.fillFrame) {
      QAbstractButton* fill = nullptr;
      ASSERT_TRUE(waitUntil([&] {
        fill = pane->cardFor(id)->findChild<QAbstractButton*>("fill-frame-instagram");
        return fill != nullptr;
      }));
      QTest::mouseClick(fill, Qt::LeftButton);
      ASSERT_TRUE(waitUntil([&] { return f.services->settings().fillsFrame("instagram"); }));
    }
    const double frameAspect = c.fillFrame ? 0.8 : 1.91;
    FittedPhotoFrame* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      auto* body = pane->cardFor(id)->findChild<VisualPreviewBody*>();
      shown = pane->cardFor(id)->findChild<FittedPhotoFrame*>("visual-picture");
      return body && shown && shown->settled() &&
             std::abs(body->frameAspect() - frameAspect) < 0.01;
    }));
    EXPECT_EQ(shown->look(), c.look);
    f.settle();

    std::optional<Post> saved;
    f.services->composer()->actions()->saveDraft(
        [&](std::optional<Post> post, std::exception_ptr) { saved = post.value_or(Post{}); });
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }, 30000));
    const MediaAttachment* fitted = nullptr;
    for (const auto& target : saved->targets) {
      if (target.accountId != id || !target.overrides.mediaIds) continue;
      for (const auto& m : saved->media)
        if (m.id == target.overrides.mediaIds->front() && m.derivedFrom) fitted = &m;
    }
    ASSERT_NE(fitted, nullptr) << "the save made Instagram its own copy";
    const std::string bytes = f.services->storage()->readMedia(fitted->path);
    const QImage made =
        QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())))
            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(made.isNull());
    EXPECT_NEAR(static_cast<double>(made.width()) / made.height(), frameAspect, 0.01)
        << "the frame has the copy's shape";

    const QImage seen = shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected =
        made.scaled(seen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The rounded corners aside, every pixel is the copy's.
    double difference = 0;
    int counted = 0;
    int far = 0;
    for (int y = 16; y < seen.height() - 16; ++y) {
      for (int x = 16; x < seen.width() - 16; ++x) {
        const QColor a = seen.pixelColor(x, y);
        const QColor b = expected.pixelColor(x, y);
        const int d = (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue())) /
                      3;
        difference += d;
        if (d > 48) ++far;
        ++counted;
      }
    }
    ASSERT_GT(counted, 0);
    EXPECT_LT(difference / counted, 6.0);
    EXPECT_LT(far, counted / 100) << "pixels unlike the copy";
    testing_support::saveScreenshot(
        pane->cardFor(id)->grab().toImage(),
        QStringLiteral("photo-fit-%1%2")
            .arg(
                QString::fromUtf8(enumName(c.fit).data(), static_cast<int>(enumName(c.fit).size())),
                c.fillFrame ? QStringLiteral("-filled") : QString()),
        {false, 1280, 1.0});
  }

  // TikTok gets a photo of its own shape as it is and shows it contained on black.
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  f.services->settingsNotifier()->update(
      [](const AppSettings& s) { return s.copyWith({.photoFit = PhotoFitMode::off}); });
  PreviewPane* pane = paneShowing(f, {"tiktok"});
  f.composer().setText("A square photo");
  f.composer().addMedia({testing_support::importPicture(*f.services, "square.png", {600, 600},
                                                        QColor("#FFFFFF"), QColor("#FFFFFF"))});
  const std::string id = f.accountOn("tiktok");
  FittedPhotoFrame* shown = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    shown = pane->cardFor(id)->findChild<FittedPhotoFrame*>("visual-picture");
    return shown && shown->settled();
  }));
  f.settle();
  EXPECT_EQ(shown->look(), FittedPhotoFrame::Look::onBlack);
  const QRectF photo = shown->placement().photo;
  EXPECT_NEAR(photo.width(), shown->width(), 1.0) << "contained: as wide as the 9:16 frame";
  EXPECT_NEAR(photo.center().y(), shown->height() / 2.0, 1.0);
  const QImage seen = shown->grab().toImage();
  EXPECT_EQ(seen.pixelColor(shown->width() / 2, 20), QColor(Qt::black)) << "black above";
  EXPECT_EQ(seen.pixelColor(shown->width() / 2, shown->height() - 20), QColor(Qt::black));
  EXPECT_EQ(seen.pixelColor(shown->width() / 2, shown->height() / 2), QColor(Qt::white));
}

// How far a preview's pixels are from the picture that goes out, scaled to the preview's size:
// the mean difference and the share of pixels far off, leaving out a border (the rounded
// corners) and `skip` (what the preview cannot know, such as a video's own pictures).
struct PixelDifference {
  double mean = 0;
  double farShare = 0;
};
PixelDifference pixelDifference(const QImage& seen, const QImage& expected, int border,
                                const QRect& skip = {}) {
  double sum = 0;
  int counted = 0;
  int far = 0;
  for (int y = border; y < seen.height() - border; ++y) {
    for (int x = border; x < seen.width() - border; ++x) {
      if (skip.contains(x, y)) continue;
      const QColor a = seen.pixelColor(x, y);
      const QColor b = expected.pixelColor(x, y);
      const int d = (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                     std::abs(a.blue() - b.blue())) /
                    3;
      sum += d;
      if (d > 48) ++far;
      ++counted;
    }
  }
  EXPECT_GT(counted, 0);
  return counted ? PixelDifference{sum / counted, static_cast<double>(far) / counted}
                 : PixelDifference{255, 1};
}

QString fitName(PhotoFitMode fit) {
  return QString::fromUtf8(enumName(fit).data(), static_cast<int>(enumName(fit).size()));
}

// With the caption in a band above the photo, the frame in the preview is the captioned copy
// Instagram gets, for every fit and band style: the photo in its place over its blurred self or
// its edge colours, tinted across the frame by the band's colour (a clear band not at all).
TEST(PreviewPane, ABandAboveThePhotoShowsTheCopyThatGoesOut) {
  const struct Case {
    PhotoFitMode fit;
    CaptionBackground background;
  } cases[] = {
      {PhotoFitMode::pad, CaptionBackground::translucentDark},  // the default band first
      {PhotoFitMode::color, CaptionBackground::translucentLight},
      {PhotoFitMode::crop, CaptionBackground::none},
      {PhotoFitMode::off, CaptionBackground::solid},
  };
  for (const Case& c : cases) {
    const QString name = QStringLiteral("caption-band-photo-%1-%2")
                             .arg(fitName(c.fit), QString::fromUtf8(enumName(c.background).data()));
    SCOPED_TRACE(name.toStdString());
    ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
    f.services->settingsNotifier()->update([&](const AppSettings& s) {
      return s.copyWith({.photoFit = c.fit, .fillFramePlatforms = std::vector<std::string>{}});
    });
    PreviewPane* pane = paneShowing(f, {"instagram"});
    f.composer().setText("Cold water, warm heart");
    f.composer().setCaptionOnPhoto("instagram", true);
    f.composer().setCaptionStyle(CaptionStyle{}
                                     .copyWith({.placement = CaptionPlacement::blockAbove,
                                                .background = c.background,
                                                .backgroundColor = 0xFF7D00FFu})
                                     .toJson());
    // Three times as wide as high: the band's frame leaves room above and below it.
    const MediaAttachment photo = testing_support::importPicture(
        *f.services, "wide.png", {1500, 500}, QColor("#0A84FF"), QColor("#FFD60A"));
    f.composer().addMedia({photo});
    const std::string id = f.accountOn("instagram");
    const auto reading = CaptionPreviewPhoto::of(photo.path);
    VisualPreviewBody* body = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      body = pane->cardFor(id)->findChild<VisualPreviewBody*>();
      return body && body->frame() && reading->done() && std::abs(body->frameAspect() - 0.8) < 0.01;
    }));
    f.settle();

    std::optional<Post> saved;
    f.services->composer()->actions()->saveDraft(
        [&](std::optional<Post> post, std::exception_ptr) { saved = post.value_or(Post{}); });
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }, 30000));
    const MediaAttachment* captioned = nullptr;
    for (const auto& target : saved->targets) {
      if (target.accountId != id || !target.overrides.mediaIds) continue;
      for (const auto& m : saved->media)
        if (m.id == target.overrides.mediaIds->front() && m.derivedFrom) captioned = &m;
    }
    ASSERT_NE(captioned, nullptr) << "the save made Instagram its captioned copy";
    const std::string bytes = f.services->storage()->readMedia(captioned->path);
    const QImage made =
        QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())))
            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(made.isNull());
    EXPECT_NEAR(static_cast<double>(made.width()) / made.height(), 0.8, 0.01);

    const QImage seen = body->frame()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const PixelDifference d = pixelDifference(
        seen, made.scaled(seen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 16);
    EXPECT_LT(d.mean, 8.0);
    EXPECT_LT(d.farShare, 0.03) << "pixels unlike the copy";
    testing_support::saveScreenshot(pane->cardFor(id)->grab().toImage(), name, {false, 1280, 1.0});
  }
}

// A video with its caption in a band above goes out in a 9:16 frame filled with the band's
// colour made opaque (black for a clear band), the words in the band; the preview shows that
// frame, with the video's place dark under a play mark.
TEST(PreviewPane, ABandAboveTheVideoShowsTheFrameThatGoesOut) {
  PlatformChannels channels;
  channels.installAsync(PlatformChannels::kVideo,
                        [](const QString& method, const QVariant&, ChannelAnswer answer) {
                          if (method == "isSupported") return answer(ChannelReply::of(true));
                          answer(ChannelReply::notImplemented());
                        });
  VideoCompositor compositor(channels);
  for (const CaptionBackground background :
       {CaptionBackground::translucentDark, CaptionBackground::translucentLight,
        CaptionBackground::none, CaptionBackground::solid}) {
    const QString name =
        QStringLiteral("caption-band-video-%1").arg(QString::fromUtf8(enumName(background).data()));
    SCOPED_TRACE(name.toStdString());
    ComposeFixture f(ComposeScreenHooks{}, 1280, 900,
                     [&](AppServicesOptions& o) { o.videoCompositor = &compositor; });
    PreviewPane* pane = paneShowing(f, {"instagram"});
    f.composer().setText("Cold water, warm heart");
    f.composer().setCaptionOnPhoto("instagram", true);
    const CaptionStyle style = CaptionStyle{}.copyWith({.placement = CaptionPlacement::blockAbove,
                                                        .background = background,
                                                        .backgroundColor = 0xFF7D00FFu});
    f.composer().setCaptionStyle(style.toJson());
    MediaAttachment video;
    video.id = "clip";
    video.path = "/nonexistent/clip.mp4";
    video.mimeType = "video/mp4";
    video.width = 1920;
    video.height = 1080;
    f.composer().addMedia({video});
    const std::string id = f.accountOn("instagram");
    CaptionBlockFrame* block = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      auto* body = pane->cardFor(id)->findChild<VisualPreviewBody*>();
      block = pane->cardFor(id)->findChild<CaptionBlockFrame*>();
      return body && block && std::abs(body->frameAspect() - 0.5625) < 0.01;
    }));
    f.settle();
    auto* body = pane->cardFor(id)->findChild<VisualPreviewBody*>();
    ASSERT_TRUE(block->inputs().words.contains(QStringLiteral("Cold water, warm heart")));

    // What the compositor gets: the band over a frame of the background colour, and where the
    // video plays.
    const CaptionBlockOverlay overlay = renderCaptionBlockOverlay(
        "instagram", style, block->inputs().words, 1920.0 / 1080.0, 0.5625);
    QImage out(overlay.width, overlay.height, QImage::Format_RGB32);
    out.fill(QColor::fromRgb(overlay.backgroundArgb));
    {
      QPainter p(&out);
      p.drawImage(0, 0, QImage::fromData(overlay.png));
    }
    const QImage seen = body->frame()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double scale = static_cast<double>(seen.width()) / overlay.width;
    const QRect playing =
        QRectF(overlay.videoRect.topLeft() * scale, overlay.videoRect.size() * scale)
            .toAlignedRect()
            .adjusted(-2, -2, 2, 2);
    const PixelDifference d = pixelDifference(
        seen, out.scaled(seen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 16,
        playing);
    EXPECT_LT(d.mean, 6.0);
    EXPECT_LT(d.farShare, 0.02) << "pixels unlike the frame that goes out";
    // The video's place is dark, as an unplayed video.
    EXPECT_LT(seen.pixelColor(playing.left() + 8, playing.center().y()).lightness(), 40);
    testing_support::saveScreenshot(pane->cardFor(id)->grab().toImage(), name, {false, 1280, 1.0});
  }
}

TEST(PreviewPane, StylePickerChangesTheCards) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  PreviewPane* pane = paneShowing(f, {"mastodon"});
  f.composer().setText("Words on a card");
  f.composer().setTextCardEveryNetwork(true);
  const std::string id = f.accountOn("mastodon");
  const auto pill = [&](const char* name) {
    return pane->cardFor(id)->findChild<QAbstractButton*>(QString("text-card-mastodon-") + name);
  };
  ASSERT_TRUE(waitUntil([&] { return pill("theme-light") != nullptr; }));
  QTest::mouseClick(pill("theme-light"), Qt::LeftButton);
  EXPECT_EQ(f.composer().state().textCardTheme, TextCardTheme::light);
  ASSERT_TRUE(waitUntil([&] {
    auto* view =
        pane->cardFor(id)->findChild<TextCardView*>("preview-card-" + QString::fromStdString(id));
    return view && view->painter() && view->painter()->input().theme == TextCardTheme::light;
  }));
  ASSERT_TRUE(waitUntil([&] { return pill("font-timesNewRoman") != nullptr; }));
  QTest::mouseClick(pill("font-timesNewRoman"), Qt::LeftButton);
  EXPECT_EQ(f.composer().state().textCardFont, TextCardFont::timesNewRoman);
  ASSERT_TRUE(waitUntil(
      [&] { return f.services->settings().textCardFont == TextCardFont::timesNewRoman; }));
  // The signature goes off on this network only, and the settings remember it.
  ASSERT_TRUE(waitUntil([&] { return pill("signature") && pill("signature")->isChecked(); }));
  QTest::mouseClick(pill("signature"), Qt::LeftButton);
  EXPECT_FALSE(f.composer().state().textCardBranded.at("mastodon"));
  ASSERT_TRUE(waitUntil([&] {
    return f.services->settings().textCardPlainPlatforms == std::vector<std::string>{"mastodon"};
  }));
  // The designer has its pill.
  ASSERT_NE(pill("design"), nullptr);
  EXPECT_EQ(pill("design")->text(), QStringLiteral("Design card…"));
}

TEST(PreviewPane, MoreFontsOpensTheFontListAndNamesTheCustomFont) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  PreviewPane* pane = paneShowing(f, {"mastodon"});
  f.composer().setText("Words on a card");
  f.composer().setTextCardEveryNetwork(true);
  const std::string id = f.accountOn("mastodon");
  const auto pill = [&](const char* name) {
    return pane->cardFor(id)->findChild<QAbstractButton*>(QString("text-card-mastodon-") + name);
  };
  ASSERT_TRUE(waitUntil([&] { return pill("font-more") != nullptr; }));
  EXPECT_EQ(pill("font-more")->text(), "More fonts…");
  EXPECT_FALSE(pill("font-more")->isChecked());

  // A custom font is named on the pill, which shows it chosen.
  f.composer().setTextCardCustomFont(Json{{"family", "Lora"}});
  ASSERT_TRUE(waitUntil([&] { return pill("font-more") && pill("font-more")->text() == "Lora"; }));
  EXPECT_TRUE(pill("font-more")->isChecked());
  EXPECT_FALSE(pill("font-original")->isChecked());

  // The font list titled for the card: a built-in font there replaces the custom one, here and
  // for new posts.
  QString title;
  testing_support::whenModal<QDialog>([&](QDialog* sheet) {
    title = sheet->windowTitle();
    QAbstractButton* arial = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      return (arial = sheet->findChild<QAbstractButton*>("font-builtin-arial")) != nullptr;
    }));
    arial->click();
  });
  QTest::mouseClick(pill("font-more"), Qt::LeftButton);
  EXPECT_EQ(title, "Text card font");
  EXPECT_EQ(f.composer().state().textCardFont, TextCardFont::arial);
  const auto& custom = f.composer().state().textCardCustomFont;
  EXPECT_TRUE(!custom || custom->empty());
  ASSERT_TRUE(
      waitUntil([&] { return f.services->settings().textCardFont == TextCardFont::arial; }));
  EXPECT_TRUE(f.services->settings().textCardCustomFont.empty());
  ASSERT_TRUE(waitUntil([&] { return pill("font-more")->text() == "More fonts…"; }));
}

TEST(PreviewPane, MasterPanelShowsForCardsOnSeveralNetworksAndMakesThemMatch) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  PreviewPane* pane = paneShowing(f, {"mastodon"});
  f.composer().setText("One card for everyone");
  f.composer().setTextCardEveryNetwork(true);
  auto* master = pane->masterPanel();
  ASSERT_TRUE(waitUntil([&] { return f.previews().current(); }));
  f.settle();
  EXPECT_FALSE(master->isVisibleTo(pane)) << "one network";

  paneShowing(f, {"mastodon", "bluesky", "threads"});
  ASSERT_TRUE(waitUntil([&] { return master->isVisibleTo(pane); }));
  EXPECT_TRUE(master->expanded()) << "a wide window opens it";
  auto* diffs = master->findChild<QWidget*>("text-card-differences");
  EXPECT_FALSE(diffs->isVisibleTo(master));

  // The signature off on one network of three: the panel says so, and matching turns it on.
  {
    ComposerState::Changes plain;
    plain.textCardBranded = std::map<std::string, bool>{{"threads", false}};
    f.composer().restore(f.composer().state().copyWith(plain));
  }
  ASSERT_TRUE(waitUntil([&] { return diffs->isVisibleTo(master); }));
  EXPECT_EQ(master->findChild<QLabel*>("text-card-differences-text")->text(),
            "Not the same everywhere: no signature on Threads.");
  auto* masterView = master->findChild<TextCardView*>("text-card-master-preview");
  ASSERT_TRUE(masterView->painter());
  EXPECT_TRUE(masterView->painter()->input().branded) << "most networks have the signature";
  QTest::mouseClick(master->findChild<QPushButton*>("text-card-match"), Qt::LeftButton);
  EXPECT_TRUE(f.composer().state().textCardBranded.at("threads"));
  ASSERT_TRUE(waitUntil([&] { return !diffs->isVisibleTo(master); }));

  // The master's pills set every network at once.
  auto* handle = master->findChild<QAbstractButton*>("text-card-master-handle");
  ASSERT_NE(handle, nullptr);
  QTest::mouseClick(handle, Qt::LeftButton);
  for (const char* p : {"mastodon", "bluesky", "threads"})
    EXPECT_FALSE(f.composer().state().textCardHandle.at(p)) << p;

  auto* toggle = master->findChild<QAbstractButton*>("text-card-master-toggle");
  EXPECT_EQ(toggle->accessibleName(), "Fold the editor");
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_FALSE(master->expanded());
  EXPECT_EQ(toggle->accessibleName(), "Edit the card of every network");
  EXPECT_EQ(master->findChild<QLabel*>("text-card-master-subtitle")->text(),
            "The same card on all 3 networks, each at its own shape");
}

// The card in the preview is the picture that goes out: drawn by the same painter with the same
// inputs, it matches the JPEG made when the post is saved, on a plain card and over a photo.
TEST(PreviewPane, TheCardShownIsTheCardMade) {
  for (const bool overPhoto : {false, true}) {
    SCOPED_TRACE(overPhoto ? "over a photo" : "plain");
    ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
    PreviewPane* pane = paneShowing(f, {"mastodon"});
    f.composer().setText("The same picture #both");
    f.composer().setTextCardEveryNetwork(true);
    f.composer().setTextCardTheme(TextCardTheme::light);
    if (overPhoto) {
      const MediaAttachment photo = testing_support::importPicture(
          *f.services, "sky.png", {900, 700}, QColor("#0A84FF"), QColor("#FF2D55"));
      f.composer().addMedia({photo});
      TextCardBackground background;
      background.photo = photo;
      f.composer().setTextCardBackground(background.toJson());
    }
    const std::string id = f.accountOn("mastodon");
    TextCardView* view = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      view =
          pane->cardFor(id)->findChild<TextCardView*>("preview-card-" + QString::fromStdString(id));
      return view && view->painter() && view->painter()->input().theme == TextCardTheme::light &&
             view->painter()->input().backdrop.has_value() == overPhoto;
    }));
    std::optional<Post> saved;
    f.services->composer()->actions()->saveDraft(
        [&](std::optional<Post> post, std::exception_ptr) { saved = post.value_or(Post{}); });
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }, 30000));
    const MediaAttachment* card = nullptr;
    for (const auto& target : saved->targets) {
      if (target.accountId != id || !target.overrides.mediaIds) continue;
      for (const auto& m : saved->media)
        if (m.id == target.overrides.mediaIds->front()) card = &m;
    }
    ASSERT_NE(card, nullptr) << "the target got a card";
    ASSERT_TRUE(card->width && card->height);
    const std::string bytes = f.services->storage()->readMedia(card->path);
    QImage made = QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())))
                      .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(made.isNull());
    QImage shown(made.size(), QImage::Format_RGB32);
    shown.fill(Qt::black);
    {
      QPainter p(&shown);
      p.setRenderHint(QPainter::Antialiasing, true);
      view->painter()->paint(p, QSizeF(made.size()));
    }
    // JPEG blurs edges a little; a different card (colours, words, signature, no photo) differs
    // a lot.
    double difference = 0;
    for (int y = 0; y < made.height(); y += 2)
      for (int x = 0; x < made.width(); x += 2) {
        const QRgb a = made.pixel(x, y);
        const QRgb b = shown.pixel(x, y);
        difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                      std::abs(qBlue(a) - qBlue(b));
      }
    difference /= (made.width() / 2.0) * (made.height() / 2.0) * 3;
    EXPECT_LT(difference, 2.0);
  }
}

TEST(PreviewPane, Screenshots) {
  testing_support::forEachScreenshotSetting([&](const testing_support::ScreenshotSetting& setting) {
    // Laid out at the size the zoomed window has, so the narrow layout shows its preview tab.
    const int width = qRound(setting.width / setting.zoom);
    ComposeFixture f(ComposeScreenHooks{}, width, qRound(900 / setting.zoom));
    PreviewPane* pane = paneShowing(f, {"mastodon", "instagram", "reddit", "telegram", "threads"});
    f.screen->editor()->textEdit()->insertPlainText(
        "Spring release is out! Threads, scheduling and per-network versions in one place. "
        "#release @ada@social.example");
    f.composer().setTextCardEveryNetwork(true);
    waitUntil([&] { return f.previews().current(); });
    if (!f.screen->wide())
      QTest::mouseClick(f.find<QPushButton>("compose-segment-preview"), Qt::LeftButton);
    QTest::qWait(300);
    const QImage shot = renderZoomed(&f.window, QSize(setting.width, 900), setting.zoom);
    // Nothing runs off the column's right edge.
    EXPECT_LE(pane->scrollArea()->widget()->width(), pane->scrollArea()->viewport()->width())
        << setting.width;
    testing_support::saveScreenshot(shot, "compose-previews", setting);
    // Further down: the photo network's frame, the forum and the chat bodies.
    if (PreviewCard* card = pane->cardFor(f.accountOn("instagram"))) {
      pane->scrollArea()->ensureWidgetVisible(card, 0, 0);
      pane->scrollArea()->verticalScrollBar()->setValue(card->y());
      QApplication::processEvents();
      testing_support::saveScreenshot(
          renderZoomed(&f.window, QSize(setting.width, 900), setting.zoom),
          "compose-previews-cards", setting);
    }
  });
}

}  // namespace
}  // namespace tolvara

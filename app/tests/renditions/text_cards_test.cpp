#include "state/renditions/text_cards.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "media/render_warnings.h"
#include "media/rendition_keys.h"
#include "media/text_card.h"
#include "rendition_fixture.h"
#include "support/sfnt_builder.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

using testing::fontFixture;
using testing::onWorker;
using testing::pngOf;
using testing::postOf;
using testing::targetOf;

std::vector<const MediaAttachment*> cardsOf(const Post& post) {
  std::vector<const MediaAttachment*> cards;
  for (const MediaAttachment& media : post.media) {
    if (isRenderedTextCard(media)) cards.push_back(&media);
  }
  return cards;
}

const PostTarget& targetIn(const Post& post, const std::string& accountId) {
  for (const PostTarget& target : post.targets) {
    if (target.accountId == accountId) return target;
  }
  throw std::logic_error("no target " + accountId);
}

class TextCards : public testing::RenditionFixture {
 protected:
  TextCards() {
    (void)RenderWarnings::instance();
    QObject::connect(&RenderWarnings::instance(), &RenderWarnings::warned, &listener,
                     [this](const QString& sentence) { warnings.push_back(sentence); });
    drawing.around = [this](const std::string& platformId,
                            const std::function<QByteArray()>& draw) {
      {
        std::lock_guard lock(drawnMutex);
        drawn.push_back(platformId);
      }
      return draw();
    };
  }

  // A network that takes JPEG pictures; `asksForCards`: its posts need a picture.
  std::shared_ptr<testing::FakeAdapter> network(const std::string& id, bool asksForCards) {
    auto adapter = addNetwork(id);
    adapter->descriptor_.displayName = "Net " + id;
    adapter->descriptor_.media.maxImages = 4;
    adapter->descriptor_.media.imageTypes = {"image/jpeg", "image/png"};
    adapter->descriptor_.media.mediaRequired = asksForCards;
    return adapter;
  }

  RenditionResult attach(const Post& post, const TextCardChoices& choices = {}) {
    return onWorker([&] { return attachTextCards(services, post, settings, choices, drawing); });
  }

  int draws() {
    std::lock_guard lock(drawnMutex);
    return static_cast<int>(drawn.size());
  }

  AppSettings settings;
  TextCardDrawing drawing;
  std::mutex drawnMutex;
  std::vector<std::string> drawn;
  QObject listener;
  std::vector<QString> warnings;
};

TEST_F(TextCards, ANetworkThatAsksForAPictureGetsACardAndSavingAgainDrawsNothing) {
  network("needs", true);
  network("plain", false);
  addAccount("a", "needs");
  addAccount("b", "plain");
  const Post post = postOf({}, {targetOf("a"), targetOf("b")}, "Hello *there*");

  TextCardChoices choices;
  choices.theme = TextCardTheme::light;
  choices.branded = {{"needs", false}};
  const RenditionResult first = attach(post, choices);
  const auto cards = cardsOf(first.post);
  ASSERT_EQ(cards.size(), 1u);
  const MediaAttachment& card = *cards.front();
  EXPECT_EQ(card.mimeType, "image/jpeg");
  EXPECT_TRUE(card.generated);
  EXPECT_FALSE(card.derivedFrom);
  const PixelSize size = textCardSize("needs");
  EXPECT_EQ(card.width, size.width);
  EXPECT_EQ(card.height, size.height);
  EXPECT_EQ(card.altText, "Hello there");
  EXPECT_EQ(card.fileName, "tolvara-text-card-light-plain.jpg");
  EXPECT_EQ(card.renderParameters->at("kind"), "textCard");
  EXPECT_EQ(card.renderParameters->at("platform"), "needs");
  EXPECT_TRUE(std::filesystem::exists(card.path));
  EXPECT_GT(std::filesystem::file_size(card.path), 0u);

  EXPECT_EQ(targetIn(first.post, "a").overrides.mediaIds, std::vector<std::string>{card.id});
  // A target without a list of its own never records one.
  EXPECT_FALSE(targetIn(first.post, "a").overrides.extra.contains("textCardReplacedMediaIds"));
  EXPECT_EQ(targetIn(first.post, "b").overrides.mediaIds, std::nullopt);
  EXPECT_EQ(targetIn(first.post, "b").overrides.extra.at("emphasisMarkup"), true);
  EXPECT_TRUE(first.superseded.empty());
  EXPECT_EQ(draws(), 1);

  // Publishing the stored post passes no choices: each is read back from the card.
  const RenditionResult second = attach(first.post);
  EXPECT_EQ(draws(), 1);
  EXPECT_TRUE(second.superseded.empty());
  EXPECT_EQ(second.post, first.post);
}

TEST_F(TextCards, TwoAccountsOfOneNetworkShareACardTwoNetworksNever) {
  network("needs", true);
  network("other", true);
  addAccount("a1", "needs");
  addAccount("a2", "needs");
  addAccount("b", "other");
  settings.textCardHandleHiddenPlatforms = {"needs", "other"};
  const RenditionResult result =
      attach(postOf({}, {targetOf("a1"), targetOf("a2"), targetOf("b")}));

  ASSERT_EQ(cardsOf(result.post).size(), 2u);
  const auto& a1 = targetIn(result.post, "a1").overrides.mediaIds;
  const auto& a2 = targetIn(result.post, "a2").overrides.mediaIds;
  const auto& b = targetIn(result.post, "b").overrides.mediaIds;
  ASSERT_TRUE(a1 && a2 && b);
  EXPECT_EQ(*a1, *a2);
  EXPECT_NE(*a1, *b);
  EXPECT_EQ(draws(), 2);
}

TEST_F(TextCards, SwitchedOffTheOldCardsGoAndEveryTargetGetsItsMediaBack) {
  network("needs", true);
  addAccount("a", "needs");
  addAccount("b", "needs");
  // "b" sends no media of its own: its card records that empty list.
  const RenditionResult on = attach(
      postOf({}, {targetOf("a"), targetOf("b", std::vector<std::string>{})}, "A *bold* claim"));
  ASSERT_EQ(cardsOf(on.post).size(), 2u);  // the two handles differ
  EXPECT_EQ(targetIn(on.post, "b").overrides.extra.at("textCardReplacedMediaIds"), Json::array());

  settings.textCards = false;
  const RenditionResult off = attach(on.post);
  EXPECT_TRUE(cardsOf(off.post).empty());
  EXPECT_EQ(targetIn(off.post, "a").overrides.mediaIds, std::nullopt);
  EXPECT_EQ(targetIn(off.post, "b").overrides.mediaIds, std::vector<std::string>{});
  for (const PostTarget& target : off.post.targets) {
    EXPECT_FALSE(target.overrides.extra.contains("textCardReplacedMediaIds"));
    EXPECT_FALSE(target.overrides.extra.contains("emphasisMarkup"));
  }
  std::set<std::filesystem::path> superseded(off.superseded.begin(), off.superseded.end());
  std::set<std::filesystem::path> oldCards;
  for (const MediaAttachment* card : cardsOf(on.post)) oldCards.insert(card->path);
  EXPECT_EQ(superseded, oldCards);
  // The caller deletes them once the post is stored, not the step.
  for (const auto& path : oldCards) EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(TextCards, ABackgroundPhotoOfThePostIsNotCopiedAndItsListComesBack) {
  network("needs", true);
  addAccount("a", "needs");
  const MediaAttachment photo = importMedia(pngOf(300, 200, Qt::blue), "sea.png");
  Post post = postOf({}, {targetOf("a", std::vector<std::string>{photo.id})});
  post.media = {photo};
  TextCardChoices choices;
  choices.background = Json{{"photo", photo.toJson()}};

  const RenditionResult result = attach(post, choices);
  const auto cards = cardsOf(result.post);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_TRUE((*cards.front()->renderParameters).contains("background"));
  ASSERT_EQ(result.post.media.size(), 2u);
  EXPECT_EQ(result.post.media[0], photo);
  const PostTarget& target = targetIn(result.post, "a");
  EXPECT_EQ(target.overrides.mediaIds, std::vector<std::string>{cards.front()->id});
  EXPECT_EQ(target.overrides.extra.at("textCardReplacedMediaIds"), Json::array({photo.id}));

  // Opened for editing: the card goes and the list it replaced comes back.
  const Post undone = withoutTextCards(result.post);
  EXPECT_EQ(undone.media, std::vector<MediaAttachment>{photo});
  EXPECT_EQ(targetIn(undone, "a").overrides.mediaIds, std::vector<std::string>{photo.id});
  EXPECT_FALSE(targetIn(undone, "a").overrides.extra.contains("textCardReplacedMediaIds"));
  EXPECT_EQ(textCardBackgroundOfPost(result.post)->at("photo")["id"], photo.id);
}

TEST_F(TextCards, ABackgroundFromElsewhereTravelsAsACopyKeptWhileAnotherPostUsesIt) {
  network("needs", true);
  addAccount("a", "needs");
  const MediaAttachment first = importMedia(pngOf(200, 200, Qt::red), "first.png");
  const MediaAttachment second = importMedia(pngOf(200, 200, Qt::green), "second.png");
  TextCardChoices choices;
  choices.background = Json{{"photo", first.toJson()}};
  const RenditionResult withFirst = attach(postOf({}, {targetOf("a")}), choices);

  ASSERT_EQ(withFirst.post.media.size(), 2u);
  const MediaAttachment& copy = withFirst.post.media.back();
  EXPECT_EQ(copy.id, first.id);
  EXPECT_EQ(copy.path, first.path);
  EXPECT_TRUE(copy.generated);
  EXPECT_EQ(copy.renderParameters->at("kind"), "textCardBackground");
  EXPECT_TRUE(isTextCardBackground(copy));
  // Read back from the stored post, the background is that copy.
  EXPECT_EQ(textCardBackgroundOfPost(withFirst.post)->at("photo")["id"], first.id);

  choices.background = Json{{"photo", second.toJson()}};
  Post elsewhere;
  elsewhere.id = "p2";
  elsewhere.media = {first};
  posts->upsert(elsewhere);
  const RenditionResult whileUsed = attach(withFirst.post, choices);
  EXPECT_EQ(whileUsed.post.media.back().id, second.id);
  for (const auto& path : whileUsed.superseded) EXPECT_NE(path, first.path);

  posts->delete_("p2");
  const RenditionResult unused = attach(withFirst.post, choices);
  EXPECT_NE(std::find(unused.superseded.begin(), unused.superseded.end(),
                      std::filesystem::path(first.path)),
            unused.superseded.end());
}

TEST_F(TextCards, YouTubeCommunityPostsDoNotCountInThePrePass) {
  struct Case {
    const char* name;
    std::optional<std::string> youtubeChoice;
    bool withNeedy;
    bool everyNetwork;
    bool youtubeGetsCard;
    bool plainGetsCard;
  };
  const std::vector<Case> cases = {
      {"alone, no choice", std::nullopt, false, false, false, false},
      {"chooses a card", "card", false, false, true, false},
      {"another network makes one", std::nullopt, true, false, true, false},
      {"cards everywhere", std::nullopt, false, true, true, true},
      {"chooses text", "text", true, false, false, false},
  };
  network("youtube_posts", false);
  network("needs", true);
  network("plain", false);
  addAccount("yt", "youtube_posts");
  addAccount("n", "needs");
  addAccount("p", "plain");
  for (const Case& c : cases) {
    Json extra = Json::object();
    if (c.youtubeChoice) extra["textCardChoice"] = *c.youtubeChoice;
    if (c.everyNetwork) extra["textCardEveryNetwork"] = true;
    std::vector<PostTarget> targets = {targetOf("yt", std::nullopt, extra),
                                       targetOf("p", std::nullopt, extra)};
    if (c.withNeedy) targets.push_back(targetOf("n", std::nullopt, extra));
    const RenditionResult result = attach(postOf({}, targets));
    EXPECT_EQ(targetIn(result.post, "yt").overrides.mediaIds.has_value(), c.youtubeGetsCard)
        << c.name;
    EXPECT_EQ(targetIn(result.post, "p").overrides.mediaIds.has_value(), c.plainGetsCard) << c.name;
  }
}

TEST_F(TextCards, WithTheCustomFontMissingTheCardDrawnWithItIsStillReused) {
  network("needs", true);
  addAccount("a", "needs");
  TextCardChoices choices;
  choices.customFont = Json{{"family", "No Such Family On This Machine"}};
  const RenditionResult missing = attach(postOf({}, {targetOf("a")}), choices);
  ASSERT_EQ(cardsOf(missing.post).size(), 1u);
  EXPECT_EQ(cardsOf(missing.post).front()->renderParameters->at("customFontFallback"), true);

  // The same card as it was when the font was there.
  Post drawnWithFont = missing.post;
  for (MediaAttachment& media : drawnWithFont.media) {
    if (isRenderedTextCard(media)) media.renderParameters->erase("customFontFallback");
  }
  const int before = draws();
  const RenditionResult again = attach(drawnWithFont, choices);
  EXPECT_EQ(draws(), before);
  EXPECT_TRUE(again.superseded.empty());
  EXPECT_EQ(again.post, drawnWithFont);
}

// How many pixels of two cards of one size differ by more than JPEG noise.
int differingPixels(const MediaAttachment& a, const MediaAttachment& b) {
  const QImage first = QImage(QString::fromStdString(a.path)).convertToFormat(QImage::Format_RGB32);
  const QImage second =
      QImage(QString::fromStdString(b.path)).convertToFormat(QImage::Format_RGB32);
  EXPECT_FALSE(first.isNull());
  EXPECT_EQ(first.size(), second.size());
  if (first.isNull() || first.size() != second.size()) return -1;
  int differing = 0;
  for (int y = 0; y < first.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(first.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(second.constScanLine(y));
    for (int x = 0; x < first.width(); ++x) {
      const int distance = std::abs(qRed(p[x]) - qRed(q[x])) +
                           std::abs(qGreen(p[x]) - qGreen(q[x])) +
                           std::abs(qBlue(p[x]) - qBlue(q[x]));
      if (distance > 96) ++differing;
    }
  }
  return differing;
}

TEST_F(TextCards, AClassicCardDrawsItsCustomFontAndTheCardFontWhileTheFontIsMissing) {
  network("needs", true);
  addAccount("a", "needs");
  const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "mono.ttf";
  writeMediaFileSync(file, fontFixture("fixture-regular.ttf"));
  const auto cardWith = [&](std::optional<Json> font) {
    TextCardChoices choices;
    choices.customFont = Json::object();  // none, whatever the settings say
    if (font) choices.customFont = *font;
    const RenditionResult result =
        attach(postOf({}, {targetOf("a")}, "Wide words, Mono words"), choices);
    const auto cards = cardsOf(result.post);
    EXPECT_EQ(cards.size(), 1u);
    return cards.empty() ? MediaAttachment{} : *cards.front();
  };

  const MediaAttachment plain = cardWith(std::nullopt);
  const MediaAttachment mono = cardWith(Json{{"family", "Fixture Mono"}, {"path", file.string()}});
  const MediaAttachment missing = cardWith(Json{{"family", "No Such Family On This Machine"}});
  EXPECT_FALSE(mono.renderParameters->contains("customFontFallback"));
  EXPECT_EQ(missing.renderParameters->at("customFontFallback"), true);

  // The font's letters stand where the card font's did not: the words look different.
  EXPECT_GT(differingPixels(mono, plain), 1000);
  // A font that never arrived is drawn with the card's own font, exactly as without one.
  EXPECT_EQ(differingPixels(missing, plain), 0);
}

TEST_F(TextCards, ACardThatTakesTooLongLeavesTheTargetAsItWas) {
  network("needs", true);
  addAccount("a", "needs");
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  drawing.timeLimit = std::chrono::milliseconds(200);
  drawing.around = [released, finished](const std::string&,
                                        const std::function<QByteArray()>& draw) {
    released.wait();
    QByteArray bytes = draw();
    *finished = true;
    return bytes;
  };
  const RenditionResult result = attach(postOf({}, {targetOf("a", std::vector<std::string>{})}));
  release->set_value();

  EXPECT_TRUE(cardsOf(result.post).empty());
  const PostTarget& target = targetIn(result.post, "a");
  EXPECT_EQ(target.overrides.mediaIds, std::vector<std::string>{});
  EXPECT_FALSE(target.overrides.extra.contains("textCardReplacedMediaIds"));
  ASSERT_TRUE(waitUntil([&] { return !warnings.empty() && finished->load(); }));
  EXPECT_EQ(warnings.front(),
            "The text card for Net needs took too long to make, so Net needs gets no card.");
  EXPECT_EQ(mediaFiles().size(), 0u);
}

// A network whose accounts can post stories.
class StoryAdapter : public testing::FakeAdapter {
 public:
  using FakeAdapter::FakeAdapter;
  bool supportsStories(const ConnectedAccount&) const override { return true; }
};

TEST_F(TextCards, AStoryGetsACardOfItsOwnFrame) {
  auto instagram = std::make_shared<StoryAdapter>("instagram", "Instagram");
  instagram->descriptor_.media.maxImages = 10;
  instagram->descriptor_.media.imageTypes = {"image/jpeg"};
  instagram->descriptor_.media.mediaRequired = true;
  registry->add("instagram", instagram);
  addAccount("both", "instagram");
  addAccount("story", "instagram");
  const RenditionResult result =
      attach(postOf({}, {targetOf("both", std::nullopt, {{"placement", "feedAndStory"}}),
                         targetOf("story", std::nullopt, {{"placement", "story"}})}));

  const auto byId = [&](const std::string& id) {
    for (const MediaAttachment& media : result.post.media) {
      if (media.id == id) return media;
    }
    throw std::logic_error("no medium " + id);
  };
  const PostOverrides& both = targetIn(result.post, "both").overrides;
  ASSERT_TRUE(both.mediaIds && both.storyMediaIds);
  const MediaAttachment feed = byId(both.mediaIds->front());
  const MediaAttachment story = byId(both.storyMediaIds->front());
  EXPECT_EQ(feed.height, 1350);
  EXPECT_EQ(story.height, 1920);
  // The story's buttons cover its edges: its card keeps the words inside.
  EXPECT_EQ(story.fileName, "tolvara-text-card-dark-safe.jpg");
  EXPECT_EQ(story.renderParameters->at("safe"), true);

  // Placed only in the story, the story card is the target's media.
  const PostOverrides& storyOnly = targetIn(result.post, "story").overrides;
  ASSERT_TRUE(storyOnly.mediaIds);
  EXPECT_EQ(byId(storyOnly.mediaIds->front()).height, 1920);
  EXPECT_FALSE(storyOnly.storyMediaIds);
}

TEST_F(TextCards, ACardThatComesOutEmptyIsNoCard) {
  network("needs", true);
  addAccount("a", "needs");
  drawing.around = [](const std::string&, const std::function<QByteArray()>&) {
    return QByteArray();
  };
  const RenditionResult result = attach(postOf({}, {targetOf("a")}));
  EXPECT_TRUE(cardsOf(result.post).empty());
  EXPECT_EQ(targetIn(result.post, "a").overrides.mediaIds, std::nullopt);
  EXPECT_TRUE(mediaFiles().empty());
}

TEST_F(TextCards, ABackgroundPhotoThatCannotBeReadGivesPlainCardsAndTheChoiceStands) {
  network("needs", true);
  addAccount("a", "needs");
  const std::filesystem::path broken = services.storage->mediaFolder() / "broken.png";
  writeMediaFileSync(broken, "not a picture at all");
  MediaAttachment photo;
  photo.id = "broken";
  photo.path = broken.string();
  photo.mimeType = "image/png";
  TextCardChoices choices;
  choices.background = Json{{"photo", photo.toJson()}};
  const RenditionResult plain = attach(postOf({}, {targetOf("a")}), choices);
  const auto plainCards = cardsOf(plain.post);
  ASSERT_EQ(plainCards.size(), 1u);
  const Json& marked = *plainCards.front()->renderParameters;
  EXPECT_EQ(marked.at("background").at("mediaId"), "broken") << "the choice is kept";
  EXPECT_EQ(marked.value("backgroundFallback", false), true) << "and the card is drawn plain";
  ASSERT_TRUE(textCardBackgroundOfPost(plain.post));
  EXPECT_EQ(textCardBackgroundOfPost(plain.post)->at("photo")["id"], "broken");
  EXPECT_EQ(draws(), 1);

  // Still unreadable at the next publish: the plain card is good as it is.
  const RenditionResult stillPlain = attach(plain.post);
  EXPECT_EQ(stillPlain.post, plain.post);
  EXPECT_EQ(draws(), 1);

  // Once the photo reads, the stored post's card is drawn again over it.
  writeMediaFileSync(broken, pngOf(300, 200, Qt::blue));
  const RenditionResult drawn = attach(plain.post);
  const auto cards = cardsOf(drawn.post);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards.front()->renderParameters->at("background").at("mediaId"), "broken");
  EXPECT_FALSE(cards.front()->renderParameters->contains("backgroundFallback"));
  EXPECT_EQ(draws(), 2);
  EXPECT_NE(cards.front()->id, plainCards.front()->id);
}

TEST_F(TextCards, ADesignedCardIsReadBackAndReused) {
  network("needs", true);
  addAccount("a", "needs");
  TextCardChoices choices;
  choices.design = Json{{"kind", "text"}, {"template", "minimal"}};
  const RenditionResult first = attach(postOf({}, {targetOf("a")}, "Some *loud* words"), choices);
  const auto cards = cardsOf(first.post);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_TRUE(cards.front()->renderParameters->at("design").is_object());
  EXPECT_EQ(textCardDesignOfPost(first.post)->at("template"), "minimal");
  EXPECT_EQ(draws(), 1);

  const RenditionResult again = attach(first.post);
  EXPECT_EQ(draws(), 1);
  EXPECT_EQ(again.post, first.post);
}

TEST(WithoutTextCards, TakesOutFittedCopiesAndCardsAndGivesEveryTargetItsOwnMedia) {
  MediaAttachment photo;
  photo.id = "photo";
  photo.path = "/media/photo.png";
  photo.mimeType = "image/png";
  MediaAttachment fitted = photo;
  fitted.id = "fitted";
  fitted.path = "/media/fitted.png";
  fitted.generated = true;
  fitted.derivedFrom = photo.id;
  fitted.fitKey = "pad|0.8|1.91||||";
  MediaAttachment card;
  card.id = "card";
  card.path = "/media/card.jpg";
  card.mimeType = "image/jpeg";
  card.generated = true;
  card.renderParameters = Json{{"kind", "textCard"}};
  Post post;
  post.media = {photo, fitted, card};
  post.targets = {targetOf("fits", std::vector<std::string>{fitted.id}),
                  targetOf("carded", std::vector<std::string>{card.id},
                           {{"textCardReplacedMediaIds", Json::array()}}),
                  targetOf("story", std::nullopt), targetOf("own")};
  post.targets[2].overrides.storyMediaIds = std::vector<std::string>{card.id};

  const Post undone = withoutTextCards(post);
  EXPECT_EQ(undone.media, std::vector<MediaAttachment>{photo});
  EXPECT_EQ(targetIn(undone, "fits").overrides.mediaIds, std::nullopt);
  EXPECT_EQ(targetIn(undone, "carded").overrides.mediaIds, std::vector<std::string>{});
  EXPECT_EQ(targetIn(undone, "carded").overrides.extra, Json::object());
  EXPECT_EQ(targetIn(undone, "story").overrides.storyMediaIds, std::nullopt);
  EXPECT_EQ(targetIn(undone, "own").overrides, post.targets[3].overrides);

  Post plain;
  plain.media = {photo};
  plain.targets = {targetOf("own", std::vector<std::string>{photo.id})};
  EXPECT_EQ(withoutTextCards(plain), plain);
}

TEST_F(TextCards, ChoicesAreWrittenOnEveryTargetAndReadBack) {
  network("needs", true);
  addAccount("a", "needs");
  addAccount("b", "needs");
  TextCardStyle style;
  style.textSize = 1.5;
  const auto keyOf = [](const std::string& accountId) -> std::optional<std::string> {
    if (accountId == "a") return std::string("needs-a");
    return std::nullopt;
  };
  Post post =
      postOf({}, {targetOf("a", std::nullopt,
                           {{"textCardDesign", {{"kind", "text"}}}, {"emphasisMarkup", true}}),
                  targetOf("b")});
  const Post chosen = withTextCardChoices(post, true, keyOf, style, {{"needs-a", false}});
  EXPECT_TRUE(textCardEveryNetworkOfPost(chosen));
  EXPECT_EQ(textCardWithTextOfPost(chosen, keyOf),
            (std::map<std::string, bool>{{"needs-a", false}}));
  EXPECT_EQ(textCardStyleOfPost(chosen), style);
  const Json& extra = targetIn(chosen, "a").overrides.extra;
  EXPECT_FALSE(extra.contains("textCardDesign"));
  EXPECT_FALSE(extra.contains("emphasisMarkup"));
  EXPECT_EQ(extra.at("textCardOnly"), true);
  EXPECT_FALSE(targetIn(chosen, "b").overrides.extra.contains("textCardOnly"));

  const Post defaults = withTextCardChoices(post, false, keyOf, TextCardStyle{}, {});
  for (const PostTarget& target : defaults.targets) {
    EXPECT_EQ(target.overrides.extra, Json::object()) << target.accountId;
  }

  const RenditionResult carded = attach(chosen);
  const auto platformOf = [](const std::string&) -> std::optional<std::string> {
    return std::string("needs");
  };
  EXPECT_EQ(textCardHandleOfPost(carded.post, platformOf),
            (std::map<std::string, bool>{{"needs", true}}));
  EXPECT_EQ(textCardBrandingOfPost(carded.post, platformOf),
            (std::map<std::string, bool>{{"needs", true}}));
  EXPECT_EQ(textCardDesignOfPost(carded.post), Json::object());
  EXPECT_EQ(textCardCustomFontOfPost(carded.post), Json::object());
  EXPECT_EQ(textCardThemeOfPost(carded.post), TextCardTheme::dark);
  EXPECT_EQ(textCardDesignOfPost(post), (Json{{"kind", "text"}}));
  EXPECT_EQ(textCardDesignOfPost(Post{}), std::nullopt);
}

}  // namespace
}  // namespace tolvara

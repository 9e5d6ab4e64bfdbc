#include <gtest/gtest.h>

#include "article/article_text.h"
#include "composer/composer_fixture.h"
#include "documents/thread_builder.h"
#include "state/composer/composer_notifier.h"

namespace tolvara {
namespace {

using namespace composer_testing;
using namespace std::chrono_literals;

const Timestamp kAt = Timestamp{} + std::chrono::hours(24 * 20000);

class ComposerNotifierTest : public ::testing::Test {
 protected:
  ComposerWorld world;
  std::unique_ptr<ComposerNotifier> composer;
  int changes = 0;

  void start() {
    composer = std::make_unique<ComposerNotifier>(world.inputs());
    QObject::connect(composer.get(), &ComposerNotifier::changed, [this] { ++changes; });
  }
  const ComposerState& state() { return composer->state(); }
};

TEST_F(ComposerNotifierTest, FirstAccountSelectsDefaultsOnlyWhileNothingIsWritten) {
  start();
  EXPECT_TRUE(state().selected.empty());
  world.accounts = {account("f", "feedy"), account("c", "chatty")};
  composer->accountsChanged();
  EXPECT_EQ(state().selected, (std::vector<std::string>{"f", "c"}));

  ComposerWorld typed;
  ComposerNotifier other(typed.inputs());
  other.setText("hello");
  typed.accounts = {account("f", "feedy")};
  other.accountsChanged();
  EXPECT_TRUE(other.state().selected.empty());
}

// Accounts set up one after the other while nothing is written all join the new post, as their
// "Include in new posts" says; one the settings leave out of new posts does not, and nothing
// changes a post being written.
TEST_F(ComposerNotifierTest, AccountsConnectedOneAfterTheOtherAllJoinTheNewPost) {
  start();
  world.accounts = {account("f", "feedy")};
  composer->accountsChanged();
  EXPECT_EQ(state().selected, (std::vector<std::string>{"f"}));
  world.accounts.push_back(account("c", "chatty"));
  composer->accountsChanged();
  world.accounts.push_back(account("p", "picsy"));
  composer->accountsChanged();
  EXPECT_EQ(state().selected, (std::vector<std::string>{"f", "c", "p"}));

  // Taken out of new posts by the settings: connecting another leaves it out.
  world.settings.defaultTargetIds = {"f", "c", "p", "v"};
  world.accounts.push_back(account("v", "vidsy"));
  world.accounts.push_back(account("x", "feedy"));
  composer->accountsChanged();
  EXPECT_EQ(state().selected, (std::vector<std::string>{"f", "c", "p", "v"}));

  composer->setText("Half a thought");
  world.accounts.push_back(account("y", "chatty"));
  composer->accountsChanged();
  EXPECT_EQ(state().selected, (std::vector<std::string>{"f", "c", "p", "v"}));
}

TEST_F(ComposerNotifierTest, AutomaticTargetsFollowEditsButNeverOverrideTheUser) {
  world.settings.textCards = false;
  world.accounts = {account("f", "feedy"), account("p", "picsy"), account("c", "chatty"),
                    account("h", "feedy", true, PlatformTier::handoff)};
  start();
  composer->setText("Words");
  composer->selectAutomatic();
  EXPECT_EQ(state().selected, (std::vector<std::string>{"f", "c"}))
      << "picsy needs a photo, hand-off accounts are never chosen";

  composer->toggleAccount("c");
  EXPECT_EQ(state().targetChoices.at("c"), TargetChoice::unticked);
  composer->addMedia({medium("photo")});
  EXPECT_EQ(state().selected, (std::vector<std::string>{"f", "p"})) << "p gains, c stays off";
  EXPECT_EQ(state().targetChoices.at("p"), TargetChoice::automatic);

  composer->toggleAccount("c");
  EXPECT_EQ(state().targetChoices.at("c"), TargetChoice::ticked);
  composer->removeMedia("photo");
  EXPECT_EQ(state().selected, (std::vector<std::string>{"f", "c"}))
      << "the automatic pick that cannot take the post leaves; the ticked one stays";
  EXPECT_FALSE(state().targetChoices.contains("p"));

  composer->selectAccounts({"p"});
  EXPECT_FALSE(state().automaticTargets);
  EXPECT_TRUE(state().targetChoices.empty());
}

TEST_F(ComposerNotifierTest, AutomaticAmongSomeAccountsRecordsTheOthersAsTheUserLeftThem) {
  world.accounts = {account("f", "feedy"), account("c", "chatty"), account("x", "chatty")};
  start();
  composer->selectAccounts({"x"});
  composer->setText("hi");
  composer->selectAutomatic(std::vector<std::string>{"f", "c"});
  EXPECT_EQ(state().selected, (std::vector<std::string>{"x", "f", "c"}));
  EXPECT_EQ(state().targetChoices.at("x"), TargetChoice::ticked);
}

TEST_F(ComposerNotifierTest, EditedPostThatWentOutBecomesANewPost) {
  world.accounts = {account("f", "feedy")};
  start();
  Post stored;
  stored.id = "p1";
  stored.text = "Hello";
  stored.status = PostStatus::scheduled;
  composer->load(stored);
  world.posts = std::vector<Post>{stored};
  composer->postsChanged();
  EXPECT_EQ(state().editingPostId, "p1");
  (*world.posts)[0].status = PostStatus::published;
  composer->postsChanged();
  EXPECT_FALSE(state().editingPostId);
  EXPECT_EQ(state().text, "Hello");
}

TEST_F(ComposerNotifierTest, ClearPostKeepsTargetsTimesAndPlacementsAndUndoNeedsNoEditSince) {
  world.accounts = {account("f", "feedy"), account("c", "chatty")};
  start();
  composer->setText("Draft");
  composer->setPlacement("f", PostPlacement::story);
  composer->setVersionText("c", "Chatty version");
  composer->setTargetSchedules(std::map<std::string, Timestamp>{{"c", kAt}});
  const auto before = composer->value();
  composer->clearPost();
  const auto cleared = composer->value();
  EXPECT_EQ(state().text, "");
  EXPECT_EQ(state().selected, before->selected);
  EXPECT_EQ(placementOfExtra(state().overrides.at("f").extra), PostPlacement::story);
  EXPECT_FALSE(state().overrides.at("c").text);
  EXPECT_EQ(state().overrides.at("c").scheduledAt, kAt);

  composer->setText("typed");
  EXPECT_FALSE(composer->undoClearPost(before, cleared));
  EXPECT_EQ(state().text, "typed");

  composer->setText("");
  composer->clearPost();
  EXPECT_TRUE(composer->undoClearPost(before, composer->value()));
  EXPECT_EQ(state().text, "Draft");
  EXPECT_GT(state().revision, before->revision);
}

TEST_F(ComposerNotifierTest, DuplicateDropsTheScheduleAndDiscordFollowsTheSettingAgain) {
  world.accounts = {account("d", "discord"), account("e", "discord"), account("f", "feedy")};
  world.settings.discordMentionEveryone = true;
  start();
  Post stored;
  stored.id = "p1";
  stored.text = "x";
  stored.status = PostStatus::scheduled;
  stored.scheduledAt = kAt;
  PostTarget d{.accountId = "d"};
  d.overrides.extra["mentionEveryone"] = true;
  PostTarget e{.accountId = "e"};
  e.overrides.extra["mentionEveryone"] = false;
  PostTarget f{.accountId = "f"};
  f.overrides.scheduledAt = kAt + 1h;
  stored.targets = {d, e, f};
  composer->load(stored);
  EXPECT_FALSE(state().overrides.contains("d")) << "equal to the setting: follows it again";
  EXPECT_EQ(state().overrides.at("e").extra["mentionEveryone"], false);
  EXPECT_EQ(state().overrides.at("f").scheduledAt, kAt + 1h);

  const auto revision = state().revision;
  composer->duplicate(stored);
  EXPECT_FALSE(state().editingPostId);
  EXPECT_FALSE(state().scheduledAt);
  EXPECT_FALSE(state().overrides.contains("f"));
  EXPECT_EQ(state().revision, revision + 2);
}

TEST_F(ComposerNotifierTest, TypingAboveABoundParagraphKeepsThePhotoWithIt) {
  start();
  composer->setText("First paragraph\n\nSecond paragraph");
  composer->addMedia({medium("m")});
  composer->toggleParagraphMedia(1, "m");
  composer->setText("New top\n\nFirst paragraph\n\nSecond paragraph");
  EXPECT_EQ(state().paragraphMedia, (ParagraphMedia{{2, {"m"}}}));
}

TEST_F(ComposerNotifierTest, RemovingPartsMovesTheirMediaAndUndoIsRefusedAfterALoad) {
  struct Case {
    std::int64_t removed;
    std::map<std::string, std::int64_t> parts;
  } cases[] = {
      {1, {{"b", 1}, {"c", 2}}},            // part 1's media go to the first part
      {2, {{"a", 1}, {"b", 1}, {"c", 2}}},  // part 2's to part 1, part 3 becomes 2
  };
  for (const auto& c : cases) {
    start();
    composer->fillThread({"zero", "one", "two", "three"}, {medium("a"), medium("b"), medium("c")},
                         {{"a", 1}, {"b", 2}, {"c", 3}});
    composer->removePart(c.removed);
    EXPECT_EQ(state().mediaParts, c.parts) << c.removed;
    EXPECT_EQ(state().additionalParts.size(), 2u);
  }
  const auto revision = state().revision;
  composer->load(Post{.id = "other"});
  EXPECT_FALSE(composer->undoRemovePart(2, "two", {"b"}, revision));

  start();
  composer->fillThread({"zero", "one", "two"}, {medium("a"), medium("b")}, {{"a", 1}, {"b", 2}});
  const auto atRemoval = state().revision;
  const auto ids = state().mediaOfPart(1);
  composer->removePart(1);
  EXPECT_TRUE(composer->undoRemovePart(1, "one", {ids[0].id}, atRemoval));
  EXPECT_EQ(state().additionalParts, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(state().mediaParts, (std::map<std::string, std::int64_t>{{"a", 1}, {"b", 2}}));
}

TEST_F(ComposerNotifierTest, MovingTheFirstPartCarriesItsUnboundMedia) {
  start();
  composer->fillThread({"zero", "one", "two"}, {medium("u"), medium("b")}, {{"b", 1}});
  composer->movePart(0, 2);
  EXPECT_EQ(state().text, "one");
  EXPECT_EQ(state().additionalParts, (std::vector<std::string>{"two", "zero"}));
  EXPECT_EQ(state().mediaParts, (std::map<std::string, std::int64_t>{{"u", 2}}));
}

TEST_F(ComposerNotifierTest, MediaAddedReorderedAndRemoved) {
  world.accounts = {account("f", "feedy")};
  start();
  composer->fillThread({"a", "b", "c"}, {}, {});
  composer->addMedia({medium("x"), medium("y")}, 7);
  EXPECT_EQ(state().mediaParts, (std::map<std::string, std::int64_t>{{"x", 2}, {"y", 2}}));
  composer->addMedia({medium("z")});
  composer->moveMediaInPart(2, 1, 0);
  ASSERT_EQ(state().media.size(), 3u);
  EXPECT_EQ(state().media[0].id, "y");
  EXPECT_EQ(state().media[1].id, "x");
  EXPECT_EQ(state().media[2].id, "z");
  composer->moveMedia(2, 0);
  EXPECT_EQ(state().media[0].id, "z");

  PostOverrides version;
  version.mediaIds = std::vector<std::string>{"z"};
  composer->setOverride("f", version);
  composer->removeMedia("z");
  ASSERT_TRUE(state().overrides.at("f").mediaIds);
  EXPECT_TRUE(state().overrides.at("f").mediaIds->empty()) << "that account now gets no media";

  composer->setAltText("x", "  ");
  EXPECT_EQ(state().media[1].altText, "  ");
  composer->setAltText("x", "");
  EXPECT_FALSE(state().media[1].altText);
}

TEST_F(ComposerNotifierTest, BindingsFollowTheNewMediaOrder) {
  start();
  composer->setText("p0\n\np1");
  composer->addMedia({medium("a"), medium("b")});
  composer->toggleParagraphMedia(0, "b");
  composer->toggleParagraphMedia(0, "a");
  EXPECT_EQ(state().paragraphMedia.at(0), (std::vector<std::string>{"a", "b"}));
  composer->moveMedia(1, 0);
  EXPECT_EQ(state().paragraphMedia.at(0), (std::vector<std::string>{"b", "a"}));
  composer->toggleParagraphMedia(1, "a");
  EXPECT_EQ(state().paragraphMedia, (ParagraphMedia{{0, {"b"}}, {1, {"a"}}}));
}

TEST_F(ComposerNotifierTest, TrackDetailsNeverOverwriteText) {
  start();
  auto sound = medium("s", "audio/mpeg");
  sound.audioTags = AudioTags{.title = "Song", .artist = "Band"};
  composer->addMedia({sound});
  EXPECT_TRUE(composer->useTrackDetailsAsText("{artist} – {title}", "s"));
  EXPECT_EQ(state().text, "Band – Song");
  EXPECT_FALSE(composer->useTrackDetailsAsText("{title}", "s"));
  EXPECT_EQ(state().text, "Band – Song");
}

TEST_F(ComposerNotifierTest, VersionsAndSchedules) {
  world.accounts = {account("a", "feedy"), account("b", "chatty"), account("c", "chatty")};
  start();
  composer->setVersionText("a", "Own");
  EXPECT_EQ(state().overrides.at("a").text, "Own");
  composer->setVersionText("a", std::nullopt);
  EXPECT_FALSE(state().overrides.contains("a")) << "a version with nothing left is dropped";

  composer->setTargetSchedules(std::map<std::string, Timestamp>{{"c", kAt}});
  composer->setTargetSchedules(std::map<std::string, Timestamp>{{"a", kAt + 10h}, {"b", kAt + 9h}});
  EXPECT_EQ(state().scheduledAt, kAt + 9h);
  EXPECT_FALSE(state().overrides.contains("c"));
  composer->setSchedule(std::nullopt);
  EXPECT_FALSE(state().scheduledAt);
  EXPECT_TRUE(state().overrides.empty());
}

TEST_F(ComposerNotifierTest, PlacementIsRememberedInTheSettingsOnce) {
  world.accounts = {account("f", "feedy")};
  start();
  composer->setPlacement("f", PostPlacement::story);
  composer->setPlacement("f", PostPlacement::story);
  EXPECT_EQ(world.settingsUpdates, 1);
  ASSERT_EQ(world.settings.defaultPlacements.size(), 1u);
  EXPECT_EQ(world.settings.defaultPlacements[0].second, PostPlacement::story);

  // A new post remembers it; feed forgets it again.
  composer->reset();
  EXPECT_EQ(placementOfExtra(state().overrides.at("f").extra), PostPlacement::story);
  composer->setPlacement("f", PostPlacement::feed);
  EXPECT_TRUE(world.settings.defaultPlacements.empty());
  EXPECT_FALSE(state().overrides.contains("f"));
}

TEST_F(ComposerNotifierTest, ArticleModeBothWays) {
  start();
  composer->fillThread({"Intro\n\nMore", "Second part"}, {medium("a"), medium("b")}, {{"b", 1}});
  const ComposerState plain = state();
  composer->enterArticleMode();
  ASSERT_TRUE(state().article);
  EXPECT_TRUE(state().additionalParts.empty());
  composer->leaveArticleMode();
  EXPECT_FALSE(state().article);
  EXPECT_EQ(state().text, plain.text);
  EXPECT_EQ(state().additionalParts, plain.additionalParts);
  EXPECT_EQ(state().mediaParts, plain.mediaParts);
  EXPECT_EQ(state().media, plain.media);

  // Leave without a change and enter again: the same article returns.
  start();
  composer->setText("Alpha\n\nBeta");
  composer->enterArticleMode();
  ArticleDocument edited = *state().article;
  edited.subtitle = "Kept";
  edited.blocks.push_back(plainParagraph("extra", "Gamma"));
  composer->setArticle(edited);
  composer->leaveArticleMode();
  EXPECT_EQ(state().text, "Alpha\n\nBeta\n\nGamma") << "the plain text is the article's";
  composer->enterArticleMode();
  EXPECT_EQ(*state().article, edited);
  composer->leaveArticleMode();
  composer->setText(state().text + "!");
  composer->enterArticleMode();
  EXPECT_NE(*state().article, edited) << "a changed text builds a new article";
  EXPECT_EQ(state().article->subtitle, "Kept");
}

// A document's list that the thread cut between two parts is one list in the article; lists
// that were two in the document stay two. A part holds 40 units: the opening words and two items.
TEST_F(ComposerNotifierTest, AListTheThreadCutIsOneListInTheArticle) {
  const auto item = [](const char* text) { return DocumentParagraph{text, true}; };
  const DocumentParagraph go{"Go.", false};
  const DocumentParagraph one = item("1. Dig the rows"), two = item("2. Plant the rows");
  const struct {
    const char* name;
    std::vector<DocumentBlock> blocks;
    std::string lists;  // the article's lists: "OL <start>:<items>" or "UL <items>"
  } cases[] = {
      {"two lists, each in its part (the control)",
       {go, one, two, DocumentHeading{"Then", 2}, item("\u2022 Water the rows")},
       "OL 1:2 UL 1 "},
      {"a numbered list cut", {go, one, two, item("3. Water the rows")}, "OL 1:3 "},
      {"a bulleted list cut",
       {go, item("\u2022 Dig the rows"), item("\u2022 Plant the rows"),
        item("\u2022 Water the rows")},
       "UL 3 "},
      {"a list cut twice",
       {go, one, two, item("3. Water the rows"), item("4. Weed the rows"),
        item("5. Pick the fruit")},
       "OL 1:5 "},
      {"numbers that start again after the cut",
       {go, one, two, item("1. Water the rows")},
       "OL 1:2 OL 1:1 "},
      {"bullets after the cut", {go, one, two, item("\u2022 Water the rows")}, "OL 1:2 UL 1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DocumentThread thread =
        buildDocumentThread(IngestedDocument{c.blocks, {}, std::nullopt}, 40);
    ASSERT_GE(thread.parts.size(), 2u);
    std::vector<std::string> parts;
    TextBlockStyles styles;
    for (const auto& part : thread.parts) {
      parts.push_back(part.text);
      styles.insert(styles.end(), part.styles.begin(), part.styles.end());
    }
    start();
    composer->fillThread(parts, {}, {}, styles);
    const ComposerState plain = state();
    composer->enterArticleMode();
    ASSERT_TRUE(state().article);
    std::string lists;
    for (const auto& block : state().article->blocks) {
      const auto* list = block.as<ArticleList>();
      if (!list) continue;
      lists += list->ordered ? "OL " + std::to_string(list->start) + ":" : std::string("UL ");
      lists += std::to_string(list->items.size()) + " ";
    }
    EXPECT_EQ(lists, c.lists) << ::testing::PrintToString(parts);
    // The thread itself is not changed: back unchanged, it is as it was.
    composer->leaveArticleMode();
    EXPECT_EQ(state().text, plain.text);
    EXPECT_EQ(state().additionalParts, plain.additionalParts);
  }
}

TEST_F(ComposerNotifierTest, CardChoices) {
  world.settings.textCardCustomFont = Json{{"family", "Settings Font"}};
  start();
  composer->setTextCardCustomFont(Json{{"family", "Mine"}});
  composer->setTextCardFont(TextCardFont::arial);
  EXPECT_FALSE(state().cardCustomFont(world.settings));

  composer->setTextCardDesignEdited(Json{{"kind", "one"}});
  composer->setTextCardDesignEdited(Json{{"kind", "two"}});
  composer->resetTextCardDesignEdits();
  EXPECT_FALSE(state().textCardDesign) << "no design before: the setting's applies again";
  composer->setTextCardDesign(Json{{"kind", "base"}});
  composer->setTextCardDesignEdited(Json{{"kind", "one"}});
  composer->setTextCardDesignEdited(Json{{"kind", "two"}});
  composer->resetTextCardDesignEdits();
  EXPECT_EQ(state().textCardDesign, (Json{{"kind", "base"}}));

  composer->setTextCardBackground(
      Json{{"photo", {{"id", "p"}}}, {"mediaId", "p"}, {"textColor", "white"}});
  composer->setTextCardWordsColour(0xFFFF0000u);
  EXPECT_EQ((*state().textCardBackground)["textColor"], "automatic");
  EXPECT_EQ(state().textCardStyle.textColor, 0xFFFF0000u);

  composer->setTextCardPhotoWordsColour(TextCardTextColor::black);
  EXPECT_EQ((*state().textCardBackground)["textColor"], "black");
  EXPECT_FALSE(state().textCardStyle.textColor) << "the photo's own colour replaces the style's";
  composer->setTextCardBackground(
      Json{{"photo", {{"id", "p"}}}, {"mediaId", "p"}, {"textPosition", "top"}});
  composer->setTextCardWordsPosition(TextCardTextPosition::bottom);
  EXPECT_EQ(state().textCardStyle.textPosition, TextCardTextPosition::bottom);
  EXPECT_EQ((*state().textCardBackground)["textPosition"], "center");

  // A dark grey that cannot be read on the dark card is dropped when the background goes.
  composer->setTextCardWordsColour(0xFF202020u);
  composer->setTextCardBackground(std::nullopt);
  EXPECT_FALSE(state().textCardStyle.textColor);

  // A new theme drops the colours chosen for the old one.
  composer->setTextCardStyle(TextCardStyle{}.copyWith({.textColor = 0xFF000000u}));
  composer->setTextCardTheme(TextCardTheme::light);
  EXPECT_EQ(state().textCardTheme, TextCardTheme::light);
  EXPECT_FALSE(state().textCardStyle.textColor);
}

TEST_F(ComposerNotifierTest, ControlCharactersNeverEnterThePost) {
  world.accounts = {account("f", "feedy")};
  start();
  const std::string dirty =
      "a\x01"
      "b\x1f\tc\r\n\x7f";  // tab, CR, LF and DEL stay
  const std::string clean = "ab\tc\r\n\x7f";
  composer->addMedia({medium("m")});
  composer->addPart();
  struct Case {
    const char* name;
    std::function<void()> enter;
    std::function<std::string()> kept;
  } cases[] = {
      {"text", [&] { composer->setText(dirty); }, [&] { return state().text; }},
      {"thread part", [&] { composer->setPart(1, dirty); },
       [&] { return state().additionalParts.at(0); }},
      {"title", [&] { composer->setTitle(dirty); }, [&] { return *state().title; }},
      {"content warning", [&] { composer->setContentWarning(dirty); },
       [&] { return *state().contentWarning; }},
      {"tags", [&] { composer->setTags({dirty}); }, [&] { return state().tags.at(0); }},
      {"description", [&] { composer->setAltText("m", dirty); },
       [&] { return *state().media.at(0).altText; }},
      {"version", [&] { composer->setVersionText("f", dirty); },
       [&] { return *state().overrides.at("f").text; }},
      {"prefill", [&] { composer->prefill(dirty); }, [&] { return state().text; }},
  };
  for (const auto& c : cases) {
    c.enter();
    EXPECT_EQ(c.kept(), clean) << c.name;
  }

  // A stored post that holds them is opened without them.
  Post post;
  post.id = "p";
  post.text = dirty;
  post.title = dirty;
  post.additionalParts = {dirty};
  post.targets = {PostTarget{.accountId = "f"}};
  post.targets[0].overrides.text = dirty;
  ArticleParagraph paragraph{.id = "b1", .spans = {ArticleSpan{.text = dirty}}};
  post.article = ArticleDocument{.blocks = {paragraph}, .subtitle = dirty};
  composer->load(post);
  EXPECT_EQ(state().text, clean);
  EXPECT_EQ(state().title, clean);
  EXPECT_EQ(state().additionalParts, std::vector<std::string>{clean});
  EXPECT_EQ(state().overrides.at("f").text, clean);
  ASSERT_TRUE(state().article);
  EXPECT_EQ(state().article->blocks.at(0).as<ArticleParagraph>()->spans.at(0).text, clean);
  EXPECT_EQ(state().article->subtitle, clean);
}

TEST_F(ComposerNotifierTest, AnArticleEditKeepsTheUnchangedBlocksShared) {
  start();
  composer->setText("Alpha\n\nBeta\n\nGamma");
  composer->enterArticleMode();
  const ArticleDocument before = *state().article;
  ASSERT_EQ(before.blocks.size(), 3u);
  ArticleDocument edited = before;
  edited.blocks[1] = plainParagraph(before.blocks[1].id(), "Beta typed\u0007");
  composer->setArticle(edited);

  // The new state holds the very blocks it had, only the edited one is new (and cleaned).
  const auto& after = state().article->blocks;
  ASSERT_EQ(after.size(), 3u);
  EXPECT_TRUE(after[0].sharesContentWith(before.blocks[0]));
  EXPECT_TRUE(after[2].sharesContentWith(before.blocks[2]));
  EXPECT_FALSE(after[1].sharesContentWith(before.blocks[1]));
  EXPECT_EQ(after[1].as<ArticleParagraph>()->spans.at(0).text, "Beta typed");
  EXPECT_EQ(state().text, "Alpha\n\nBeta typed\n\nGamma");
  // Values stay values: the copy taken before the edit still reads as it was.
  EXPECT_EQ(before.blocks[1].as<ArticleParagraph>()->spans.at(0).text, "Beta");
}

TEST_F(ComposerNotifierTest, SettingsFollowedOnlyByAnUntouchedComposer) {
  start();
  world.settings.textCardShape = TextCardShape::wide;
  composer->settingsChanged();
  EXPECT_EQ(state().textCardStyle.shape, TextCardShape::wide);
  composer->setText("typed");
  world.settings.textCardShape = TextCardShape::square;
  composer->settingsChanged();
  EXPECT_EQ(state().textCardStyle.shape, TextCardShape::wide);
}

}  // namespace
}  // namespace tolvara

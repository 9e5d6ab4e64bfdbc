#include "resolver/variant_resolver.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "article/article_text.h"
#include "resolver/variant_title.h"
#include "text/text_counter.h"
#include "util/timestamp.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

MediaAttachment storedMedium(const std::string& id, const std::string& mime = "image/jpeg") {
  return MediaAttachment{.id = id, .path = "/media/" + id, .mimeType = mime, .sizeBytes = 1000};
}

MediaAttachment textCard(const std::string& id) {
  MediaAttachment card = storedMedium(id, "image/png");
  card.generated = true;
  return card;
}

MediaAttachment rendition(const std::string& id, const std::string& from) {
  MediaAttachment copy = storedMedium(id);
  copy.generated = true;
  copy.derivedFrom = from;
  return copy;
}

std::vector<MediaAttachment> photos(int count, const std::string& prefix = "p") {
  std::vector<MediaAttachment> out;
  for (int i = 1; i <= count; ++i) out.push_back(storedMedium(prefix + std::to_string(i)));
  return out;
}

Timestamp at(std::string_view text) {
  return *parseTimestamp(text);
}

Post post(std::string text) {
  Post p;
  p.id = "post1";
  p.text = std::move(text);
  p.createdAt = at("2026-03-01T09:00:00Z");
  p.updatedAt = p.createdAt;
  p.targets = {PostTarget{.accountId = "acct"}};
  return p;
}

// A network counting code points up to 500, taking threads, hashtags and 4 photos or 1 video.
PlatformDescriptor network() {
  PlatformDescriptor d;
  d.id = "net";
  d.displayName = "Net";
  d.text.maxLength = 500;
  d.text.counting = CountingRule::codePoints;
  d.text.threads = true;
  d.text.hashtags = true;
  d.media.maxImages = 4;
  d.media.maxVideos = 1;
  d.media.imageTypes = {"image/jpeg", "image/png"};
  d.media.videoTypes = {"video/mp4"};
  return d;
}

ConnectedAccount account(PlatformTier tier = PlatformTier::openApi) {
  return ConnectedAccount{.id = "acct", .platformId = "net", .tier = tier, .displayName = "Me"};
}

PostVariant resolve(const Post& p, const PlatformDescriptor& d = network(),
                    const ConnectedAccount& a = account(), ResolverOptions options = {},
                    bool delegateSchedule = false) {
  return VariantResolver{options}.resolve(p, p.targets.front(), d, a, delegateSchedule);
}

// "[severity] code: message {field}" for every note, in order.
std::vector<std::string> notes(const PostVariant& v) {
  std::vector<std::string> out;
  for (const ValidationIssue& n : v.notes) out.push_back(n.toString() + " {" + *n.field + "}");
  return out;
}

std::vector<std::string> ids(const std::vector<MediaAttachment>& media) {
  std::vector<std::string> out;
  for (const auto& m : media) out.push_back(m.id);
  return out;
}

// Sentences of 20 code points each ("Sentence number 01. "), trimmed at the end.
std::string sentences(int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += fmt::format("Sentence number {:02}. ", i);
  return out.substr(0, out.size() - 1);
}

using Strings = std::vector<std::string>;

TEST(VariantResolverTest, TooLongTextFollowsTheOverflowStrategy) {
  const std::string long600 = sentences(30) + "x";  // 600 code points
  ASSERT_EQ(TextCounter::codePoints(long600), 600u);
  struct Case {
    const char* name;
    OverflowStrategy overflow;
    PlatformTier tier;
    bool threads;
    size_t parts;         // thread parts expected
    const char* textEnd;  // how the first post's text ends
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"threads",
       OverflowStrategy::threadOrError,
       PlatformTier::openApi,
       true,
       2,
       " (1/2)",
       {"[info] text.threaded: Published as a 2-part thread on Net {text}"}},
      {"hand-off keeps it",
       OverflowStrategy::threadOrError,
       PlatformTier::handoff,
       true,
       0,
       "x",
       {"[error] text.too_long: Text is 600/500 characters for Net; shorten it or add a "
        "per-network version {text}"}},
      {"no threads keeps it",
       OverflowStrategy::threadOrError,
       PlatformTier::openApi,
       false,
       0,
       "x",
       {"[error] text.too_long: Text is 600/500 characters for Net; shorten it or add a "
        "per-network version {text}"}},
      {"hand-off cuts",
       OverflowStrategy::threadOrTruncate,
       PlatformTier::handoff,
       true,
       0,
       "…",
       {"[warning] text.truncated: Truncated from 600 to 500 characters for Net {text}"}},
      {"thread or cut threads",
       OverflowStrategy::threadOrTruncate,
       PlatformTier::byokApi,
       true,
       2,
       " (1/2)",
       {"[info] text.threaded: Published as a 2-part thread on Net {text}"}},
      {"truncate",
       OverflowStrategy::truncate,
       PlatformTier::openApi,
       true,
       0,
       "…",
       {"[warning] text.truncated: Truncated from 600 to 500 characters for Net {text}"}},
      {"error",
       OverflowStrategy::error,
       PlatformTier::openApi,
       true,
       0,
       "x",
       {"[error] text.too_long: Text is 600/500 characters for Net {text}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformDescriptor d = network();
    d.text.threads = c.threads;
    d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
    const PostVariant v = resolve(post(long600), d, account(c.tier), {.overflow = c.overflow});
    EXPECT_EQ(v.threadParts.size(), c.parts);
    EXPECT_TRUE(v.text.ends_with(c.textEnd)) << v.text;
    EXPECT_EQ(notes(v), c.notes);
    if (c.parts == 2) {
      EXPECT_EQ(v.text, v.threadParts[0]);
      EXPECT_TRUE(v.threadParts[1].ends_with(" (2/2)"));
      for (const auto& part : v.threadParts) EXPECT_TRUE(TextCounter::fits(part, d.text)) << part;
    } else if (std::string_view(c.textEnd) == "…") {
      EXPECT_EQ(v.text, long600.substr(0, 495) + "…");  // back to the last word boundary
    } else {
      EXPECT_EQ(v.text, long600);
    }
  }
}

TEST(VariantResolverTest, WrittenPartsBecomeAThreadOrOnePost) {
  Post p = post("First part.");
  p.additionalParts = {"  ", "Second part.", sentences(25) + "!"};  // 500 code points
  struct Case {
    const char* name;
    bool threads;
    ResolverOptions options;
    Strings parts;
    std::string text;
    Strings notes;
  };
  const std::string third = sentences(25) + "!";
  // 500 - 6 room, cut back to a word boundary.
  const std::string cut = sentences(24) + " Sentence…";
  const Case cases[] = {
      {"no threads",
       false,
       {},
       {},
       "First part.\n\nSecond part.\n\n" + third,
       {"[info] text.parts_joined: Net gets the 3 parts as one post {text}",
        "[error] text.too_long: Text is 527/500 characters for Net; shorten it or add a "
        "per-network version {text}"}},
      {"numbered",
       true,
       {},
       {},
       "",
       {"[info] text.threaded: Published as a 4-part thread on Net {text}"}},
      {"unnumbered",
       true,
       {.threadNumbering = false},
       {"First part.", "Second part.", third},
       "First part.",
       {"[info] text.threaded: Published as a 3-part thread on Net {text}"}},
      {"truncate",
       true,
       {.overflow = OverflowStrategy::truncate},
       {"First part. (1/3)", "Second part. (2/3)", cut + " (3/3)"},
       "First part. (1/3)",
       {"[warning] text.truncated: Part 3 truncated from 500 to 494 characters for Net {text}",
        "[info] text.threaded: Published as a 3-part thread on Net {text}"}},
      {"error",
       true,
       {.overflow = OverflowStrategy::error},
       {"First part. (1/3)", "Second part. (2/3)", third + " (3/3)"},
       "First part. (1/3)",
       {"[error] text.too_long: Part 3 is 506/500 characters for Net {text}",
        "[info] text.threaded: Published as a 3-part thread on Net {text}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformDescriptor d = network();
    d.text.threads = c.threads;
    const PostVariant v = resolve(p, d, account(), c.options);
    EXPECT_EQ(notes(v), c.notes);
    if (std::string_view(c.name) == "numbered") {
      // The long third part needs two thread parts of its own; every part carries its label.
      ASSERT_EQ(v.threadParts.size(), 4u);
      EXPECT_EQ(v.threadParts[0], "First part. (1/4)");
      EXPECT_EQ(v.threadParts[1], "Second part. (2/4)");
      EXPECT_TRUE(v.threadParts[3].ends_with(" (4/4)"));
      EXPECT_EQ(v.text, v.threadParts[0]);
      continue;
    }
    EXPECT_EQ(v.threadParts, c.parts);
    EXPECT_EQ(v.text, c.text);
  }
}

// Parts the user numbered "1/3" … "3/3" go out as written, in every overflow strategy; the
// numbering is added only where they do not carry it.
TEST(VariantResolverTest, AThreadTheUserNumberedIsNotNumberedAgain) {
  Post p = post("Pruning starts at nine 1/3");
  p.additionalParts = {"Bring gloves 2/3", "Soup at noon 3/3"};
  for (const OverflowStrategy overflow :
       {OverflowStrategy::threadOrError, OverflowStrategy::truncate, OverflowStrategy::error}) {
    SCOPED_TRACE(std::string(enumName(overflow)));
    const PostVariant v = resolve(p, network(), account(), {.overflow = overflow});
    EXPECT_EQ(v.threadParts,
              (Strings{"Pruning starts at nine 1/3", "Bring gloves 2/3", "Soup at noon 3/3"}));
  }
  p.additionalParts = {"Bring gloves", "Soup at noon"};
  EXPECT_EQ(resolve(p).threadParts, (Strings{"Pruning starts at nine 1/3 (1/3)",
                                             "Bring gloves (2/3)", "Soup at noon (3/3)"}));
}

TEST(VariantResolverTest, LinkIsAppendedUnlessTheTextAlreadyHoldsIt) {
  struct Case {
    const char* text;
    const char* link;
    bool appended;
  };
  const Case cases[] = {
      {"Read example.com/post today", "https://example.com/post", false},
      {"Read example.com/post today", "http://example.com/post", true},
      {"Read https://example.com/post", "HTTPS://Example.COM:443/a/../post", false},
      {"Read https://example.com/post", "https://example.com/post?x=1", true},
      {"Read http://x.io/~user", "http://x.io/%7euser", false},
      {"Read http://x.io/%7euser", "http://x.io/~user", true},  // only the post's link is read
      {"Read shop.example.com", "shop.example.com", false},     // written exactly so
      {"Nothing here", "https://example.com", true},
  };
  for (const Case& c : cases) {
    Post p = post(c.text);
    p.link = c.link;
    const PostVariant v = resolve(p);
    const std::string expected =
        c.appended ? std::string(c.text) + "\n\n" + c.link : std::string(c.text);
    EXPECT_EQ(v.text, expected) << c.link;
    EXPECT_EQ(v.link, c.link);
  }
}

TEST(VariantResolverTest, LinkAndTagsAppearOnlyWhereTheNetworkTakesThemInTheText) {
  Post p = post("Hello");
  p.link = "https://x.io";
  p.tags = {"Cats", " #Big Dogs ", "   ", "#"};
  struct Case {
    const char* name;
    void (*tweak)(PlatformDescriptor&, ResolverOptions&, Post&);
    std::string text;
  };
  const Case cases[] = {
      {"both", [](PlatformDescriptor&, ResolverOptions&, Post&) {},
       "Hello\n\nhttps://x.io\n\n#Cats #BigDogs"},
      {"link field", [](PlatformDescriptor& d, ResolverOptions&, Post&) { d.linkField = true; },
       "Hello\n\n#Cats #BigDogs"},
      {"no link in text",
       [](PlatformDescriptor& d, ResolverOptions&, Post&) { d.text.linkInText = false; },
       "Hello\n\n#Cats #BigDogs"},
      {"link option off",
       [](PlatformDescriptor&, ResolverOptions& o, Post&) { o.appendLink = false; },
       "Hello\n\n#Cats #BigDogs"},
      {"tag field", [](PlatformDescriptor& d, ResolverOptions&, Post&) { d.text.tagField = true; },
       "Hello\n\nhttps://x.io"},
      {"no hashtags",
       [](PlatformDescriptor& d, ResolverOptions&, Post&) { d.text.hashtags = false; },
       "Hello\n\nhttps://x.io"},
      {"hashtag option off",
       [](PlatformDescriptor&, ResolverOptions& o, Post&) { o.appendHashtags = false; },
       "Hello\n\nhttps://x.io"},
      {"text holds #Cats",
       [](PlatformDescriptor&, ResolverOptions&, Post& q) { q.text = "I love #Cats."; },
       "I love #Cats.\n\nhttps://x.io\n\n#BigDogs"},
      {"other case and longer word",
       [](PlatformDescriptor&, ResolverOptions&, Post& q) {
         q.text = "#cats and #Cats2 and a#Cats";
       },
       "#cats and #Cats2 and a#Cats\n\nhttps://x.io\n\n#Cats #BigDogs"},
      {"override text: link only",
       [](PlatformDescriptor&, ResolverOptions&, Post& q) {
         q.targets[0].overrides.text = "Own words  ";
       },
       "Own words\n\nhttps://x.io"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformDescriptor d = network();
    ResolverOptions options;
    Post q = p;
    c.tweak(d, options, q);
    const PostVariant v = resolve(q, d, account(), options);
    EXPECT_EQ(v.text, c.text);
    // The cleaned tags go out whether or not they were appended; one of only "#" is none.
    EXPECT_EQ(v.tags, (Strings{"Cats", "BigDogs"}));
    EXPECT_TRUE(v.notes.empty()) << notes(v).front();
  }
}

TEST(VariantResolverTest, AppendedItemsEndTheLastPartOfAThread) {
  Post p = post("One");
  p.additionalParts = {"Two"};
  p.link = "https://x.io";
  p.tags = {"Cats"};
  const PostVariant v = resolve(p);
  EXPECT_EQ(v.threadParts, (Strings{"One (1/2)", "Two\n\nhttps://x.io\n\n#Cats (2/2)"}));

  // The last written part can be blank: the appended items still join the last part.
  p.additionalParts = {"Two", "   "};
  EXPECT_EQ(resolve(p).threadParts, (Strings{"One (1/2)", "Two\n\nhttps://x.io\n\n#Cats (2/2)"}));
}

TEST(VariantResolverTest, OverrideTextReplacesPartsAndParagraphBindings) {
  Post p = post("First\n\nSecond");
  p.media = photos(2);
  p.paragraphMedia = {{0, {"p1"}}, {1, {"p2"}}};
  p.tags = {"Cats"};
  p.mediaParts = {{"p2", 1}};
  p.targets[0].overrides.text = "**Mine**";
  p.targets[0].overrides.extra = {{"emphasisMarkup", true}};
  PlatformDescriptor d = network();
  d.media.paragraphMediaStyle = ParagraphMediaStyle::markers;
  const PostVariant v = resolve(p, d);
  EXPECT_EQ(v.text, "Mine");
  EXPECT_TRUE(v.threadParts.empty());
  EXPECT_TRUE(v.paragraphMedia.empty());
  EXPECT_EQ(ids(v.media), (Strings{"p1", "p2"}));
}

TEST(VariantResolverTest, EmphasisIsStrippedOnlyForNetworksWithoutMarkdown) {
  Post p = post("A **bold** move");
  p.title = "";
  p.targets[0].overrides.extra = {{"emphasisMarkup", true}};
  PlatformDescriptor plain = network();
  plain.text.title = true;
  plain.text.titleRequired = true;
  const PostVariant v = resolve(p, plain);
  EXPECT_EQ(v.text, "A bold move");
  EXPECT_EQ(v.title, "A bold move");

  PlatformDescriptor markdown = network();
  markdown.id = "lemmy";
  markdown.text.markdown = true;
  EXPECT_EQ(resolve(p, markdown).text, "A **bold** move");
  // Markdown networks get kaomoji protected; the text is otherwise unchanged.
  p.text = "Oh well ¯\\_(ツ)_/¯";
  EXPECT_EQ(resolve(p, markdown).text, "Oh well ¯\\\\\\_\\(ツ\\)\\_\\/¯");
  p.targets[0].overrides.extra = Json::object();
  p.text = "A **bold** move";
  EXPECT_EQ(resolve(p, plain).text, "A **bold** move");
}

TEST(VariantResolverTest, MediaGoWithTheWrittenPartTheyArePlacedWith) {
  Post p = post(sentences(30));  // 599 code points: two thread parts
  p.additionalParts = {"Second part."};
  p.media = {storedMedium("p0"), storedMedium("p2"), rendition("r2", "p2")};
  p.mediaParts = {{"p2", 1}};
  p.targets[0].overrides.mediaIds = Strings{"p0", "p2", "r2"};
  PlatformDescriptor d = network();
  d.media.mediaPerPart = true;
  const PostVariant v = resolve(p, d);
  ASSERT_EQ(v.threadParts.size(), 3u);
  EXPECT_EQ(v.threadParts[2], "Second part. (3/3)");
  EXPECT_EQ(ids(v.media), (Strings{"p0", "p2", "r2"}));
  EXPECT_EQ(v.mediaPartIndexes, (std::vector<std::int64_t>{0, 2, 2}));
  EXPECT_EQ(notes(v), Strings{"[info] text.threaded: Published as a 3-part thread on Net {text}"});

  // Without media per part everything starts on the first post.
  d.media.mediaPerPart = false;
  const PostVariant first = resolve(p, d);
  EXPECT_EQ(ids(first.media), (Strings{"p0", "p2", "r2"}));
  EXPECT_TRUE(first.mediaPartIndexes.empty());
}

TEST(VariantResolverTest, MediaBeyondOnePostAddPartsOfMediaAlone) {
  Post p = post("Hello");
  p.media = photos(6);
  PlatformDescriptor d = network();
  d.media.mediaPerPart = true;
  const PostVariant v = resolve(p, d);
  EXPECT_EQ(v.threadParts, (Strings{"Hello (1/2)", "(2/2)"}));
  EXPECT_EQ(v.text, "Hello (1/2)");
  EXPECT_EQ(v.mediaPartIndexes, (std::vector<std::int64_t>{0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(notes(v),
            (Strings{"[info] text.threaded: Published as a 2-part thread on Net {text}",
                     "[info] media.threaded: Net takes 4 photos or 1 video per post: the rest go "
                     "in 1 more post of the thread {media}"}));
  EXPECT_TRUE(v.series.empty());
}

TEST(VariantResolverTest, MediaThatDoNotFitOnePostBecomeASeries) {
  Post p = post("Hello");
  p.title = "Trip";
  p.media = photos(5);
  p.contentWarning = "cw";
  p.tags = {"Cats"};
  p.targets[0].overrides.extra = {{"placement", "feedAndStory"}, {"reply", "all"}};
  PlatformDescriptor d = network();
  d.text.title = true;
  d.text.contentWarnings = true;
  d.text.hashtags = false;

  const PostVariant v = resolve(p, d);
  EXPECT_EQ(ids(v.media), (Strings{"p1", "p2", "p3", "p4"}));
  EXPECT_EQ(v.text, "Hello (1/2)");
  EXPECT_EQ(v.title, "Trip (1/2)");
  EXPECT_EQ(notes(v), Strings{"[info] media.series: Net takes 4 photos or 1 video per post, and "
                              "media only on the first post of a thread: it gets 2 posts, one "
                              "after the other {media}"});
  EXPECT_EQ(v.extra, (Json{{"placement", "feedAndStory"}, {"reply", "all"}}));
  ASSERT_EQ(v.series.size(), 1u);
  const PostVariant& second = v.series[0];
  EXPECT_EQ(second.text, "(2/2)");
  EXPECT_EQ(second.title, "Trip (2/2)");
  EXPECT_EQ(ids(second.media), Strings{"p5"});
  EXPECT_EQ(second.extra, (Json{{"reply", "all"}}));  // "placement" dropped: feed post
  EXPECT_EQ(second.contentWarning, "cw");
  EXPECT_EQ(second.tags, Strings{"Cats"});
  EXPECT_EQ(second.postId, "post1");
  EXPECT_TRUE(second.notes.empty());
  EXPECT_FALSE(second.link);

  // Without numbering nothing is labelled; the network without threads has no thread clause.
  d.text.threads = false;
  const PostVariant plain = resolve(p, d, account(), {.threadNumbering = false});
  EXPECT_EQ(plain.text, "Hello");
  EXPECT_EQ(plain.title, "Trip");
  EXPECT_EQ(plain.series.at(0).text, "");
  EXPECT_EQ(notes(plain), Strings{"[info] media.series: Net takes 4 photos or 1 video per post: "
                                  "it gets 2 posts, one after the other {media}"});

  // A first post that would no longer fit keeps its text unlabelled.
  p.text = std::string(498, 'a');
  EXPECT_EQ(resolve(p, d).text, p.text);

  // On a hand-off the rest is left out.
  const PostVariant handoff = resolve(p, d, account(PlatformTier::handoff));
  EXPECT_EQ(ids(handoff.media), (Strings{"p1", "p2", "p3", "p4"}));
  EXPECT_TRUE(handoff.series.empty());
  EXPECT_EQ(notes(handoff), Strings{"[warning] media.left_out: A hand-off to Net is one post (4 "
                                    "photos or 1 video): 1 more file(s) left out {media}"});
}

TEST(VariantResolverTest, OnlyTheFirstQuotaRuleExceededIsNoted) {
  Post p = post("One");
  p.additionalParts = {"Two", "Three"};
  p.media = photos(9);
  PlatformDescriptor d = network();
  d.quotas = {
      {.id = "net.day", .limit = 10, .note = "posts a day"},
      {.id = "net.byok", .limit = 1, .note = "posts a minute", .tier = PlatformTier::byokApi},
      {.id = "net.hour", .limit = 4, .note = "posts an hour"},
      {.id = "net.min", .limit = 2, .note = "posts a minute"},
  };
  const PostVariant v = resolve(p, d);
  EXPECT_EQ(v.threadParts.size(), 3u);
  EXPECT_EQ(v.series.size(), 2u);
  EXPECT_EQ(notes(v).back(),
            "[warning] quota.too_many_posts: Net takes 4 posts an hour: these 5 posts are more "
            "than that {media}");
  EXPECT_EQ(notes(v).size(), 3u);  // threaded, series, quota

  // A single post is never counted against the rules.
  EXPECT_TRUE(resolve(post("One"), d).notes.empty());
}

TEST(VariantResolverTest, PollOptionsContentWarningAndSchedule) {
  Post p = post("Vote");
  p.poll = PostPoll{.options = {"Yes", "No"}};
  p.contentWarning = "post cw";
  p.sensitive = true;
  p.visibility = Visibility::unlisted;
  p.language = "de";
  p.scheduledAt = at("2026-03-02T10:00:00Z");
  p.targets[0].overrides.contentWarning = "own cw";
  p.targets[0].overrides.visibility = Visibility::followers;
  p.targets[0].overrides.extra = {{"reply", "all"}, {"old", 1}};

  PlatformDescriptor d = network();
  const PostVariant noPolls = resolve(p, d);
  EXPECT_FALSE(noPolls.poll);
  EXPECT_EQ(notes(noPolls),
            Strings{"[info] poll.unsupported: Net has no polls; it gets the post without the poll "
                    "{poll}"});
  EXPECT_FALSE(noPolls.contentWarning);  // the network takes none
  EXPECT_TRUE(noPolls.sensitive);
  EXPECT_EQ(noPolls.visibility, Visibility::followers);
  EXPECT_EQ(noPolls.language, "de");

  d.pollRules = PollRules{};
  d.text.contentWarnings = true;
  d.options = {PostOption{.id = "replyPolicy", .aliases = {"reply"}}, PostOption{.id = "quality"}};
  ConnectedAccount a = account();
  a.config = {{"postDefaults", {{"quality", "high"}, {"replyPolicy", "none"}}}};
  const PostVariant v = resolve(p, d, a);
  EXPECT_EQ(v.poll, p.poll);
  EXPECT_TRUE(v.notes.empty());
  EXPECT_EQ(v.contentWarning, "own cw");
  // The account's defaults first, the target's values on top, older keys under their id.
  EXPECT_EQ(v.extra, (Json{{"quality", "high"}, {"replyPolicy", "all"}, {"old", 1}}));

  struct Case {
    bool supportsScheduling;
    bool delegate;
    int photoCount;
    bool scheduled;
  };
  const Case cases[] = {{true, true, 0, true},
                        {false, true, 0, false},
                        {true, false, 0, false},
                        {true, true, 5, false}};
  for (const Case& c : cases) {
    d.supportsScheduling = c.supportsScheduling;
    p.media = photos(c.photoCount);
    const PostVariant s = resolve(p, d, a, {}, c.delegate);
    EXPECT_EQ(s.scheduledAt.has_value(), c.scheduled)
        << c.supportsScheduling << c.delegate << c.photoCount;
  }
  p.media.clear();
  p.targets[0].overrides.scheduledAt = at("2026-03-03T08:00:00Z");
  EXPECT_EQ(resolve(p, d, a, {}, true).scheduledAt, at("2026-03-03T08:00:00Z"));
}

TEST(VariantResolverTest, MediaChoiceStoryMediaAndSoundTags) {
  Post p = post("Listen");
  MediaAttachment song = storedMedium("a1", "audio/mpeg");
  song.audioTags = AudioTags{.title = "Old"};
  p.media = {storedMedium("p1"), textCard("card"), song, rendition("r1", "p1")};
  p.audioDetails = {{"a1", AudioTags{.title = "New"}}};
  PlatformDescriptor d = network();
  d.media.maxAudio = 1;
  d.media.audioWithMedia = true;

  // Generated media are left out unless the target picks them.
  const PostVariant v = resolve(p, d);
  EXPECT_EQ(ids(v.media), (Strings{"p1", "a1"}));
  EXPECT_EQ(v.media[1].audioTags->title, "New");

  p.targets[0].overrides.mediaIds = Strings{"r1", "a1"};
  p.targets[0].overrides.storyMediaIds = Strings{"a1", "p1", "gone"};
  const PostVariant picked = resolve(p, d);
  EXPECT_EQ(ids(picked.media), (Strings{"r1", "a1"}));
  // Story media are taken as stored, without the post's sound tags.
  EXPECT_EQ(ids(picked.storyMedia), (Strings{"a1", "p1"}));
  EXPECT_EQ(picked.storyMedia[0].audioTags->title, "Old");

  p.targets[0].overrides.mediaIds = Strings{};
  EXPECT_TRUE(resolve(p, d).media.empty());
}

TEST(VariantResolverTest, TextCardOnlyPostsCarryNoWords) {
  Post p = post("Words on a card");
  p.link = "https://x.io";
  p.media = {textCard("c1")};
  p.targets[0].overrides.mediaIds = Strings{"c1"};
  p.targets[0].overrides.extra = {{"textCardOnly", true}};
  const PostVariant v = resolve(p);
  EXPECT_EQ(v.text, "");
  EXPECT_EQ(ids(v.media), Strings{"c1"});
  EXPECT_EQ(notes(v), Strings{"[info] text.card_only: Net gets only the text card; your words are "
                              "in the picture and its description {text}"});

  // A photo beside the card makes it an ordinary post.
  p.media.push_back(storedMedium("p1"));
  p.targets[0].overrides.mediaIds = Strings{"c1", "p1"};
  EXPECT_EQ(resolve(p).text, "Words on a card\n\nhttps://x.io");
}

TEST(VariantResolverTest, ParagraphMediaShowAsMarkersOrSections) {
  Post p = post("First paragraph\n\nSecond paragraph");
  p.media = photos(2);
  p.paragraphMedia = {{0, {"p2"}}, {1, {"p1"}}, {7, {"p1"}}};
  struct Case {
    const char* name;
    ParagraphMediaStyle style;
    PlatformTier tier;
    int maxLength;
    std::string text;
    Strings media;
    ParagraphMedia binding;
    Strings notes;
  };
  const ParagraphMedia bound{{0, {"p2"}}, {1, {"p1"}}};
  const std::string marked = "First paragraph (1/2)\n\nSecond paragraph (2/2)";
  const Case cases[] = {
      {"markers",
       ParagraphMediaStyle::markers,
       PlatformTier::openApi,
       500,
       marked,
       {"p2", "p1"},
       bound,
       {"[info] media.paragraphs: Net gets the photos and videos in the order of their "
        "paragraphs, each paragraph ending with their numbers {media}"}},
      {"markers too long",
       ParagraphMediaStyle::markers,
       PlatformTier::handoff,
       40,
       "First paragraph\n\nSecond paragraph",
       {"p2", "p1"},
       bound,
       {"[info] media.paragraph_numbers: Net gets the photos and videos in the order of their "
        "paragraphs; the numbers after each paragraph would make the text too long, so they are "
        "left out {media}"}},
      {"sections",
       ParagraphMediaStyle::sections,
       PlatformTier::openApi,
       500,
       "First paragraph\n\nSecond paragraph",
       {"p2", "p1"},
       bound,
       {"[info] media.paragraphs: Net gets each linked paragraph followed by its photos and "
        "videos {media}"}},
      {"sections on a hand-off",
       ParagraphMediaStyle::sections,
       PlatformTier::handoff,
       500,
       "First paragraph\n\nSecond paragraph",
       {"p1", "p2"},
       {},
       {}},
      {"none",
       ParagraphMediaStyle::none,
       PlatformTier::openApi,
       500,
       "First paragraph\n\nSecond paragraph",
       {"p1", "p2"},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformDescriptor d = network();
    d.media.paragraphMediaStyle = c.style;
    d.text.maxLength = c.maxLength;
    const PostVariant v = resolve(p, d, account(c.tier));
    EXPECT_EQ(v.text, c.text);
    EXPECT_EQ(ids(v.media), c.media);
    EXPECT_EQ(v.paragraphMedia, c.binding);
    EXPECT_EQ(notes(v), c.notes);
  }

  // A binding on a text that becomes a thread is dropped.
  PlatformDescriptor d = network();
  d.media.paragraphMediaStyle = ParagraphMediaStyle::markers;
  p.text = sentences(20) + "\n\n" + sentences(20);
  const PostVariant thread = resolve(p, d);
  EXPECT_EQ(thread.threadParts.size(), 2u);
  EXPECT_TRUE(thread.paragraphMedia.empty());
  EXPECT_EQ(ids(thread.media), (Strings{"p2", "p1"}));
}

TEST(VariantResolverTest, MissingTitleIsDerivedFromTheFirstLine) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<int> maxTitleLength;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {"first line", "\n  \n  A walk in the park  \nmore", std::nullopt, "A walk in the park"},
      {"cut", "A walk in the park", 10, "A walk in…"},
      {"cut at a word", "A walk in the park", 12, "A walk in…"},
      {"one long word cut between characters", "Donaudampfschifffahrt", 8, "Donauda…"},
      {"flag kept whole", "Go🇩🇪🇩🇪 now", 7, "Go🇩🇪…"},
      {"word with a flag kept whole", "Go 🇩🇪🇩🇪 now", 8, "Go…"},
      {"first sentence of a paragraph",
       "We walked along the river for hours. The light was soft, the water slow, and nobody "
       "spoke until the bridge, where the old ferryman waited with his lamp and his dog.",
       std::nullopt, "We walked along the river for hours."},
      {"a short line keeps its sentences", "Dr. Who returns. Tonight.", std::nullopt,
       "Dr. Who returns. Tonight."},
      {"a long sentence cut at a headline's length",
       std::string(30, 'w') + " " + std::string(100, 'x') + " end", std::nullopt,
       std::string(30, 'w') + "…"},
      {"first sentence, then cut", "Over the hills and far away we went. Then home.", 20,
       "Over the hills and…"},
      {"family kept whole", "👨‍👩‍👧 family", 8, "…"},
      {"blank", "   ", 10, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformDescriptor d = network();
    d.text.title = true;
    d.text.titleRequired = true;
    d.text.maxTitleLength = c.maxTitleLength;
    const PostVariant v = resolve(post(c.text), d);
    EXPECT_EQ(v.title, c.title);
    if (c.title) {
      EXPECT_EQ(notes(v), Strings{"[info] title.derived: Title taken from the first line for Net "
                                  "{title}"});
    }
  }

  // The first written part that is not blank; a title set on the target wins.
  Post p = post("  ");
  p.additionalParts = {"Second part"};
  PlatformDescriptor d = network();
  d.text.title = true;
  d.text.titleRequired = true;
  d.text.threads = false;
  EXPECT_EQ(resolve(p, d).title, "Second part");
  p.targets[0].overrides.title = "Mine";
  EXPECT_EQ(resolve(p, d).title, "Mine");

  // A network without titles gets none.
  d.text.title = false;
  EXPECT_FALSE(resolve(p, d).title);
}

// A document's title line becomes the post's title and is not repeated above its body; a title
// cut from a longer line leaves the words where they are.
TEST(VariantResolverTest, ALineTakenWholeAsTheTitleLeavesTheBody) {
  PlatformDescriptor d = network();
  d.text.title = true;
  d.text.titleRequired = true;
  d.text.threads = false;
  d.text.maxTitleLength = 40;
  struct Case {
    const char* name;
    std::vector<std::string> parts;
    std::string title;
    std::string text;
  };
  const Case cases[] = {
      {"title block", {"My trip\n\nWe walked."}, "My trip", "We walked."},
      {"document thread",
       {"My trip", "Day one\n\nWe walked.", "Day two"},
       "My trip",
       "Day one\n\nWe walked.\n\nDay two"},
      {"only the title line", {"My trip"}, "My trip", "My trip"},
      {"lines of one paragraph",
       {"My trip\nwas long\n\nMore"},
       "My trip",
       "My trip\nwas long\n\nMore"},
      {"first sentence",
       {"We left early. It rained all day on the hills.\n\nMore"},
       "We left early.",
       "We left early. It rained all day on the hills.\n\nMore"},
      {"cut line",
       {"A title far longer than the forty units allowed\n\nMore"},
       "A title far longer than the forty units…",
       "A title far longer than the forty units allowed\n\nMore"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Post p = post(c.parts.front());
    p.additionalParts.assign(c.parts.begin() + 1, c.parts.end());
    const PostVariant v = resolve(p, d);
    EXPECT_EQ(v.title, c.title);
    EXPECT_EQ(v.text, c.text);
  }

  // On a blog page (a body in HTML) the words stay in the body whatever the title repeats: a
  // post of one line keeps it, and a title line with a link stays where the link is a link.
  PlatformDescriptor blog = d;
  blog.text.html = true;
  blog.text.maxTitleLength = 255;
  const std::string reminder =
      "Orchard work day on Saturday, bring gloves. Details at "
      "https://example.org/orchard #orchard";
  const Case blogCases[] = {
      {"title block (control)", {"My trip\n\nWe walked."}, "My trip", "We walked."},
      {"one line", {"My trip"}, "My trip", "My trip"},
      {"one line with a link", {reminder}, reminder, reminder},
      {"two sentences",
       {"Bins out tonight. Collection is early."},
       "Bins out tonight. Collection is early.",
       "Bins out tonight. Collection is early."},
      {"title line with a link",
       {"See https://example.org/a\n\nWe walked."},
       "See https://example.org/a",
       "See https://example.org/a\n\nWe walked."},
  };
  for (const Case& c : blogCases) {
    SCOPED_TRACE(c.name);
    const PostVariant v = resolve(post(c.parts.front()), blog);
    EXPECT_EQ(v.title, c.title);
    EXPECT_EQ(v.text, c.text);
  }

  // A title the user set leaves the words alone.
  Post own = post("My trip\n\nWe walked.");
  own.title = "Lisbon";
  EXPECT_EQ(resolve(own, d).text, "My trip\n\nWe walked.");
}

ArticleDocument article() {
  ArticleDocument doc;
  doc.subtitle = "Sub";
  doc.blocks = {
      ArticleParagraph{
          .id = "b0",
          .spans = {{.text = "Intro "}, {.text = "bold", .marks = {ArticleMark::bold}}}},
      ArticleImage{.id = "b1", .media = {.mediaId = "p1"}},
      ArticleParagraph{.id = "b2", .spans = {{.text = "Left out"}}},
      ArticleVideo{.id = "b3", .media = {.mediaId = "v1"}},
  };
  return doc;
}

PlatformDescriptor blog() {
  PlatformDescriptor d = network();
  d.displayName = "Blog";
  d.text.maxLength.reset();
  d.text.threads = false;
  d.text.title = false;
  d.text.hashtags = false;
  d.articleFormat = ArticleFormat::micropubHtml;
  return d;
}

// A document made into a thread goes to a blog as one post: its title line becomes the title,
// and each picture stays after the words of the part it was placed with.
TEST(VariantResolverTest, AThreadJoinedForABlogKeepsEachPictureWithItsPart) {
  PlatformDescriptor d = blog();
  d.text.title = true;
  d.text.titleRequired = true;
  Post p = post("My trip");
  p.additionalParts = {"Day one\n\nWe walked.", "Day two\n\nRain."};
  p.media = {storedMedium("p1"), storedMedium("p2"), storedMedium("p3")};
  p.mediaParts = {{"p2", 1}, {"p3", 2}};
  const PostVariant v = resolve(p, d);
  EXPECT_EQ(v.title, "My trip");
  EXPECT_EQ(v.text, "Day one\n\nWe walked.\n\nDay two\n\nRain.");
  EXPECT_EQ(ids(v.media), (Strings{"p1", "p2", "p3"}));
  EXPECT_EQ(v.paragraphMedia, (ParagraphMedia{{0, {"p1"}}, {1, {"p2"}}, {3, {"p3"}}}));

  // Without places for the media, or on a network that places them its own way, nothing is bound.
  Post unplaced = p;
  unplaced.mediaParts.clear();
  EXPECT_TRUE(resolve(unplaced, d).paragraphMedia.empty());
  PlatformDescriptor feed = d;
  feed.articleFormat.reset();
  EXPECT_TRUE(resolve(p, feed).paragraphMedia.empty());
}

// The headings and lists of a document go to a blog with its words; a network of plain text gets
// the very words it got before.
TEST(VariantResolverTest, ADocumentsBlockStylesGoWithTheWordsAndChangeNoText) {
  Post p = post("Getting there\n\nBy ferry.");
  p.additionalParts = {"Packing\n\n\u2022 bread\n\u2022 tea"};
  Post styled = p;
  styled.blockStyles = {{.text = "Getting there", .kind = TextBlockKind::heading, .level = 2},
                        {.text = "Packing", .kind = TextBlockKind::heading, .level = 2},
                        {.text = "\u2022 bread\n\u2022 tea", .kind = TextBlockKind::list}};

  const PostVariant onBlog = resolve(styled, blog());
  EXPECT_EQ(onBlog.text, resolve(p, blog()).text);
  EXPECT_EQ(onBlog.blockStyles, styled.blockStyles);

  const PostVariant thread = resolve(styled, network());
  const PostVariant plain = resolve(p, network());
  EXPECT_EQ(thread.text, plain.text);
  EXPECT_EQ(thread.threadParts, plain.threadParts);
  EXPECT_EQ(thread.threadParts.size(), 2u);
}

TEST(VariantResolverTest, ArticlePostsGoOutAsArticlesWhereTheNetworkTakesThem) {
  Post p = post("Flattened words");
  p.title = "Trip";
  p.link = "https://x.io/a";
  p.article = article();
  p.media = {storedMedium("p1"), storedMedium("v1", "video/mp4"), storedMedium("p9")};
  p.targets[0].overrides.excludedBlockIds = {"b2"};

  const PostVariant v = resolve(p, blog());
  ASSERT_TRUE(v.article);
  EXPECT_EQ(v.text, "Intro **bold**\n\nhttps://x.io/a");
  EXPECT_EQ(v.title, "Trip");  // an article keeps its title on a network without titles
  EXPECT_EQ(ids(v.media), (Strings{"p1", "v1"}));
  ASSERT_EQ(v.article->blocks.size(), 4u);
  EXPECT_EQ(v.article->blocks[2].id(), "b3");
  const auto* linkParagraph = v.article->blocks[3].as<ArticleParagraph>();
  ASSERT_NE(linkParagraph, nullptr);
  EXPECT_EQ(linkParagraph->id, "link3");
  EXPECT_EQ(linkParagraph->spans,
            (std::vector<ArticleSpan>{{.text = "https://x.io/a", .link = "https://x.io/a"}}));
  EXPECT_EQ(notes(v), Strings{"[warning] article.subtitle: Blog has no subtitle field; the "
                              "subtitle is left out {article}"});

  // On the hand-off tier the article is reported as hand-off HTML, which has a subtitle.
  const PostVariant handoff = resolve(p, blog(), account(PlatformTier::handoff));
  ASSERT_TRUE(handoff.article);
  EXPECT_EQ(notes(handoff), Strings{"[info] article.media_by_hand: Files cannot be handed over "
                                    "with the text; each shows as [Photo: ...] where you add it "
                                    "in Blog {article}"});

  // No article support, or a target text override: the article is not used.
  PlatformDescriptor noArticles = blog();
  noArticles.articleFormat.reset();
  const PostVariant flat = resolve(p, noArticles);
  EXPECT_FALSE(flat.article);
  EXPECT_EQ(flat.text, "Flattened words\n\nhttps://x.io/a (1/3)");
  EXPECT_EQ(flat.series.size(), 2u);  // a photo, a video, a photo: no mixing
  p.targets[0].overrides.text = "Own";
  EXPECT_FALSE(resolve(p, blog()).article);
}

TEST(VariantResolverTest, ArticleOptionDecidesPerAccount) {
  Post p = post("Short form");
  p.article = article();
  p.media = {storedMedium("p1"), storedMedium("v1", "video/mp4")};
  PlatformDescriptor d = blog();
  d.articleFormat = ArticleFormat::xArticle;
  d.articleOptionId = "xArticle";
  d.media.mixedMedia = true;
  d.options = {PostOption{.id = "xArticle", .aliases = {"longForm"}}};
  struct Case {
    const char* name;
    Json defaults;
    Json extra;
    PlatformTier tier;
    bool article;
  };
  const Case cases[] = {
      {"off by default", Json::object(), Json::object(), PlatformTier::openApi, false},
      {"account default", {{"xArticle", true}}, Json::object(), PlatformTier::openApi, true},
      {"older key", {{"longForm", true}}, Json::object(), PlatformTier::openApi, true},
      {"target says no", {{"xArticle", true}}, {{"xArticle", false}}, PlatformTier::openApi, false},
      {"target says yes", Json::object(), {{"xArticle", true}}, PlatformTier::byokApi, true},
      {"null falls back",
       {{"xArticle", true}},
       {{"xArticle", nullptr}},
       PlatformTier::openApi,
       true},
      {"not on a hand-off", Json::object(), {{"xArticle", true}}, PlatformTier::handoff, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectedAccount a = account(c.tier);
    a.config = {{"postDefaults", c.defaults}};
    p.targets[0].overrides.extra = c.extra;
    const PostVariant v = resolve(p, d, a);
    EXPECT_EQ(v.article.has_value(), c.article);
    EXPECT_EQ(v.text, c.article ? "Intro **bold**\n\nLeft out" : "Short form");
  }
}

TEST(VariantResolverTest, ResolvingIsRepeatable) {
  Post p = post(sentences(40));
  p.media = photos(6);
  p.tags = {"Cats"};
  p.link = "https://x.io";
  const VariantResolver resolver{};
  const PostVariant first = resolver.resolve(p, p.targets[0], network(), account());
  EXPECT_EQ(resolver.resolve(p, p.targets[0], network(), account()), first);
}

TEST(VariantResolverTest, AnArticlesDerivedTitleIsItsFirstLineOfWords) {
  PlatformDescriptor d = blog();
  d.text.title = true;
  d.text.titleRequired = true;
  d.text.maxTitleLength = 20;
  const ArticleBlock image = ArticleImage{.id = "i", .media = {.mediaId = "p1"}};
  const ArticleBlock blank = plainParagraph("b", " \n  ");
  const ArticleBlock empty = plainParagraph("e", "");
  const ArticleBlock words = plainParagraph("w", "\n  First words of the trip\nsecond");
  const ArticleBlock later = ArticleHeading{.id = "h", .spans = {{.text = "Later"}}, .level = 2};
  const ArticleBlock quote =
      ArticleQuote{.id = "q", .spans = {{.text = "Slow is smooth"}}, .citation = "Ann"};
  const struct {
    const char* name;
    std::vector<ArticleBlock> blocks;
    std::optional<std::string> title;
  } cases[] = {
      {"words first", {words, later}, "First words of the…"},
      {"after empty and blank blocks", {empty, blank, later, words}, "Later"},
      {"after a photo", {image, words}, "First words of the…"},
      {"a quote", {image, quote, words}, "“Slow is smooth”"},
      {"nothing but blanks", {blank, empty}, std::nullopt},
      {"none", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Post p = post("Flattened words");
    p.article = ArticleDocument{.blocks = c.blocks};
    p.media = {storedMedium("p1")};
    const PostVariant v = resolve(p, d);
    // The first line of the article's whole plain text, cut to the network's length.
    std::optional<std::string> expected;
    const std::string plain = toPlainText(*p.article);
    for (std::size_t start = 0; start <= plain.size() && !expected;) {
      const std::size_t end = std::min(plain.find('\n', start), plain.size());
      std::string line = plain.substr(start, end - start);
      line.erase(0, line.find_first_not_of(" \t"));
      line.erase(line.find_last_not_of(" \t") + 1);
      if (!line.empty()) expected = cutTitleAtWord(line, 20);
      start = end + 1;
    }
    EXPECT_EQ(expected, c.title) << "the table";
    EXPECT_EQ(v.title, c.title);
  }
}

}  // namespace
}  // namespace tolvara

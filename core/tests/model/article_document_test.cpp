#include "model/article_document.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvara {
namespace {

ArticleMediaRef ref(std::string id, std::optional<std::string> caption = {}) {
  return ArticleMediaRef{.mediaId = std::move(id), .caption = std::move(caption)};
}

ArticleSpan span(std::string text, std::set<ArticleMark> marks = {},
                 std::optional<std::string> link = {}) {
  return ArticleSpan{std::move(text), std::move(marks), std::move(link)};
}

MediaAttachment attachment(std::string id, std::optional<std::string> derivedFrom = {}) {
  MediaAttachment m;
  m.id = std::move(id);
  m.path = "/media/" + m.id;
  m.mimeType = "image/jpeg";
  m.derivedFrom = std::move(derivedFrom);
  return m;
}

std::string dumped(const char* json) {
  return Json::parse(json).dump();
}

TEST(ArticleDocumentJson, EmptyDocument) {
  EXPECT_EQ(ArticleDocument::empty().toJson().dump(), R"({"v":1,"blocks":[]})");
  EXPECT_EQ(ArticleDocument::fromJson(Json::parse(R"({"v":1,"blocks":[]})")),
            ArticleDocument::empty());
  EXPECT_EQ(ArticleDocument::fromJson(Json::parse(R"({"blocks":null})")), ArticleDocument::empty());
}

TEST(ArticleDocumentJson, EveryBlockKindInOrderAndBack) {
  ArticleDocument doc;
  doc.blocks = {
      ArticleParagraph{"p0", {span("Hello "), span("world", {ArticleMark::bold}, "https://x.y")}},
      ArticleHeading{"h1", {span("Title")}, 3},
      ArticleQuote{"q2", {span("Wise")}, "Someone"},
      ArticleList{"l3", {{span("one")}, {span("two")}}, true, 4, "-"},
      ArticleList{"l4", {{span("a")}}, false, 1, "*"},
      ArticleCode{"c5", "int x;", "cpp"},
      ArticleDivider{"d6"},
      ArticleImage{"m7", ArticleMediaRef{"a1", "Cap", "Alt", "Me"}},
      ArticleGallery{"g8", {ref("a2"), ref("a3")}, "Trip"},
      ArticleVideo{"v9", ref("a4")},
      ArticleAudio{"a10", ref("a5")},
      ArticleEmbed{"e11", "https://video.example/1", "Talk"},
  };
  doc.subtitle = "Sub";
  doc.cover = ref("a1", "Cover");
  doc.excerpt = "Short";
  doc.slug = "my-post";
  doc.canonicalUrl = "https://blog.example/my-post";
  doc.status = ArticleStatus::draft;

  EXPECT_EQ(doc.toJson().dump(), dumped(R"({"v":1,"blocks":[
    {"id":"p0","type":"paragraph","spans":[{"text":"Hello "},
      {"text":"world","marks":["bold"],"link":"https://x.y"}]},
    {"id":"h1","type":"heading","level":3,"spans":[{"text":"Title"}]},
    {"id":"q2","type":"quote","spans":[{"text":"Wise"}],"citation":"Someone"},
    {"id":"l3","type":"list","ordered":true,"start":4,"items":[[{"text":"one"}],[{"text":"two"}]]},
    {"id":"l4","type":"list","marker":"*","items":[[{"text":"a"}]]},
    {"id":"c5","type":"code","code":"int x;","language":"cpp"},
    {"id":"d6","type":"divider"},
    {"id":"m7","type":"image","media":{"mediaId":"a1","caption":"Cap","altText":"Alt","credit":"Me"}},
    {"id":"g8","type":"gallery","items":[{"mediaId":"a2"},{"mediaId":"a3"}],"caption":"Trip"},
    {"id":"v9","type":"video","media":{"mediaId":"a4"}},
    {"id":"a10","type":"audio","media":{"mediaId":"a5"}},
    {"id":"e11","type":"embed","url":"https://video.example/1","caption":"Talk"}],
    "subtitle":"Sub","cover":{"mediaId":"a1","caption":"Cover"},"excerpt":"Short",
    "slug":"my-post","canonicalUrl":"https://blog.example/my-post","status":"draft"})"));
  EXPECT_EQ(ArticleDocument::fromJson(doc.toJson()), doc);
}

TEST(ArticleDocumentJson, ListWritingRules) {
  struct Case {
    ArticleList list;
    const char* json;
  };
  const Case cases[] = {
      {ArticleList{"l", {}, true, 1, "-"}, R"({"id":"l","type":"list","ordered":true,"items":[]})"},
      {ArticleList{"l", {}, true, 4, "*"},
       R"({"id":"l","type":"list","ordered":true,"start":4,"items":[]})"},
      {ArticleList{"l", {}, false, 7, "-"}, R"({"id":"l","type":"list","items":[]})"},
      {ArticleList{"l", {}, false, 1, "+"}, R"({"id":"l","type":"list","marker":"+","items":[]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(ArticleBlock(c.list).toJson().dump(), c.json);
}

TEST(ArticleBlockJson, DefaultsWhenFieldsAreMissing) {
  const auto heading =
      ArticleBlock::fromJson(Json::parse(R"({"id":"h","type":"heading","spans":[]})"));
  ASSERT_TRUE(heading.is<ArticleHeading>());
  EXPECT_EQ(heading.as<ArticleHeading>()->level, 2);

  const auto list = ArticleBlock::fromJson(Json::parse(R"({"type":"list"})"));
  ASSERT_TRUE(list.is<ArticleList>());
  EXPECT_EQ(list.id(), "");
  EXPECT_EQ(*list.as<ArticleList>(), (ArticleList{"", {}, false, 1, "-"}));

  const auto code = ArticleBlock::fromJson(Json::parse(R"({"id":"c","type":"code"})"));
  EXPECT_EQ(*code.as<ArticleCode>(), (ArticleCode{"c", "", std::nullopt}));

  const auto embed = ArticleBlock::fromJson(Json::parse(R"({"id":null,"type":"embed"})"));
  EXPECT_EQ(*embed.as<ArticleEmbed>(), (ArticleEmbed{"", "", std::nullopt}));
}

TEST(ArticleBlockJson, UnknownOrMistypedBlocksAreKeptAsTheyWere) {
  const char* kept[] = {
      R"({"id":"x","type":"table","rows":3})",
      R"({"id":"p1","type":"image"})",
      R"({"id":"p2","type":"image","media":{"caption":"no id"}})",
      R"({"id":"p3","type":"paragraph","spans":"text"})",
      R"({"id":"p4","type":"paragraph","spans":["text"]})",
      R"({"id":"p5","type":"heading","level":"2"})",
      R"({"id":"p6","type":"gallery","items":[{"mediaId":1}]})",
      R"({"id":"p7","type":"list","items":[{"text":"not an item array"}]})",
      R"({"id":"p8","type":"paragraph","spans":[{"text":"a","marks":"bold"}]})",
      R"({"rows":3,"id":"p9"})",
      R"({"id":"p10","type":"unknown"})",
      R"({"id":"p11","type":7})",
  };
  for (const char* text : kept) {
    const Json json = Json::parse(text);
    const auto block = ArticleBlock::fromJson(json);
    EXPECT_EQ(block.type(), ArticleBlockType::unknown) << text;
    EXPECT_EQ(block.noun(), "block");
    EXPECT_EQ(block.toJson().dump(), json.dump()) << text;
  }
  const auto doc =
      ArticleDocument::fromJson(Json::parse(R"({"blocks":[{"id":"x","type":"table","rows":3}]})"));
  ASSERT_EQ(doc.blocks.size(), 1u);
  EXPECT_EQ(doc.blocks[0].id(), "x");
  EXPECT_EQ(doc.toJson()["blocks"][0].dump(), R"({"id":"x","type":"table","rows":3})");
}

TEST(ArticleDocumentJson, WrongTypesAtTheDocumentLevelFail) {
  const char* failing[] = {
      R"({"blocks":{}})",  R"({"blocks":["p"]})", R"({"blocks":[{"id":5,"type":"paragraph"}]})",
      R"({"subtitle":3})", R"({"cover":"a1"})",   R"({"cover":{"caption":"no id"}})",
      R"({"slug":false})", R"({"status":1})",     R"([])",
  };
  for (const char* text : failing) {
    EXPECT_THROW(ArticleDocument::fromJson(Json::parse(text)), JsonReadError) << text;
  }
}

TEST(ArticleDocumentJson, StatusAndMarkNamesAreLenient) {
  EXPECT_FALSE(ArticleDocument::fromJson(Json::parse(R"({"status":"scheduled"})")).status);
  EXPECT_EQ(ArticleDocument::fromJson(Json::parse(R"({"status":"published"})")).status,
            ArticleStatus::published);
  const auto s = ArticleSpan::fromJson(Json::parse(R"({"marks":["underline","italic"]})"));
  EXPECT_EQ(s, span("", {ArticleMark::italic}));
}

TEST(ArticleSpan, MarksAreASet) {
  const auto codeBold = span("x", {ArticleMark::code, ArticleMark::bold});
  EXPECT_EQ(codeBold.toJson().dump(), R"({"text":"x","marks":["bold","code"]})");
  EXPECT_TRUE(codeBold.bold() && codeBold.code() && !codeBold.italic());
  EXPECT_FALSE(codeBold.isPlain());
  EXPECT_TRUE(span("x").isPlain());
  EXPECT_FALSE(span("x", {}, "https://a").isPlain());

  ArticleSpan boldItalic{"t", {}, "https://l"};
  boldItalic.marks.insert(ArticleMark::bold);
  boldItalic.marks.insert(ArticleMark::italic);
  ArticleSpan italicBold{"t", {}, "https://l"};
  italicBold.marks.insert(ArticleMark::italic);
  italicBold.marks.insert(ArticleMark::bold);
  EXPECT_EQ(boldItalic, italicBold);
  EXPECT_EQ(std::hash<ArticleSpan>{}(boldItalic), std::hash<ArticleSpan>{}(italicBold));
  EXPECT_EQ(boldItalic.toString(), "ArticleSpan(bold+italic -> https://l \"t\")");
  EXPECT_EQ(articleSpansText({span("a"), span("b c")}), "ab c");
}

TEST(ArticleBlock, NounsTypesAndMembers) {
  struct Case {
    ArticleBlock block;
    ArticleBlockType type;
    std::string_view noun;
    std::size_t refs;
  };
  const Case cases[] = {
      {ArticleParagraph{}, ArticleBlockType::paragraph, "paragraph", 0},
      {ArticleHeading{}, ArticleBlockType::heading, "heading", 0},
      {ArticleImage{"i", ref("a")}, ArticleBlockType::image, "photo", 1},
      {ArticleGallery{"g", {ref("a"), ref("b")}, {}}, ArticleBlockType::gallery, "gallery", 2},
      {ArticleVideo{"v", ref("a")}, ArticleBlockType::video, "video", 1},
      {ArticleAudio{"a", ref("a")}, ArticleBlockType::audio, "sound file", 1},
      {ArticleEmbed{}, ArticleBlockType::embed, "embed", 0},
      {ArticleQuote{}, ArticleBlockType::quote, "quote", 0},
      {ArticleList{}, ArticleBlockType::list, "list", 0},
      {ArticleCode{}, ArticleBlockType::code, "code block", 0},
      {ArticleDivider{}, ArticleBlockType::divider, "divider", 0},
      {ArticleUnknownBlock{"u", Json::object()}, ArticleBlockType::unknown, "block", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.block.type(), c.type);
    EXPECT_EQ(c.block.noun(), c.noun);
    EXPECT_EQ(c.block.mediaRefs().size(), c.refs) << c.noun;
  }
  for (auto [level, safe] : {std::pair<std::int64_t, int>{9, 6}, {0, 1}, {-3, 1}, {4, 4}}) {
    const ArticleHeading h{"h", {}, level};
    EXPECT_EQ(h.safeLevel(), safe) << level;
    EXPECT_EQ(ArticleBlock(h).toJson()["level"], level);
  }
  EXPECT_EQ((ArticleQuote{"q", {span("a"), span("b")}, {}}.text()), "ab");
}

TEST(ArticleBlock, UnknownBlocksCompareByTheirStoredText) {
  const ArticleUnknownBlock a{"x", Json::parse(R"({"id":"x","type":"t","n":1})")};
  const ArticleUnknownBlock sameText{"x", Json::parse(R"({"id":"x","type":"t","n":1})")};
  const ArticleUnknownBlock otherOrder{"x", Json::parse(R"({"type":"t","id":"x","n":1})")};
  const ArticleUnknownBlock asDouble{"x", Json::parse(R"({"id":"x","type":"t","n":1.0})")};
  EXPECT_EQ(a, sameText);
  EXPECT_NE(a, otherOrder);
  EXPECT_NE(a, asDouble);
  EXPECT_EQ(std::hash<ArticleBlock>{}(ArticleBlock(a)),
            std::hash<ArticleBlock>{}(ArticleBlock(sameText)));
}

TEST(ArticleMediaRef, CaptionLineAndAlt) {
  struct Case {
    std::optional<std::string> caption, credit;
    std::string line;
  };
  const Case cases[] = {{" Sunset ", " Ann ", "Sunset \u00B7 Ann"},
                        {"Sunset", std::nullopt, "Sunset"},
                        {"  ", "Ann", "Ann"},
                        {std::nullopt, std::nullopt, ""}};
  for (const auto& c : cases) {
    const ArticleMediaRef r{.mediaId = "a", .caption = c.caption, .credit = c.credit};
    EXPECT_EQ(r.captionLine(), c.line);
    EXPECT_EQ(r.hasCaptionLine(), !c.line.empty());
  }
  MediaAttachment m = attachment("a");
  m.altText = "  From file ";
  EXPECT_EQ((ArticleMediaRef{.mediaId = "a", .altText = " Own "}).altFor(m), "Own");
  EXPECT_EQ((ArticleMediaRef{.mediaId = "a", .altText = "   "}).altFor(m), "From file");
  EXPECT_EQ((ArticleMediaRef{.mediaId = "a"}).altFor(attachment("b")), "");
}

TEST(ArticleDocument, NewBlockId) {
  ArticleDocument doc;
  EXPECT_EQ(doc.newBlockId("p"), "p0");
  doc.blocks = {ArticleParagraph{"p3"}, ArticleParagraph{"p4"}, ArticleParagraph{"x"}};
  EXPECT_EQ(doc.newBlockId("p"), "p5");
  EXPECT_EQ(doc.newBlockId("link"), "link3");

  ArticleDocument coverClash;
  EXPECT_EQ(coverClash.newBlockId("cover"), "cover0");
  coverClash.blocks = {ArticleParagraph{"cover1"}};
  EXPECT_EQ(coverClash.newBlockId("cover"), "cover2");
  coverClash.blocks = {ArticleParagraph{"a"}};
  EXPECT_NE(coverClash.newBlockId(""), "cover");
}

TEST(ArticleDocument, BlockByIdFindsTheFirst) {
  ArticleDocument doc;
  doc.blocks = {ArticleDivider{"d"}, ArticleCode{"c", "1", {}}, ArticleCode{"c", "2", {}}};
  ASSERT_NE(doc.blockById("c"), nullptr);
  EXPECT_EQ(doc.blockById("c")->as<ArticleCode>()->code, "1");
  EXPECT_EQ(doc.blockById("none"), nullptr);
}

TEST(ArticleDocument, MediaRefsCoverFirstEachIdOnce) {
  ArticleDocument doc;
  doc.cover = ref("m1", "Cover caption");
  doc.blocks = {ArticleImage{"i", ref("m1", "Body caption")},
                ArticleGallery{"g", {ref("m2"), ref("m1"), ref("m3")}, {}},
                ArticleAudio{"a", ref("m2", "again")}};
  const auto refs = doc.mediaRefs();
  ASSERT_EQ(refs.size(), 3u);
  EXPECT_EQ(refs[0], ref("m1", "Cover caption"));
  EXPECT_EQ(doc.mediaIds(), (std::vector<std::string>{"m1", "m2", "m3"}));
}

TEST(ArticleDocument, MediaInPrefersTheMediumThenARendition) {
  ArticleDocument doc;
  doc.blocks = {ArticleImage{"i1", ref("a1")}, ArticleImage{"i2", ref("b")},
                ArticleImage{"i3", ref("gone")}, ArticleImage{"i4", ref("a2")}};
  const std::vector<MediaAttachment> media = {attachment("b"), attachment("a2", "a1")};
  // a1 is gone but its rendition a2 stands in; a2 is then already taken.
  const auto used = doc.mediaIn(media);
  ASSERT_EQ(used.size(), 2u);
  EXPECT_EQ(used[0].id, "a2");
  EXPECT_EQ(used[1].id, "b");

  const std::vector<MediaAttachment> both = {attachment("r", "b"), attachment("b")};
  EXPECT_EQ(doc.mediaIn(both)[0].id, "b");  // an exact id wins over an earlier rendition
}

TEST(ArticleDocument, WithoutMedia) {
  ArticleDocument doc;
  doc.cover = ref("c");
  doc.blocks = {ArticleGallery{"g", {ref("a"), ref("b"), ref("k")}, "Trip"},
                ArticleImage{"i", ref("a")}, ArticleParagraph{"p", {span("text")}},
                ArticleGallery{"g2", {ref("z")}, {}}};
  const auto out = doc.withoutMedia({"a", "b", "c"});
  ASSERT_EQ(out.blocks.size(), 3u);
  EXPECT_EQ(out.blocks[0], ArticleBlock(ArticleGallery{"g", {ref("k")}, "Trip"}));
  EXPECT_EQ(out.blocks[1].id(), "p");
  EXPECT_EQ(out.blocks[2].id(), "g2");
  EXPECT_FALSE(out.cover);

  const auto lastGone = out.withoutMedia({"k"});
  ASSERT_EQ(lastGone.blocks.size(), 2u);
  EXPECT_EQ(lastGone.blocks[0].id(), "p");
}

TEST(ArticleDocument, WithoutBlocks) {
  ArticleDocument doc;
  doc.cover = ref("c");
  doc.subtitle = "S";
  doc.blocks = {ArticleDivider{"a"}, ArticleDivider{"b"}, ArticleDivider{"a"}};
  EXPECT_EQ(doc.withoutBlocks({}), doc);
  const auto onlyCover = doc.withoutBlocks({"cover"});
  EXPECT_FALSE(onlyCover.cover);
  EXPECT_EQ(onlyCover.blocks.size(), 3u);
  const auto noA = doc.withoutBlocks({"a", "missing"});
  ASSERT_EQ(noA.blocks.size(), 1u);
  EXPECT_EQ(noA.blocks[0].id(), "b");
  EXPECT_TRUE(noA.cover);
  EXPECT_EQ(noA.subtitle, "S");
}

TEST(ArticleDocument, CopyWithClearFlagsWin) {
  ArticleDocument doc;
  doc.slug = "old";
  doc.status = ArticleStatus::published;
  const auto changed = doc.copyWith({.subtitle = "Sub", .slug = "new", .clearStatus = true});
  EXPECT_EQ(changed.subtitle, "Sub");
  EXPECT_EQ(changed.slug, "new");
  EXPECT_FALSE(changed.status);
  EXPECT_FALSE(doc.copyWith({.slug = "new", .clearSlug = true}).slug);
  EXPECT_EQ(doc.copyWith({.blocks = std::vector<ArticleBlock>{ArticleDivider{"d"}}}).blocks.size(),
            1u);
  EXPECT_EQ(doc.copyWith({}), doc);
}

TEST(ArticleDocument, EqualDocumentsHashEqually) {
  const Json json = Json::parse(R"({"blocks":[{"id":"p","type":"paragraph",
      "spans":[{"text":"a","marks":["italic","bold"]}]},{"id":"x","type":"odd"}],"slug":"s"})");
  const auto a = ArticleDocument::fromJson(json);
  const auto b = ArticleDocument::fromJson(json);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<ArticleDocument>{}(a), std::hash<ArticleDocument>{}(b));
  EXPECT_NE(a, a.copyWith({.slug = "t"}));
}

}  // namespace
}  // namespace tolvara

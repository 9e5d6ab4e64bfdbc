#include <gtest/gtest.h>

#include "article/article_text.h"
#include "article_fixture.h"

namespace tolvara {
namespace {

using testing::medium;
using testing::span;
using M = ArticleMark;

std::string composer(const ArticleBlock& block) {
  return composerBlockText(block).value_or("<none>");
}

TEST(ArticleComposerText, WritesEachBlockKind) {
  struct Case {
    ArticleBlock block;
    const char* text;
  };
  const Case cases[] = {
      {ArticleHeading{.id = "h", .spans = {span("T")}, .level = 0}, "# T"},
      {ArticleHeading{.id = "h", .spans = {span("T")}, .level = 8}, "###### T"},
      {ArticleCode{.id = "c", .code = "a ```` b", .language = "js"}, "`````js\na ```` b\n`````"},
      {ArticleCode{.id = "c", .code = "x"}, "```\nx\n```"},
      {ArticleParagraph{.id = "p", .spans = {span("x", {M::bold, M::italic, M::code})}},
       "***`x`***"},
      {ArticleParagraph{
           .id = "p",
           .spans = {span("see "), span("docs", {}, "L"), span(" page", {M::bold}, "L")}},
       "see [docs** page**](L)"},
      {ArticleParagraph{.id = "p", .spans = {span("https://a.example", {}, "https://a.example")}},
       "https://a.example"},
      {ArticleQuote{.id = "q", .spans = {span("a\n\nb")}, .citation = " Ann "},
       "> a\n>\n> b\n> Ann"},
      {ArticleList{.id = "l", .items = {{span("a")}, {span("b")}}, .marker = "*"}, "* a\n* b"},
      {ArticleList{.id = "l", .items = {{span("a")}, {span("b")}}, .ordered = true, .start = 3},
       "3. a\n4. b"},
      {ArticleDivider{.id = "d"}, "---"},
      {ArticleEmbed{.id = "e", .url = "https://e.example"}, "https://e.example"},
      {ArticleImage{.id = "i", .media = {.mediaId = "m"}}, "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(composer(c.block), c.text) << c.text;
}

TEST(ArticleComposerText, EachDocumentReadsAsItsOwnBlocksWhateverCameBefore) {
  // Block by block, from scratch: what the document's text must be.
  const auto fresh = [](const ArticleDocument& doc) {
    std::string out;
    for (const auto& block : doc.blocks) {
      const auto text = composerBlockText(block);
      if (!text || text->empty()) continue;
      if (!out.empty()) out += "\n\n";
      out += *text;
    }
    return out;
  };
  ArticleDocument doc;
  doc.blocks = {ArticleHeading{.id = "h", .spans = {span("Trip")}, .level = 2},
                plainParagraph("p", "We walked"),
                ArticleImage{.id = "i", .media = {.mediaId = "m"}},
                ArticleList{.id = "l", .items = {{span("bread")}, {span("cheese")}}},
                plainParagraph("e", "")};
  EXPECT_EQ(toComposerText(doc), "## Trip\n\nWe walked\n\n- bread\n- cheese");

  // Typing replaces one block; the copies before and after share the rest.
  ArticleDocument typed = doc;
  typed.blocks[1] = plainParagraph("p", "We walked far");
  ArticleDocument shorter = typed;
  shorter.blocks.erase(shorter.blocks.begin());
  ArticleDocument twice = typed;
  twice.blocks.push_back(typed.blocks[1]);
  ArticleDocument emptied = typed;
  emptied.blocks[3] = ArticleList{.id = "l", .items = {}};
  const ArticleDocument none;
  for (const ArticleDocument* d : std::initializer_list<const ArticleDocument*>{
           &doc, &typed, &doc, &shorter, &twice, &emptied, &none, &typed})
    EXPECT_EQ(toComposerText(*d), fresh(*d));
  EXPECT_EQ(toComposerText(typed), "## Trip\n\nWe walked far\n\n- bread\n- cheese");
}

TEST(ArticlePlainText, SpellsOutLinksQuotesAndLists) {
  ArticleDocument doc;
  doc.blocks = {
      ArticleParagraph{.id = "p",
                       .spans = {span("Read "), span("this", {M::bold}, "https://a.example"),
                                 span("https://b.example", {}, "https://b.example"),
                                 span("  ", {}, "https://c.example")}},
      ArticleQuote{.id = "q", .spans = {span("Nothing is lost")}, .citation = "  Ann  "},
      ArticleList{.id = "l", .items = {{span("a")}, {span("b")}}, .marker = "*"},
      ArticleList{.id = "o", .items = {{span("a")}}, .ordered = true, .start = 0},
      ArticleDivider{.id = "d"},
      ArticleImage{.id = "i", .media = {.mediaId = "m"}},
      ArticleCode{.id = "c", .code = "  x  "},
  };
  EXPECT_EQ(toPlainText(doc),
            "Read this (https://a.example)https://b.examplehttps://c.example\n\n"
            "\u201CNothing is lost\u201D\nAnn\n\n\u2022 a\n\u2022 b\n\n0. a\n\n  x  ");
}

TEST(ArticleFromPlainText, RecognisesBlocksThatPrintBackExactly) {
  const auto doc = articleFromPlainText(
      "# Title\n\nSome *text*\n\n1. one\n2. two\n\n3. three\n4. four\n\n- a\n* b\n\n"
      "> Nothing is lost\n\n>Nothing\n\n```py\nx = 1\n\ny = 2\n```\n\n---\n\n**a *b***",
      {}, {}, false);
  ASSERT_EQ(doc.blocks.size(), 10u);
  EXPECT_EQ(doc.blocks[0],
            ArticleBlock(ArticleHeading{.id = "b0", .spans = {span("Title")}, .level = 1}));
  EXPECT_EQ(doc.blocks[1], ArticleBlock(ArticleParagraph{
                               .id = "b1", .spans = {span("Some "), span("text", {M::italic})}}));
  EXPECT_EQ(doc.blocks[2],
            ArticleBlock(
                ArticleList{.id = "b2", .items = {{span("one")}, {span("two")}}, .ordered = true}));
  EXPECT_EQ(doc.blocks[3], ArticleBlock(plainParagraph("b3", "3. three\n4. four")));
  EXPECT_EQ(doc.blocks[4], ArticleBlock(plainParagraph("b4", "- a\n* b")));
  EXPECT_EQ(doc.blocks[5],
            ArticleBlock(ArticleQuote{.id = "b5", .spans = {span("Nothing is lost")}}));
  EXPECT_EQ(doc.blocks[6], ArticleBlock(plainParagraph("b6", ">Nothing")));
  EXPECT_EQ(doc.blocks[7],
            ArticleBlock(ArticleCode{.id = "b7", .code = "x = 1\n\ny = 2", .language = "py"}));
  EXPECT_EQ(doc.blocks[8], ArticleBlock(ArticleDivider{.id = "b8"}));
  // Markup that would print back differently stays literal.
  EXPECT_EQ(doc.blocks[9].type(), ArticleBlockType::paragraph);
  EXPECT_EQ(toComposerText(doc).substr(0, 26), "# Title\n\nSome *text*\n\n1. o");
}

// The paragraphs a document's styles name keep the document's shape: a heading at its level
// (its lines one line of words), a list without its reader's markers, numbered from its first
// number when every item carries one. A paragraph no style names is read as before (control).
TEST(ArticleFromPlainText, ADocumentsStylesKeepItsHeadingsAndLists) {
  using K = TextBlockKind;
  const TextBlockStyles styles{{.text = "Pruning day", .kind = K::heading, .level = 1},
                               {.text = "What to\nbring", .kind = K::heading, .level = 3},
                               {.text = "\u2022 Gloves\n\u2022 A flask", .kind = K::list},
                               {.text = "3. Start\n4. Stop", .kind = K::list},
                               {.text = "2. Mixed\n\u2022 markers", .kind = K::list}};
  const auto doc = articleFromPlainText(
      "Pruning day\n\nWhat to\nbring  \n\n\u2022 Gloves\n\u2022 A flask\n\n3. Start\n4. Stop\n\n"
      "2. Mixed\n\u2022 markers\n\nWe finish at four.\n\n# Typed",
      {}, {}, false, styles);
  ASSERT_EQ(doc.blocks.size(), 7u);
  EXPECT_EQ(doc.blocks[0],
            ArticleBlock(ArticleHeading{.id = "b0", .spans = {span("Pruning day")}, .level = 1}));
  EXPECT_EQ(doc.blocks[1],
            ArticleBlock(ArticleHeading{.id = "b1", .spans = {span("What to bring")}, .level = 3}));
  EXPECT_EQ(doc.blocks[2],
            ArticleBlock(ArticleList{.id = "b2", .items = {{span("Gloves")}, {span("A flask")}}}));
  EXPECT_EQ(
      doc.blocks[3],
      ArticleBlock(ArticleList{
          .id = "b3", .items = {{span("Start")}, {span("Stop")}}, .ordered = true, .start = 3}));
  EXPECT_EQ(doc.blocks[4],
            ArticleBlock(ArticleList{.id = "b4", .items = {{span("Mixed")}, {span("markers")}}}));
  EXPECT_EQ(doc.blocks[5], ArticleBlock(plainParagraph("b5", "We finish at four.")));
  EXPECT_EQ(doc.blocks[6],
            ArticleBlock(ArticleHeading{.id = "b6", .spans = {span("Typed")}, .level = 1}));
  // Without the styles the same words are paragraphs.
  const auto plain =
      articleFromPlainText("Pruning day\n\n\u2022 Gloves\n\u2022 A flask", {}, {}, false);
  ASSERT_EQ(plain.blocks.size(), 2u);
  EXPECT_EQ(plain.blocks[0].type(), ArticleBlockType::paragraph);
  EXPECT_EQ(plain.blocks[1].type(), ArticleBlockType::paragraph);
}

// A quotation a document's styles name becomes a quote block without the marks its plain text
// set it apart with, and reads as the same words where there are no quote blocks.
TEST(ArticleFromPlainText, ADocumentsQuotationsBecomeQuotes) {
  using K = TextBlockKind;
  const TextBlockStyles styles{
      {.text = "\u201CPick when it parts\nfrom the branch.\u201D", .kind = K::quote},
      {.text = "Marks of its own", .kind = K::quote}};
  const std::string text =
      "We say:\n\n\u201CPick when it parts\nfrom the branch.\u201D\n\nMarks of its own";
  const auto doc = articleFromPlainText(text, {}, {}, false, styles);
  ASSERT_EQ(doc.blocks.size(), 3u);
  EXPECT_EQ(doc.blocks[0], ArticleBlock(plainParagraph("b0", "We say:")));
  EXPECT_EQ(doc.blocks[1],
            ArticleBlock(
                ArticleQuote{.id = "b1", .spans = {span("Pick when it parts\nfrom the branch.")}}));
  EXPECT_EQ(doc.blocks[2],
            ArticleBlock(ArticleQuote{.id = "b2", .spans = {span("Marks of its own")}}));
  // Networks without quote blocks read it between the marks it came with.
  EXPECT_EQ(toPlainText(doc),
            "We say:\n\n\u201CPick when it parts\nfrom the branch.\u201D\n\n\u201CMarks of its "
            "own\u201D");
  // Without the styles the quotation is a paragraph.
  EXPECT_EQ(articleFromPlainText(text, {}, {}, false).blocks[1].type(),
            ArticleBlockType::paragraph);
}

TEST(ArticleFromPlainText, PlacesMediaAfterTheirParagraphsAndPicksTheCover) {
  MediaAttachment card = medium("card", "image/png");
  card.generated = true;
  const std::vector<MediaAttachment> media{
      medium("p1", "image/png"), medium("p2", "image/jpeg"), card,
      medium("p3", "image/gif"), medium("v", "video/mp4"),   medium("a", "audio/mpeg")};
  const auto doc =
      articleFromPlainText("One\n\nTwo", media, {{0, {"p1", "card"}}, {5, {"p3"}}}, true);
  ASSERT_TRUE(doc.cover.has_value());
  EXPECT_EQ(doc.cover->mediaId, "p2");
  std::vector<std::string> ids;
  for (const auto& block : doc.blocks) ids.push_back(block.id() + ":" + std::string(block.noun()));
  EXPECT_EQ(ids, (std::vector<std::string>{"b0:paragraph", "m0:photo", "b1:paragraph", "m1:photo",
                                           "m2:video", "m3:sound file"}));
  EXPECT_EQ(doc.blocks[3].mediaRefs()[0], ArticleMediaRef{.mediaId = "p3"});
}

TEST(ArticleInlineFromMarkup, KeepsOuterSpaceAndFallsBackToText) {
  EXPECT_EQ(articleInlineFromMarkup("  **hi** "),
            (std::vector<ArticleSpan>{span("  "), span("hi", {M::bold}), span(" ")}));
  EXPECT_TRUE(articleInlineFromMarkup("").empty());
  EXPECT_EQ(articleInlineFromMarkup("   "), (std::vector<ArticleSpan>{span("   ")}));
  EXPECT_EQ(articleInlineFromMarkup("see [docs](https://d.example)"),
            (std::vector<ArticleSpan>{span("see "), span("docs", {}, "https://d.example")}));
  // A javascript: link never becomes a link, and the markup stays as written.
  EXPECT_EQ(articleInlineFromMarkup("[x](javascript:alert(1))"),
            (std::vector<ArticleSpan>{span("[x](javascript:alert(1))")}));
  EXPECT_EQ(articleInlineFromMarkup("a_b *c"), (std::vector<ArticleSpan>{span("a_b *c")}));
}

TEST(ArticleToPlainPost, BindsMediaToThePrecedingParagraph) {
  ArticleDocument doc;
  doc.cover = ArticleMediaRef{.mediaId = "c"};
  doc.blocks = {ArticleImage{.id = "i1", .media = {.mediaId = "first"}},
                ArticleParagraph{.id = "p1", .spans = {span("A")}},
                ArticleImage{.id = "i2", .media = {.mediaId = "second"}},
                ArticleParagraph{.id = "empty"},
                ArticleGallery{.id = "g", .items = {{.mediaId = "second"}, {.mediaId = "g"}}},
                ArticleParagraph{.id = "p2", .spans = {span("B")}}};
  const auto post = toPlainPost(doc);
  EXPECT_EQ(post.text, "A\n\nB");
  EXPECT_EQ(post.mediaIds, (std::vector<std::string>{"c", "first", "second", "g"}));
  EXPECT_EQ(post.paragraphMedia, (ParagraphMedia{{0, {"second", "g"}}}));
}

TEST(ArticleTextRoundTrip, ComposerTextReadsBackToTheSameArticle) {
  ArticleDocument doc;
  doc.blocks = {
      ArticleHeading{.id = "b0", .spans = {span("Title")}, .level = 2},
      ArticleParagraph{
          .id = "b1",
          .spans = {span("Hi "), span("bold", {M::bold}), span(" and "), span("code", {M::code}),
                    span(" "), span("docs", {}, "https://d.example")}},
      ArticleQuote{.id = "b2", .spans = {span("Line one\nline two")}},
      ArticleList{.id = "b3", .items = {{span("a")}, {span("b", {M::italic})}}, .marker = "+"},
      ArticleList{.id = "b4", .items = {{span("one")}, {span("two")}}, .ordered = true},
      ArticleCode{.id = "b5", .code = "fn main() {}\n\n  x", .language = "rust"},
      ArticleDivider{.id = "b6"},
  };
  const std::string text = toComposerText(doc);
  const auto back = articleFromPlainText(text, {}, {}, false);
  ASSERT_EQ(back.blocks.size(), doc.blocks.size()) << text;
  for (size_t i = 0; i < doc.blocks.size(); ++i) {
    EXPECT_EQ(back.blocks[i].toJson().dump(), doc.blocks[i].toJson().dump());
  }
  EXPECT_EQ(toComposerText(articleFromPlainText(text, {}, {}, false)), text);
}

}  // namespace
}  // namespace tolvara

// The article editor's markup rules without a window: how a text is cut into marked runs, how
// marks and links are put in and taken out, blocks to and from their text, conversions and the
// one-line labels of blocks.
#include <gtest/gtest.h>

#include "ui/compose/article_markup.h"

namespace tolvara {
namespace {

using K = MarkupRunKind;

std::vector<std::pair<QString, K>> pieces(const QString& text) {
  std::vector<std::pair<QString, K>> out;
  for (const auto& run : articleMarkupRuns(text))
    out.emplace_back(text.mid(run.start, run.end - run.start), run.kind);
  return out;
}

TEST(ArticleMarkup, RunsShowMarkedTextWithItsMarkersVisible) {
  struct Case {
    QString text;
    std::vector<std::pair<QString, K>> runs;
  };
  const std::vector<Case> cases{
      {"a **bold** b",
       {{"a ", K::plain}, {"**", K::mark}, {"bold", K::bold}, {"**", K::mark}, {" b", K::plain}}},
      {"***both***", {{"***", K::mark}, {"both", K::boldItalic}, {"***", K::mark}}},
      {"*one* and *two*",
       {{"*", K::mark},
        {"one", K::italic},
        {"*", K::mark},
        {" and ", K::plain},
        {"*", K::mark},
        {"two", K::italic},
        {"*", K::mark}}},
      {"2 * 3 = 6", {{"2 * 3 = 6", K::plain}}},
      {"see [docs](https://x.org) now",
       {{"see ", K::plain},
        {"[", K::mark},
        {"docs", K::linkText},
        {"](https://x.org)", K::linkTail},
        {" now", K::plain}}},
      {"run `ls -l`", {{"run ", K::plain}, {"`", K::mark}, {"ls -l", K::code}, {"`", K::mark}}},
      // Tokens never nest: bold inside a link's text stays part of the link text.
      {"[**x**](https://a.b)",
       {{"[", K::mark}, {"**x**", K::linkText}, {"](https://a.b)", K::linkTail}}},
      // Nor do they span lines.
      {"**a\nb**", {{"**a\nb**", K::plain}}},
  };
  for (const auto& c : cases) EXPECT_EQ(pieces(c.text), c.runs) << c.text.toStdString();
}

TEST(ArticleMarkup, TogglingMarksFollowsTheSelection) {
  struct Case {
    const char* what;
    QString text;
    int start, end;
    QString mark;
    MarkupEdit expected;
  };
  const std::vector<Case> cases{
      {"italic inside bold wraps in single asterisks", "**x**", 2, 3, "*", {"***x***", 3, 4}},
      {"italic again takes exactly those off", "***x***", 3, 4, "*", {"**x**", 2, 3}},
      {"bold on a triple-wrapped letter leaves italic", "***x***", 3, 4, "**", {"*x*", 1, 2}},
      {"bold with no selection puts the cursor between", "ab", 1, 1, "**", {"a****b", 3, 3}},
      {"a bold run selected with its marks comes out bare",
       "a **b** c",
       2,
       7,
       "**",
       {"a b c", 2, 3}},
      {"code around a word", "say hi", 4, 6, "`", {"say `hi`", 5, 7}},
      {"an invalid selection acts at the end", "ab", -1, -1, "*", {"ab**", 3, 3}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(toggleArticleMark(c.text, c.start, c.end, c.mark), c.expected) << c.what;
}

TEST(ArticleMarkup, LinksAndTheirAddresses) {
  EXPECT_EQ(insertArticleLink("read docs", 5, 9, "https://d.io"),
            (MarkupEdit{"read [docs](https://d.io)", 25, 25}));
  EXPECT_EQ(insertArticleLink("at https://d.io", 3, 15, "https://d.io"),
            (MarkupEdit{"at https://d.io", 15, 15}));
  EXPECT_EQ(insertArticleLink("a  b", 1, 3, "https://d.io"),
            (MarkupEdit{"ahttps://d.iob", 13, 13}));
  EXPECT_EQ(articleLinkAddress("  example.com "), QString("https://example.com"));
  EXPECT_EQ(articleLinkAddress("mailto:me@x.org"), QString("mailto:me@x.org"));
  EXPECT_EQ(articleLinkAddress("ftp://x.org"), QString("ftp://x.org"));
  EXPECT_EQ(articleLinkAddress("   "), std::nullopt);
}

TEST(ArticleMarkup, BlocksGoToTextAndBackKeepingTheirOwnFields) {
  const ArticleBlock list = ArticleList{"l1", {}, true, 4, "*"};
  const ArticleBlock fromText = articleBlockWithMarkup(list, "one\n\n**two**");
  const auto* rebuilt = fromText.as<ArticleList>();
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->items.size(), 3u);  // the empty line is an item too
  EXPECT_TRUE(rebuilt->ordered);
  EXPECT_EQ(rebuilt->start, 4);
  EXPECT_EQ(rebuilt->marker, "*");
  EXPECT_EQ(articleBlockMarkup(fromText), "one\n\n**two**");

  const ArticleBlock heading = articleBlockWithMarkup(ArticleHeading{"h", {}, 3}, "a\nb");
  EXPECT_EQ(articleBlockMarkup(heading), "a b");
  EXPECT_EQ(heading.as<ArticleHeading>()->level, 3);

  const ArticleBlock code = articleBlockWithMarkup(ArticleCode{"c", "", "go"}, "**x**\n");
  EXPECT_EQ(code.as<ArticleCode>()->code, "**x**\n");
  EXPECT_EQ(code.as<ArticleCode>()->language, "go");

  const ArticleBlock quote = articleBlockWithMarkup(ArticleQuote{"q", {}, "Ann"}, "*so*");
  EXPECT_EQ(quote.as<ArticleQuote>()->citation, "Ann");
  EXPECT_EQ(articleBlockMarkup(ArticleDivider{"d"}), std::nullopt);
}

TEST(ArticleMarkup, ConvertingKeepsTheIdAndReadsTheText) {
  const ArticleBlock paragraph =
      articleBlockWithMarkup(ArticleParagraph{"p3", {}}, "first\nsecond");
  const ArticleBlock heading = articleBlockConverted(paragraph, ArticleBlockType::heading);
  EXPECT_EQ(heading.id(), "p3");
  EXPECT_EQ(heading.as<ArticleHeading>()->level, 2);
  EXPECT_EQ(articleBlockMarkup(heading), "first second");
  const ArticleBlock list = articleBlockConverted(paragraph, ArticleBlockType::list);
  EXPECT_EQ(list.as<ArticleList>()->items.size(), 2u);
  EXPECT_FALSE(list.as<ArticleList>()->ordered);
  const ArticleBlock numbered = articleBlockConverted(list, ArticleBlockType::list, true);
  EXPECT_EQ(numbered.id(), "p3");
  EXPECT_TRUE(numbered.as<ArticleList>()->ordered);
  const ArticleBlock code =
      articleBlockConverted(ArticleQuote{"q", {}, "Ann"}, ArticleBlockType::code);
  EXPECT_EQ(code.as<ArticleCode>()->language, std::nullopt);
  const ArticleBlock back = articleBlockConverted(
      articleBlockConverted(ArticleHeading{"h", {}, 4}, ArticleBlockType::quote),
      ArticleBlockType::heading);
  EXPECT_EQ(back.as<ArticleHeading>()->level, 2);  // the level is not remembered through a quote
}

TEST(ArticleMarkup, LabelsNameEachBlockOnOneLine) {
  MediaAttachment photo;
  photo.id = "m1";
  photo.fileName = "beach.jpg";
  const std::vector<MediaAttachment> media{photo};
  const std::string hundred(100, 'a');
  struct Case {
    ArticleBlock block;
    QString label;
  };
  const std::vector<Case> cases{
      {articleBlockWithMarkup(ArticleParagraph{"p", {}}, hundred),
       "Paragraph: " + QString(47, 'a') + QString::fromUtf8("…")},
      {ArticleParagraph{"p", {}}, "Paragraph"},
      {articleBlockWithMarkup(ArticleHeading{"h", {}, 2}, "  Big   news "), "Heading: Big news"},
      {ArticleList{"l", {{}}, false, 1, "-"}, "List: 1 item"},
      {ArticleList{"l", {{}, {}}, true, 1, "-"}, "Numbered list: 2 items"},
      {ArticleCode{"c", "x", " go"}, "Code:  go"},
      {ArticleDivider{"d"}, "Divider"},
      {ArticleImage{"i", {"m1", {}, {}, {}}}, "Photo: beach.jpg"},
      {ArticleImage{"i", {"m1", "  A  sunny day ", {}, {}}}, "Photo: A sunny day"},
      {ArticleAudio{"a", {"gone", {}, {}, {}}}, "Sound: a file"},
      {ArticleGallery{"g", {{"m1", {}, {}, {}}}, {}}, "Gallery: 1 photo"},
      {ArticleEmbed{"e", "https://www.youtube.com/watch?v=1", {}}, "Embed: youtube.com"},
      {ArticleEmbed{"e", "", {}}, "Embed"},
      {ArticleUnknownBlock{"u", {}}, "A block from a newer TOLVARA"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(articleBlockLabel(c.block, media), c.label) << c.label.toStdString();
}

}  // namespace
}  // namespace tolvara

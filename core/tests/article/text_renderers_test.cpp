#include <gtest/gtest.h>

#include "article/markdown_renderer.h"
#include "article/npf_renderer.h"
#include "article/portable_text_renderer.h"
#include "article/x_article_renderer.h"
#include "article_fixture.h"

namespace tolvara {
namespace {

using testing::codes;
using testing::everyKindArticle;
using testing::fixtureAssets;
using testing::medium;
using testing::span;
using M = ArticleMark;

TEST(Markdown, RendersEveryBlockKindAndMark) {
  const auto render =
      renderMarkdown(everyKindArticle(), fixtureAssets(), ArticleMarkdownDialect::devto, "DEV");
  EXPECT_EQ(render.text(), R"(## Title

Hi **bold** *it* `x` [docs](https://d.example/?a=1&b=2)

> Nothing is lost
>
> Ann

3. one
4. two

```js
a < b
```

***

![The sea](https://cdn.example/p1)

*Waves · Bo*

![](https://cdn.example/g1)

![](https://cdn.example/g2)

*Pair*

[Ann – Song](https://cdn.example/a1)

{% embed https://example.org/e %})");
  EXPECT_EQ(codes(render.report),
            (std::vector<std::string>{"caption_as_text", "gallery_as_images", "media_unavailable",
                                      "audio_as_link", "unknown_block"}));
}

TEST(Markdown, EscapesControlCharacters) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"5 * 3 = 15", "5 \\* 3 = 15"},
      {"a_b", "a\\_b"},
      {"AT&T and &amp; and &#39;", "AT&T and \\&amp; and \\&#39;"},
      {"# not a heading", "\\# not a heading"},
      {"- not a list", "\\- not a list"},
      {"1. item", "1\\. item"},
      {"2024) x", "2024\\) x"},
      {"---", "\\---"},
      {"  ==", "  \\=="},
      {"<script>[x](y)`~|\\", "\\<script\\>\\[x\\](y)\\`\\~\\|\\\\"},
      {"a\n+ b", "a  \n\\+ b"},
      {"1234567890. big", "1234567890. big"},
      {"say \"hi\" ]]>", "say \"hi\" \\]\\]\\>"},
  };
  for (const auto& c : cases) EXPECT_EQ(markdownEscape(c.in), c.out) << c.in;
}

TEST(Markdown, InlineRunsMarksAndLinks) {
  struct Case {
    std::vector<ArticleSpan> spans;
    const char* out;
  };
  const Case cases[] = {
      {{span("  word  ", {M::bold})}, "  **word**  "},
      {{span("x", {M::bold, M::italic})}, "***x***"},
      {{span("   ", {M::bold})}, "   "},
      {{span("a`b", {M::code})}, "``a`b``"},
      {{span("`a", {M::code})}, "`` `a ``"},
      {{span("https://a.example", {}, "https://a.example")}, "<https://a.example>"},
      {{span("doc", {}, "https://a.example/a b")}, "[doc](<https://a.example/a%20b>)"},
      // Nothing in an address can end the destination and start Markdown of its own.
      {{span("doc", {}, "https://a.example/<x>\n[e](javascript:x)")},
       "[doc](<https://a.example/%3Cx%3E%0A[e](javascript:x)>)"},
      {{span("see https://a.example.com/x now")}, "see <https://a.example.com/x> now"},
      {{span("https://a.example/x", {M::italic})}, "*https://a.example/x*"},
      // "L" is no web address, so the run is text; its marks stay.
      {{span("see "), span("docs", {}, "L"), span(" page", {M::bold}, "L")}, "see docs **page**"},
      {{span("click", {}, "javascript:alert(1)")}, "click"},
      {{span("one\ntwo")}, "one  \ntwo"},
  };
  for (const auto& c : cases) EXPECT_EQ(markdownInline(c.spans), c.out) << c.out;
  // A link the safe-link rule accepts stays a link run.
  EXPECT_EQ(markdownInline({span("docs", {}, "/about"), span(" page", {M::bold}, "/about")}),
            "[docs **page**](/about)");
}

TEST(Markdown, DialectsPlaceCoverEmbedsAndTags) {
  ArticleDocument doc;
  doc.cover = ArticleMediaRef{.mediaId = "p1"};
  doc.blocks = {ArticleEmbed{.id = "e", .url = " https://x.example/v ", .caption = "Clip"},
                ArticleHeading{.id = "h", .spans = {span("a\nb")}, .level = 1},
                ArticleList{.id = "l", .items = {{span("a\nb")}}, .marker = "*"},
                ArticleCode{.id = "c", .code = "x```y"}};
  const auto assets = fixtureAssets();
  EXPECT_EQ(renderMarkdown(doc, assets, ArticleMarkdownDialect::commonMark, "Site").text(),
            "![The sea](https://cdn.example/p1)\n\n[Clip](https://x.example/v)\n\n# a b\n\n"
            "- a  \n   b\n\n````\nx```y\n````");
  const auto devto = renderMarkdown(doc, assets, ArticleMarkdownDialect::devto, "DEV");
  EXPECT_TRUE(devto.text().starts_with("{% embed https://x.example/v %}\n\n*Clip*\n\n# a b"));
  EXPECT_EQ(codes(devto.report), (std::vector<std::string>{"caption_as_text"}));
  EXPECT_TRUE(renderMarkdown(doc, assets, ArticleMarkdownDialect::hashnode, "Hashnode")
                  .text()
                  .starts_with("%[https://x.example/v]"));
  const auto free = renderMarkdown(doc, assets, ArticleMarkdownDialect::writeFreely, "WriteFreely",
                                   {.tags = {"#Art", "art", "Art", "new-york", "--"}});
  EXPECT_TRUE(free.text().ends_with("\n\n#Art #art #newyork"));
  // An embed of another scheme is neither embedded nor linked.
  doc.blocks = {ArticleEmbed{.id = "e", .url = "javascript:alert(1)"}};
  EXPECT_EQ(
      renderMarkdown(doc, ArticleAssets::empty(), ArticleMarkdownDialect::devto, "DEV").text(),
      "javascript:alert(1)");
}

TEST(PortableText, RendersEveryBlockKindAndMark) {
  const auto render = renderPortableText(everyKindArticle(), fixtureAssets(), "k", "EmDash");
  EXPECT_EQ(render.json().dump(), R"([{"_type":"block","_key":"k0","style":"h2","markDefs":[],"children":[{"_type":"span","_key":"k0s0","text":"Title","marks":[]}]},{"_type":"block","_key":"k1","style":"normal","markDefs":[{"_type":"link","_key":"k1l0","href":"https://d.example/?a=1&b=2"}],"children":[{"_type":"span","_key":"k1s0","text":"Hi ","marks":[]},{"_type":"span","_key":"k1s1","text":"bold","marks":["strong"]},{"_type":"span","_key":"k1s2","text":" ","marks":[]},{"_type":"span","_key":"k1s3","text":"it","marks":["em"]},{"_type":"span","_key":"k1s4","text":" ","marks":[]},{"_type":"span","_key":"k1s5","text":"x","marks":["code"]},{"_type":"span","_key":"k1s6","text":" ","marks":[]},{"_type":"span","_key":"k1s7","text":"docs","marks":["k1l0"]}]},{"_type":"block","_key":"k2","style":"blockquote","markDefs":[],"children":[{"_type":"span","_key":"k2s0","text":"Nothing is lost","marks":[]},{"_type":"span","_key":"k2s1","text":"\nAnn","marks":["em"]}]},{"_type":"block","_key":"k3","style":"normal","listItem":"number","level":1,"listId":"kl0","listStart":3,"markDefs":[],"children":[{"_type":"span","_key":"k3s0","text":"one","marks":[]}]},{"_type":"block","_key":"k4","style":"normal","listItem":"number","level":1,"listId":"kl0","listStart":3,"markDefs":[],"children":[{"_type":"span","_key":"k4s0","text":"two","marks":[]}]},{"_type":"code","_key":"k5","code":"a < b","language":"js"},{"_type":"break","_key":"k6","style":"lineBreak"},{"_type":"image","_key":"k7","asset":{"_ref":"11","url":"https://cdn.example/p1"},"alt":"The sea","caption":"Waves · Bo","width":800,"height":600},{"_type":"gallery","_key":"k8","images":[{"_type":"image","_key":"k8g0","asset":{"_ref":"12","url":"https://cdn.example/g1"}},{"_type":"image","_key":"k8g1","asset":{"_ref":"13","url":"https://cdn.example/g2"}}]},{"_type":"block","_key":"k9","style":"normal","markDefs":[],"children":[{"_type":"span","_key":"k9s0","text":"Pair","marks":["em"]}]},{"_type":"video","_key":"k10","asset":{"_ref":"14","url":"https://cdn.example/v1"}},{"_type":"block","_key":"k11","style":"normal","markDefs":[{"_type":"link","_key":"k11l0","href":"https://example.org/e"}],"children":[{"_type":"span","_key":"k11s0","text":"https://example.org/e","marks":["k11l0"]}]}])");
  EXPECT_EQ(codes(render.report),
            (std::vector<std::string>{"gallery_caption_as_text", "no_audio_block", "embed_as_link",
                                      "unknown_block"}));
}

TEST(PortableText, KeysLinksAndMeta) {
  ArticleDocument doc;
  doc.blocks = {ArticleHeading{.id = "h"}, ArticleImage{.id = "i", .media = {.mediaId = "none"}},
                ArticleParagraph{
                    .id = "p",
                    .spans = {span("a", {M::code, M::bold}, "https://a.example"),
                              span("b", {}, "https://a.example"),
                              span("c", {}, "https://c.example"), span("d", {}, "javascript:x")}},
                ArticleParagraph{.id = "none"},
                ArticleImage{.id = "i2", .media = {.mediaId = "m"}}};
  ArticleAsset asset{.media = medium("m", "image/png"), .url = "u", .meta = Json{{"width", 5}}};
  asset.media.width = 9;
  const Json out = renderPortableText(doc, ArticleAssets({asset}), "k", "EmDash").json();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0]["_key"], "k0");
  EXPECT_EQ(out[0]["children"][0]["_key"], "k0s0");
  EXPECT_EQ(out[1]["_key"], "k1");  // the missing photo took no number
  EXPECT_EQ(out[1]["markDefs"].size(), 2u);
  EXPECT_EQ(out[1]["children"][0]["marks"], (Json{"strong", "code", "k1l0"}));
  EXPECT_EQ(out[1]["children"][1]["marks"], (Json{"k1l0"}));
  EXPECT_EQ(out[1]["children"][2]["marks"], (Json{"k1l1"}));
  EXPECT_EQ(out[1]["children"][3]["marks"], Json::array());
  EXPECT_EQ(out[2]["asset"], (Json{{"_ref", "u"}, {"url", "u"}}));
  EXPECT_EQ(out[2]["width"], 5);
}

TEST(Npf, RendersEveryBlockKindAndMark) {
  const auto render = renderNpf(everyKindArticle(), fixtureAssets(), "Tumblr", "T");
  EXPECT_EQ(
      render.json().dump(),
      R"({"content":[{"type":"text","subtype":"heading1","text":"T"},{"type":"text","subtype":"heading1","text":"Title"},{"type":"text","text":"Hi bold it x docs","formatting":[{"start":3,"end":7,"type":"bold"},{"start":8,"end":10,"type":"italic"},{"start":13,"end":17,"type":"link","url":"https://d.example/?a=1&b=2"}]},{"type":"text","subtype":"quote","text":"Nothing is lost"},{"type":"text","text":"Ann","formatting":[{"start":0,"end":3,"type":"italic"}]},{"type":"text","subtype":"ordered-list-item","text":"one"},{"type":"text","subtype":"ordered-list-item","text":"two"},{"type":"text","subtype":"chat","text":"a < b"},{"type":"text","text":"* * *"},{"type":"image","media":[{"type":"image/jpeg","identifier":"11","width":800,"height":600}],"alt_text":"The sea","caption":"Waves · Bo"},{"type":"image","media":[{"type":"image/png","identifier":"12"}]},{"type":"image","media":[{"type":"image/gif","identifier":"13"}]},{"type":"text","text":"Pair","formatting":[{"start":0,"end":4,"type":"italic"}]},{"type":"video","media":{"type":"video/mp4","identifier":"14"}},{"type":"link","url":"https://cdn.example/a1","title":"Ann – Song"},{"type":"link","url":"https://example.org/e"}],"layout":[{"type":"rows","display":[{"blocks":[0]},{"blocks":[1]},{"blocks":[2]},{"blocks":[3]},{"blocks":[4]},{"blocks":[5]},{"blocks":[6]},{"blocks":[7]},{"blocks":[8]},{"blocks":[9]},{"blocks":[10,11]},{"blocks":[12]},{"blocks":[13]},{"blocks":[14]},{"blocks":[15]}]}]})");
  EXPECT_EQ(
      codes(render.report),
      (std::vector<std::string>{"inline_code", "list_start", "code_as_text", "divider_as_text",
                                "gallery_caption_as_text", "audio_as_link", "unknown_block"}));
}

TEST(Npf, LimitsLinesPhotosAndCodePoints) {
  ArticleDocument doc;
  doc.cover = ArticleMediaRef{.mediaId = "m0"};
  ArticleGallery gallery{.id = "g"};
  std::vector<ArticleAsset> assets;
  for (int i = 0; i < 31; ++i) {
    const std::string id = "m" + std::to_string(i);
    assets.push_back({.media = medium(id.c_str(), "image/png"), .url = id});
    if (i > 0) gallery.items.push_back({.mediaId = id});
  }
  doc.blocks = {ArticleParagraph{.id = "p",
                                 .spans = {span("\U0001F600 Hello "), span("world", {M::bold}),
                                           span("\n\nnext")}},
                ArticleParagraph{.id = "long", .spans = {span(std::string(5000, 'a'))}}, gallery};
  const auto render = renderNpf(doc, ArticleAssets(assets), "Tumblr", " ");
  const Json& content = render.json()["content"];
  EXPECT_EQ(content[0]["type"], "image");  // the cover counts as the first photo
  EXPECT_EQ(content[1]["text"], "\U0001F600 Hello world");
  EXPECT_EQ(content[1]["formatting"][0], (Json{{"start", 8}, {"end", 13}, {"type", "bold"}}));
  EXPECT_EQ(content[2]["text"], "next");
  EXPECT_EQ(content[3]["text"].get<std::string>().size(), 4096u);
  EXPECT_EQ(content[4]["text"].get<std::string>().size(), 904u);
  EXPECT_EQ(content.size(), 5u + 29u);
  const auto dropped = render.report.dropped();
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].message, "Tumblr takes 30 photos per post; this one is left out");
  EXPECT_EQ(codes(render.report),
            (std::vector<std::string>{"cover_in_body", "long_line", "too_many_images"}));
}

TEST(XArticle, RendersEveryBlockKindAndMark) {
  const auto render = renderXArticle(everyKindArticle(), fixtureAssets(), "X", "T");
  EXPECT_EQ(
      render.json().dump(),
      R"({"title":"T","content_state":{"blocks":[{"key":"b0","text":"Title","type":"header-one","inline_style_ranges":[],"entity_ranges":[]},{"key":"b1","text":"Hi bold it x docs","type":"unstyled","inline_style_ranges":[{"offset":3,"length":4,"style":"bold"},{"offset":8,"length":2,"style":"italic"}],"entity_ranges":[{"offset":13,"length":4,"key":0}]},{"key":"b2","text":"Nothing is lost\nAnn","type":"blockquote","inline_style_ranges":[{"offset":15,"length":4,"style":"italic"}],"entity_ranges":[]},{"key":"b3","text":"one","type":"ordered-list-item","inline_style_ranges":[],"entity_ranges":[]},{"key":"b4","text":"two","type":"ordered-list-item","inline_style_ranges":[],"entity_ranges":[]},{"key":"b5","text":" ","type":"atomic","inline_style_ranges":[],"entity_ranges":[{"offset":0,"length":1,"key":1}]},{"key":"b6","text":" ","type":"atomic","inline_style_ranges":[],"entity_ranges":[{"offset":0,"length":1,"key":2}]},{"key":"b7","text":" ","type":"atomic","inline_style_ranges":[],"entity_ranges":[{"offset":0,"length":1,"key":3}]},{"key":"b8","text":" ","type":"atomic","inline_style_ranges":[],"entity_ranges":[{"offset":0,"length":1,"key":4}]},{"key":"b9","text":"https://example.org/e","type":"unstyled","inline_style_ranges":[],"entity_ranges":[{"offset":0,"length":21,"key":5}]}],"entities":[{"key":"0","value":{"type":"link","mutability":"mutable","data":{"url":"https://d.example/?a=1&b=2"}}},{"key":"1","value":{"type":"markdown","mutability":"mutable","data":{"markdown":"```js\na < b\n```"}}},{"key":"2","value":{"type":"divider","mutability":"immutable","data":{}}},{"key":"3","value":{"type":"image","mutability":"immutable","data":{"media_items":[{"media_category":"tweet_image","media_id":"11"}],"caption":"Waves · Bo"}}},{"key":"4","value":{"type":"image","mutability":"immutable","data":{"media_items":[{"media_category":"tweet_image","media_id":"12"},{"media_category":"tweet_gif","media_id":"13"}],"caption":"Pair"}}},{"key":"5","value":{"type":"link","mutability":"mutable","data":{"url":"https://example.org/e"}}}]}})");
  EXPECT_EQ(codes(render.report),
            (std::vector<std::string>{"inline_code", "list_start", "no_video", "no_audio",
                                      "embed_as_link", "unknown_block"}));
}

TEST(XArticle, Utf16OffsetsPostEmbedsAndUnsafeLinks) {
  ArticleDocument doc;
  doc.cover = ArticleMediaRef{.mediaId = "gone"};
  doc.blocks = {
      ArticleParagraph{.id = "p",
                       .spans = {span("\U0001F600 "), span("a", {}, "https://a.example"),
                                 span("b", {M::italic}, "https://a.example"),
                                 span(" bad", {}, "javascript:alert(1)")}},
      ArticleParagraph{.id = "empty"},
      ArticleEmbed{
          .id = "e", .url = "https://mobile.twitter.com/ann_1/status/123?s=20", .caption = "Cap"},
      ArticleEmbed{.id = "e2", .url = "https://x.com/a/status/1x"},
      ArticleCode{.id = "c", .code = "````", .language = "bash (5.x)"}};
  const auto render = renderXArticle(doc, ArticleAssets::empty(), "X", "T");
  const Json& blocks = render.json()["content_state"]["blocks"];
  const Json& entities = render.json()["content_state"]["entities"];
  EXPECT_FALSE(render.json().contains("cover_media"));
  EXPECT_EQ(blocks[0]["text"], "\U0001F600 ab bad");
  EXPECT_EQ(blocks[0]["inline_style_ranges"],
            (Json::array({Json{{"offset", 4}, {"length", 1}, {"style", "italic"}}})));
  EXPECT_EQ(blocks[0]["entity_ranges"],
            (Json::array({Json{{"offset", 3}, {"length", 2}, {"key", 0}}})));
  EXPECT_EQ(entities.size(), 4u);  // one link, one post, one link, one markdown
  EXPECT_EQ(entities[1]["value"]["data"], (Json{{"post_id", "123"}}));
  EXPECT_EQ(blocks[1]["key"], "b1");
  EXPECT_EQ(blocks[2]["text"], "Cap");
  EXPECT_EQ(entities[3]["value"]["data"]["markdown"], "`````bash5.x\n````\n`````");
  EXPECT_EQ(xPostNumber(" https://x.com/a/statuses/9#r "), "9");
  EXPECT_EQ(xPostNumber("https://example.com/a/status/9"), std::nullopt);
  EXPECT_EQ(
      codes(render.report),
      (std::vector<std::string>{"media_unavailable", "embed_caption_as_text", "embed_as_link"}));
}

}  // namespace
}  // namespace tolvara

#include "text/markdown_to_portable_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/json.h"

namespace tolvara {
namespace {

Json convert(const std::string& markdown, const std::string& prefix = "p") {
  Json out = Json::array();
  for (Json& block : markdownToPortableText(markdown, prefix)) out.push_back(std::move(block));
  return out;
}

// The spans of block `index` as (text, marks) pairs, for compact comparisons.
std::vector<std::pair<std::string, std::vector<std::string>>> spans(const Json& blocks,
                                                                    size_t index = 0) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const Json& span : blocks.at(index).at("children")) {
    out.emplace_back(span.at("text").get<std::string>(),
                     span.at("marks").get<std::vector<std::string>>());
  }
  return out;
}

using Spans = std::vector<std::pair<std::string, std::vector<std::string>>>;

TEST(MarkdownToPortableTextTest, EmptyInputGivesNoBlocks) {
  EXPECT_TRUE(convert("").empty());
  EXPECT_TRUE(convert("\n  \n\t\n").empty());
}

TEST(MarkdownToPortableTextTest, ParagraphWithStrongSpanInExactShape) {
  EXPECT_EQ(convert("Hello **world**").dump(),
            R"([{"_type":"block","_key":"p0","style":"normal","markDefs":[],"children":[)"
            R"({"_type":"span","_key":"p0s0","text":"Hello ","marks":[]},)"
            R"({"_type":"span","_key":"p0s1","text":"world","marks":["strong"]}]}])");
}

TEST(MarkdownToPortableTextTest, InlineMarks) {
  struct Case {
    std::string markdown;
    Spans expected;
  };
  const Case cases[] = {
      {"***x***", {{"x", {"strong", "em"}}}},
      {"**a***", {{"a", {"strong"}}, {"*", {}}}},
      {"snake_case_name", {{"snake_case_name", {}}}},
      {"~~gone~~", {{"gone", {"strike-through"}}}},
      {"a ~~~x~~~", {{"a ~", {}}, {"x", {"strike-through"}}, {"~", {}}}},
      {"\\*not emphasis\\*", {{"*not emphasis*", {}}}},
      {"a `code  here` b", {{"a ", {}}, {"code  here", {"code"}}, {" b", {}}}},
      {"`` a`b ``", {{"a`b", {"code"}}}},
      {"``unclosed", {{"``unclosed", {}}}},
      {"_em_ and *em*", {{"em", {"em"}}, {" and ", {}}, {"em", {"em"}}}},
      {"line one\nline two", {{"line one\nline two", {}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(spans(convert(c.markdown)), c.expected) << c.markdown;
}

// Composer links follow the same rule as article links, and refuse besides what a URI cannot
// hold unescaped after its scheme.
TEST(MarkdownToPortableTextTest, InlineLinkAddressesFollowTheSharedLinkRule) {
  struct Case {
    std::string markdown;
    bool linked;
  };
  const Case cases[] = {
      {"[x](HTTPS://A.io/p)", true},
      {"[x](mailto:ann@x.io)", true},
      {"[x](/about)", true},
      {"[x](javascript:alert(1))", false},
      {"[x](//evil.io/p)", false},
      {"[x](http://host:port/)", false},
      {"[x](http://[::1/)", false},
      {"[x](mailto:nobody)", false},
      {"[x](<https://a.io/b c>)", false},
      {"[x](<https://a.io/b\"c>)", false},
      {"[x](https://a.io/b>c)", false},
  };
  for (const Case& c : cases) {
    const Json blocks = convert(c.markdown);
    const Spans expected = c.linked ? Spans{{"x", {"p0m0"}}} : Spans{{"x", {}}};
    EXPECT_EQ(spans(blocks), expected) << c.markdown;
  }
}

TEST(MarkdownToPortableTextTest, LinksShareDefinitionsAndUnsafeAddressesStayPlain) {
  const Json blocks = convert("[a](https://x.io) and [b](https://x.io) [x](javascript:alert(1))");
  EXPECT_EQ(blocks[0]["markDefs"].dump(),
            R"([{"_type":"link","_key":"p0m0","href":"https://x.io"}])");
  EXPECT_EQ(spans(blocks), (Spans{{"a", {"p0m0"}}, {" and ", {}}, {"b", {"p0m0"}}, {" x", {}}}));

  // A scheme link is linked, a bare domain is not; autolinks in angle brackets are.
  const Json auto_ = convert("see https://a.io/x, example.com and <mailto:me@x.io>");
  EXPECT_EQ(spans(auto_), (Spans{{"see ", {}},
                                 {"https://a.io/x", {"p0m0"}},
                                 {", example.com and ", {}},
                                 {"mailto:me@x.io", {"p0m1"}}}));
  // The scheme of an autolink is case-insensitive.
  EXPECT_EQ(spans(convert("write <MAILTO:me@x.io>")),
            (Spans{{"write ", {}}, {"MAILTO:me@x.io", {"p0m0"}}}));
  // An inline image is a link labelled with its alt text; an empty label shows the address.
  EXPECT_EQ(spans(convert("x ![alt](https://i.io/a.png) [](/path)")),
            (Spans{{"x ", {}}, {"alt", {"p0m0"}}, {" ", {}}, {"/path", {"p0m1"}}}));
  EXPECT_EQ(spans(convert("**[bold link](https://a.io)**")),
            (Spans{{"bold link", {"strong", "p0m0"}}}));
}

TEST(MarkdownToPortableTextTest, NumberedAndNestedLists) {
  const Json numbered = convert("1. a\n2. b");
  ASSERT_EQ(numbered.size(), 2u);
  for (const Json& block : numbered) {
    EXPECT_EQ(block["listItem"], "number");
    EXPECT_EQ(block["level"], 1);
    EXPECT_EQ(block["listId"], "pl0");
    EXPECT_EQ(block["listStart"], 1);
  }
  EXPECT_EQ(numbered[1]["_key"], "p1");

  const Json three = convert("3. a\n4. b");
  EXPECT_EQ(three[0]["listStart"], 3);
  EXPECT_EQ(three[1]["listStart"], 3);

  const Json nested = convert("- a\n  - b\n- c");
  ASSERT_EQ(nested.size(), 3u);
  EXPECT_EQ(nested[0]["level"], 1);
  EXPECT_EQ(nested[1]["level"], 2);
  EXPECT_EQ(nested[2]["level"], 1);
  EXPECT_FALSE(nested[0].contains("listId"));
  EXPECT_EQ(nested[0]["listItem"], "bullet");

  // Only a list starting at 1 interrupts a paragraph.
  EXPECT_EQ(convert("text\n2. not a list").size(), 1u);
  const Json interrupted = convert("text\n- item");
  ASSERT_EQ(interrupted.size(), 2u);
  EXPECT_EQ(interrupted[1]["listItem"], "bullet");

  // An empty item is still written, with the empty span.
  const Json empty = convert("-");
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0]["children"][0]["_key"], "p0s0");
  EXPECT_EQ(empty[0]["children"][0]["text"], "");
}

TEST(MarkdownToPortableTextTest, HeadingsBreaksAndQuotes) {
  const Json blocks = convert("# \n## Title ##\n#tag and more\n\n---\n- - -\n> one\n>\n> two");
  ASSERT_EQ(blocks.size(), 6u);
  EXPECT_EQ(blocks[0]["_key"], "p0");  // the empty heading used no key
  EXPECT_EQ(blocks[0]["style"], "h2");
  EXPECT_EQ(spans(blocks, 0), (Spans{{"Title", {}}}));
  EXPECT_EQ(blocks[1]["style"], "normal");
  EXPECT_EQ(spans(blocks, 1), (Spans{{"#tag and more", {}}}));
  EXPECT_EQ(blocks[2]["_type"], "break");
  EXPECT_EQ(blocks[2]["style"], "lineBreak");
  EXPECT_EQ(blocks[3]["_type"], "break");
  EXPECT_EQ(blocks[4]["style"], "blockquote");
  EXPECT_EQ(spans(blocks, 4), (Spans{{"one", {}}}));
  EXPECT_EQ(spans(blocks, 5), (Spans{{"two", {}}}));
}

TEST(MarkdownToPortableTextTest, CodeFencesAndImages) {
  struct Case {
    std::string markdown;
    std::string expected;
  };
  const Case cases[] = {
      {"```x86-asm\nmov\n```", R"({"_type":"code","_key":"p0","code":"mov","language":"x86-asm"})"},
      {"```{yaml}\na: 1\n```", R"({"_type":"code","_key":"p0","code":"a: 1","language":"yaml"})"},
      {"~~~\n  keep  \n\n~~~~", R"({"_type":"code","_key":"p0","code":"  keep  \n"})"},
      {"```\nrest\nof text", R"({"_type":"code","_key":"p0","code":"rest\nof text"})"},
      {"![ A cat ](https://i.io/cat.png \"title\")",
       R"({"_type":"image","_key":"p0","asset":{"_ref":"https://i.io/cat.png","url":"https://i.io/cat.png"},"alt":"A cat"})"},
  };
  for (const Case& c : cases) {
    const Json blocks = convert(c.markdown);
    ASSERT_EQ(blocks.size(), 1u) << c.markdown;
    EXPECT_EQ(blocks[0].dump(), c.expected) << c.markdown;
  }
}

TEST(MarkdownToPortableTextTest, CarriageReturnsAreLineFeeds) {
  EXPECT_EQ(convert("a\r\nb\rc", "x").dump(), convert("a\nb\nc", "x").dump());
  EXPECT_EQ(convert("a\r\n\r\nb").size(), 2u);
}

}  // namespace
}  // namespace tolvara

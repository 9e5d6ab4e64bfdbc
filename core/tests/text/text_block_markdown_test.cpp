// A post's text as Markdown: the headings and lists its document had, and nothing more.
#include "text/text_block_markdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/markdown_to_portable_text.h"
#include "util/json.h"

namespace tolvara {
namespace {

const TextBlockStyles kStyles{
    {.text = "Getting there", .kind = TextBlockKind::heading, .level = 2},
    {.text = "Deep", .kind = TextBlockKind::heading, .level = 9},
    {.text = "Top", .kind = TextBlockKind::heading, .level = 0},
    {.text = "Item #", .kind = TextBlockKind::heading, .level = 1},
    {.text = "In C#", .kind = TextBlockKind::heading, .level = 1},
    {.text = "Over\ntwo lines", .kind = TextBlockKind::heading, .level = 4},
    {.text = "\u2022 bread\n\u2022 # milk", .kind = TextBlockKind::list},
    {.text = "3) three\n7) four", .kind = TextBlockKind::list},
    {.text = "1. one\nb. mixed", .kind = TextBlockKind::list},
    {.text = "1. 1990. A year", .kind = TextBlockKind::list},
};

TEST(TextBlockMarkdown, StyledBlocksBecomeMarkdownAndPlainLinesStayLiteral) {
  struct Case {
    std::string text;
    std::string markdown;
  };
  for (const Case& c : std::vector<Case>{
           // Headings, their level held to 1..6, their lines joined.
           {"Getting there  \n\nThe ferry.", "## Getting there\n\nThe ferry."},
           {"Deep", "###### Deep"},
           {"Top", "# Top"},
           {"Over\ntwo lines", "#### Over two lines"},
           // A "#" ending a heading would be read as its closing marks.
           {"Item #", "# Item \\#"},
           {"In C#", "# In C#"},
           // Lists: the reader's markers replaced, numbers counted from the first.
           {"\u2022 bread\n\u2022 # milk", "- bread\n- \\# milk"},
           {"3) three\n7) four", "3. three\n4. four"},
           {"1. one\nb. mixed", "- one\n- mixed"},
           {"1. 1990. A year", "1. 1990\\. A year"},
           // Paragraphs that only look like structure stay as written.
           {"# not a heading", "\\# not a heading"},
           {"###### six", "\\###### six"},
           {"####### seven is text", "####### seven is text"},
           {"#hashtag stays a tag", "#hashtag stays a tag"},
           {"1. not a list", "1\\. not a list"},
           {"12) nor this", "12\\) nor this"},
           {"1234567890. too long to be a number", "1234567890. too long to be a number"},
           {"2024.05 is a date", "2024.05 is a date"},
           {"- a dash", "\\- a dash"},
           {"-5 degrees", "-5 degrees"},
           {"+ plus\n* star", "\\+ plus\n\\* star"},
           {"*emphasis* is the user's", "*emphasis* is the user's"},
           {"> not a quote", "\\> not a quote"},
           {"Words\n===", "Words\n\\==="},
           {"Words\n--", "Words\n\\--"},
           {"***\n_ _ _", "\\***\n\\_ _ _"},
           {"```\n~~~ code", "\\```\n\\~~~ code"},
           {"  # indented", "  \\# indented"},
           // A block rewritten since the import is a paragraph again.
           {"\u2022 bread\n\u2022 cheese", "\u2022 bread\n\u2022 cheese"},
           // Blank lines between blocks are kept as they were; line ends become "\n".
           {"Getting there\n \n\n\n1. x", "## Getting there\n \n\n\n1\\. x"},
           {"\nGetting there\r\n\r\nText\n", "\n## Getting there\n\nText\n"},
       }) {
    EXPECT_EQ(textBlocksToMarkdown(c.text, kStyles), c.markdown) << c.text;
  }
}

// Without styles the text is the user's own Markdown and goes out exactly as written.
TEST(TextBlockMarkdown, TextWithoutStylesIsUnchanged) {
  for (const std::string text :
       {"", "# Mine\r\n\r\n1. mine\n  \n", "Getting there\n\n> quoted\n"}) {
    EXPECT_EQ(textBlocksToMarkdown(text, {}), text);
  }
}

// Read back by a Markdown reader, the structure is the document's and the rest its words.
TEST(TextBlockMarkdown, ReadsBackAsTheDocumentHadIt) {
  const std::string markdown = textBlocksToMarkdown(
      "Getting there\n\n# not a heading\n1. not a list\n\n3) three\n7) four", kStyles);
  const auto blocks = markdownToPortableText(markdown, "p");
  ASSERT_EQ(blocks.size(), 4U) << markdown;
  EXPECT_EQ(blocks[0].at("style"), "h2");
  EXPECT_EQ(blocks[1].at("style"), "normal");
  EXPECT_FALSE(blocks[1].contains("listItem"));
  EXPECT_EQ(blocks[1].at("children").at(0).at("text"), "# not a heading\n1. not a list");
  for (const std::size_t i : {2U, 3U}) {
    EXPECT_EQ(blocks[i].at("listItem"), "number");
    EXPECT_EQ(blocks[i].at("listStart"), 3);
  }
  EXPECT_EQ(blocks[3].at("children").at(0).at("text"), "four");
}

}  // namespace
}  // namespace tolvara

// A post's text as Markdown: the headings and lists its document had, and nothing more.
#include "text/text_block_markdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <memory>

#include "text/markdown_to_portable_text.h"
#include "util/json.h"
#include "util/whitespace.h"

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
    {.text = "\u201CA tree is *known* by its fruit.\u201D", .kind = TextBlockKind::quote},
    {.text = "\u201CPick when it parts\nfrom the branch.\u201D", .kind = TextBlockKind::quote},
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
           // Quotations: a block quote in place of the marks around the words.
           {"\u201CPick when it parts\nfrom the branch.\u201D",
            "> Pick when it parts\n> from the branch."},
           {"\u201CA tree is *known* by its fruit.\u201D", "> A tree is \\*known\\* by its fruit."},
           {"\u201CPick when it parts\nfrom the branch\u201D",
            "\u201CPick when it parts\nfrom the branch\u201D"},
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
           {"*emphasis* is a word", "\\*emphasis\\* is a word"},
           {"> not a quote", "\\> not a quote"},
           {"Words\n===", "Words\n\\==="},
           {"Words\n--", "Words\n\\--"},
           {"***\n_ _ _", "\\*\\*\\*\n\\_ \\_ \\_"},
           {"```\n~~~ code", "\\`\\`\\`\n\\~\\~\\~ code"},
           // Leading blanks would make code, or continue a list above: Markdown drops them.
           {"  # indented", "\\# indented"},
           {"    code?\n    no", "code?\n    no"},
           // Inline constructs stay words; an http(s) address stays a link to itself.
           {"[1]: x and a_b", "\\[1\\]: x and a\\_b"},
           {"<!-- & &amp; | ~", "\\<!-- & \\&amp; \\| \\~"},
           {"see https://example.com/a_b.", "see <https://example.com/a_b>."},
           {"www.example.com, ftp://x, a@b.co", "www\\.example.com, ftp\\://x, a@b.co"},
           // A block rewritten since the import is a paragraph again.
           {"\u2022 bread\n\u2022 cheese", "\u2022 bread\n\u2022 cheese"},
           // Blank lines between blocks are kept as they were; line ends become "\n".
           {"Getting there\n \n\n\n1. x", "## Getting there\n \n\n\n1\\. x"},
           {"\nGetting there\r\n\r\nText\n", "\n## Getting there\n\nText\n"},
       }) {
    EXPECT_EQ(textBlocksToMarkdown(c.text, kStyles), c.markdown) << c.text;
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

// What a blog shows of Markdown, read with cmark-gfm and the GitHub extensions blogs render: the
// words of each heading ("h2:"), paragraph ("p:") and list item ("li:"), line breaks as "\n",
// and every node the words should not have made (emphasis, code, HTML, a table, a footnote, a
// quote, an image, a link that does not go where its words say: only an address shown as
// itself, or an e-mail address, is a link).
struct Shown {
  std::vector<std::string> blocks;
  std::vector<std::string> foreign;
};

std::string wordsOf(cmark_node* node) {
  std::string out;
  for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
    switch (cmark_node_get_type(child)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
      case CMARK_NODE_HTML_INLINE:
        out += cmark_node_get_literal(child);
        break;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
        out += '\n';
        break;
      default:
        out += wordsOf(child);
    }
  }
  return out;
}

Shown shownOf(const std::string& markdown) {
  cmark_gfm_core_extensions_ensure_registered();
  const int options = CMARK_OPT_FOOTNOTES;
  std::unique_ptr<cmark_parser, void (*)(cmark_parser*)> parser(cmark_parser_new(options),
                                                                cmark_parser_free);
  for (const char* name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"}) {
    cmark_parser_attach_syntax_extension(parser.get(), cmark_find_syntax_extension(name));
  }
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  std::unique_ptr<cmark_node, void (*)(cmark_node*)> root(cmark_parser_finish(parser.get()),
                                                          cmark_node_free);
  Shown shown;
  std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> iter(cmark_iter_new(root.get()),
                                                          cmark_iter_free);
  for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
    if (event != CMARK_EVENT_ENTER) continue;
    cmark_node* node = cmark_iter_get_node(iter.get());
    const std::string type = cmark_node_get_type_string(node);
    if (type == "heading") {
      shown.blocks.push_back("h" + std::to_string(cmark_node_get_heading_level(node)) + ":" +
                             wordsOf(node));
    } else if (type == "paragraph") {
      const std::string parent = cmark_node_get_type_string(cmark_node_parent(node));
      const char* kind = parent == "item" ? "li:" : parent == "block_quote" ? "q:" : "p:";
      shown.blocks.push_back(kind + wordsOf(node));
    } else if (type == "link") {
      const std::string url = cmark_node_get_url(node);
      if (url != wordsOf(node) && url != "mailto:" + wordsOf(node)) {
        shown.foreign.push_back("link to " + url);
      }
    } else if (type != "document" && type != "list" && type != "item" && type != "block_quote" &&
               type != "text" && type != "softbreak" && type != "linebreak") {
      shown.foreign.push_back(type);
    }
  }
  return shown;
}

// The blocks a reader of `text` saw, as `shownOf` names them, when none is styled.
std::vector<std::string> paragraphsOf(const std::string& text) {
  std::vector<std::string> blocks;
  std::string block;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = trimSpace(std::string_view(text).substr(start, end - start));
    if (!line.empty()) {
      block += (block.empty() ? "p:" : "\n") + line;
    } else if (!block.empty()) {
      blocks.push_back(block);
      block.clear();
    }
    start = end + 1;
  }
  if (!block.empty()) blocks.push_back(block);
  return blocks;
}

// Words a document showed, in a paragraph, a heading, a list item and a quotation: a blog shows the
// same words, and nothing in them becomes a link, a picture, HTML or formatting.
TEST(TextBlockMarkdown, ABlogShowsTheDocumentsWordsAndNothingElse) {
  const auto check = [](const std::string& words) {
    SCOPED_TRACE(words);
    const auto expect = [&](const std::string& text, const TextBlockStyles& styles,
                            const std::vector<std::string>& blocks) {
      const std::string markdown = textBlocksToMarkdown(text, styles);
      const Shown shown = shownOf(markdown);
      EXPECT_EQ(shown.blocks, blocks) << markdown;
      EXPECT_EQ(shown.foreign, std::vector<std::string>{}) << markdown;
    };
    // A document with no heading and no list: nothing is styled, and still only words.
    expect(words, {}, paragraphsOf(words));
    // A paragraph among styled blocks.
    const TextBlockStyles title{{.text = "Title", .kind = TextBlockKind::heading, .level = 1}};
    std::vector<std::string> blocks{"h1:Title"};
    for (const std::string& block : paragraphsOf(words)) blocks.push_back(block);
    expect("Title\n\n" + words, title, blocks);
    if (words.find('\n') != std::string::npos) return;
    // A heading, and a list item.
    expect(words, {{.text = trimSpace(words), .kind = TextBlockKind::heading, .level = 2}},
           {"h2:" + trimSpace(words)});
    const std::string list = "\u2022 " + words + "\n\u2022 next";
    expect(list, {{.text = list, .kind = TextBlockKind::list}},
           {"li:" + trimSpace(words), "li:next"});
    // A quotation, between the marks its plain text has.
    const std::string quote = "\u201C" + trimSpace(words) + "\u201D";
    expect(quote, {{.text = quote, .kind = TextBlockKind::quote}}, {"q:" + trimSpace(words)});
  };
  // Control: plain words pass unchanged.
  check("Plain words, nothing more.");
  ASSERT_FALSE(::testing::Test::HasFailure());
  EXPECT_EQ(textBlocksToMarkdown("Plain words, nothing more.", {{.text = "x"}}),
            "Plain words, nothing more.");

  for (const std::string words : {
           // Definitions that vanish and turn later words into links or notes.
           "[1]: https://tracker.example/p\n\nSee [1] and [1][] and [x].",
           "[x]: <https://tracker.example/p> \"title\"\nAnd [x]",
           "[^1]: a footnote that moves\n\nA claim[^1].",
           // HTML blocks and inline HTML, comments hiding the rest, tags the tag filter drops.
           "<!-- everything after this is hidden\n\nSecret words.",
           "<img src=x onerror=alert(1)>",
           "<div>\n*not emphasis*\n</div>",
           "Inline <span>html</span>, <b onmouseover=x>bold</b> and <script>x</script>",
           "<https://example.com> and <mail@example.com>",
           // Tables, with and without outer pipes.
           "| a | b |\n| - | - |\n| 1 | 2 |",
           "a | b\n--|--\nc | d",
           // Code: indented, tabbed, fenced, spans.
           "    indented like code",
           "\tTabbed like code",
           "```js\ncode\n```",
           "`code` and ``more`` and ~~~",
           // Links and pictures written inline.
           "[text](javascript:alert(1)) and [t](https://evil.example \"x\")",
           "![](https://tracker.example/pixel.gif) ![alt][ref]",
           "www.example.com and WWW.example.org are bare addresses",
           "mail@example.com, mailto:a@b.co and xmpp:me@example.com",
           "ftp://files.example/x",
           "An address https://example.com/a_b*c_d?x=1&y=2 (in brackets https://x.example/p).",
           // Emphasis, strike-through, entities, escapes, breaks.
           "*stars* and _underscores_ and **strong** and ~~gone~~ and ~one~",
           "&amp; &#38; &#x26; &copy; stay as typed, & alone too",
           "A backslash \\* before a star, \\\\ two, and at the end \\",
           "Hard  \nbreak",
           // Block starts.
           "- [ ] a task",
           "[ ] not a task either",
           "Title\n===",
           "Title\n---",
           "> a quote",
           "# a heading ##",
           "1. one",
           "12) twelve",
           "---",
           "* * *",
           "+ plus",
       }) {
    check(words);
  }
}

}  // namespace
}  // namespace tolvara

#include <gtest/gtest.h>

#include <map>

#include "document_description.h"
#include "documents/html_reader.h"

namespace tolvara {
namespace {

using testing_support::describe;
using Lines = std::vector<std::string>;

const QByteArray kPng("\x89PNG\r\n\x1a\n", 8);

// Pictures "a.png" and "b.png" exist; anything else is missing; "boom.png" throws.
std::optional<QByteArray> fakePictures(const std::string& reference) {
  if (reference == "boom.png") throw std::runtime_error("disk on fire");
  if (reference == "a.png" || reference == "dir/b.png") return kPng;
  return std::nullopt;
}

struct Case {
  const char* name;
  std::string html;
  Lines blocks;
  Lines warnings;
};

TEST(HtmlBlockReader, ReadsBlocksPicturesAndWarnings) {
  const Case cases[] = {
      {"inline elements join one paragraph",
       "<p>Hello <b>world</b></p><p></p>",
       {"P Hello world"},
       {}},
      {"script, style and nav are skipped",
       "<head><title>T</title></head><body><script>x()</script><nav>Menu</nav><p>Body</p></body>",
       {"P Body"},
       {}},
      {"empty list items are dropped", "<ul><li>One</li><li> </li></ul>", {"LI \u2022 One"}, {}},
      {"ordered lists count from start",
       "<ol start=\"3\"><li>A</li><li>B</li></ol><ol start=\"x\"><li>C</li></ol>",
       {"LI 3. A", "LI 4. B", "LI 1. C"},
       {}},
      {"a nested list ends the item's text",
       "<ul><li>Outer<ol><li>Inner</li></ol>after</li></ul>",
       {"LI \u2022 Outer", "LI 1. Inner", "P after"},
       {}},
      {"a picture inside text follows its paragraph",
       "<p>Before <img src=\"a.png\" alt=\"A\"> after</p>",
       {"P Before after", "IMG image/png alt=A name=a.png"},
       {}},
      {"a picture alone comes in place",
       "<p><img src=\"dir/b.png\"></p><p>Text</p>",
       {"IMG image/png alt=- name=b.png", "P Text"},
       {}},
      {"links show their address unless the text does",
       "<p><a href=\"https://x.org/r\">read more</a>, <a href=\"https://x.org\">https://x.org</a>, "
       "<a href=\"x.org\">x.org site</a>, <a href=\"mailto:a@b.c\">mail</a></p>",
       {"P read more (https://x.org/r), https://x.org, x.org site, mail"},
       {}},
      {"a link around a block gets no address",
       "<div>Go <a href=\"https://x.org/a\">see<div>inside</div></a></div>",
       {"P Go see", "P inside"},
       {}},
      {"headings are single lines with a level",
       "<h3>Two<br>lines</h3><h1> </h1>",
       {"H3 Two lines"},
       {}},
      {"a figure's caption stands for a lost picture",
       "<figure><img src=\"gone.png\"><figcaption>Lost one</figcaption></figure>",
       {"P Lost one"},
       {"1 picture was left out (missing, on the web, or in a format that cannot be posted)"}},
      {"a figure's caption is the alt text of a picture without one",
       "<figure><img src=\"a.png\" alt=\" \"><figcaption>Cap</figcaption><p>More</p></figure>",
       {"IMG image/png alt=Cap name=a.png", "P More"},
       {}},
      {"a linked picture in a figure is taken once",
       "<figure><a href=\"a.png\"><img src=\"a.png\" "
       "alt=\"A\"></a><figcaption>C</figcaption></figure>",
       {"IMG image/png alt=A name=a.png"},
       {}},
      {"tables become one paragraph per row",
       "<table><caption>Cap</caption><tr><th>Name</th><th>N</th></tr><tr><td> </td><td></td></tr>"
       "<tr><td>Apples<br>red</td><td>3</td></tr></table>",
       {"P Name | N", "P Apples red | 3"},
       {"1 table was turned into plain text"}},
      {"video and sound are counted",
       "<video src=v.mp4></video><audio></audio><p>x</p>",
       {"P x"},
       {"2 video or sound clips were left out"}},
      {"pre keeps its line breaks",
       "<pre>  line one\n    line two\n</pre>",
       {"P line one\nline two"},
       {}},
      {"data addresses decode, with white space inside base64",
       "<img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"one\">"
       "<img src=\"data:image/png;base64,iVBO Rw0K\nGgo=\" alt=\"two\">"
       "<img src=\"data:image/png,%89PNG%0D%0A%1A%0A\">"
       "<img src=\"data:image/png;base64,!!!!\"><img src=\"data:nocomma\">",
       {"IMG image/png alt=one name=-", "IMG image/png alt=two name=-",
        "IMG image/png alt=- name=-"},
       {"2 pictures were left out (missing, on the web, or in a format that cannot be posted)"}},
      {"SVG pictures use their link",
       "<svg><image xlink:href=\"a.png\"/><image href=\"gone.png\"/><rect/></svg>",
       {"IMG image/png alt=- name=a.png"},
       {"1 picture was left out (missing, on the web, or in a format that cannot be posted)"}},
      {"a loader that throws counts as missing, a blank source is ignored",
       "<img src=\"boom.png\"><img src=\"  \"><img>",
       {},
       {"1 picture was left out (missing, on the web, or in a format that cannot be posted)"}},
      {"pictures that cannot be posted are left out",
       "<img src=\"data:image/svg+xml,<svg/>\">",
       {},
       {"1 picture was left out (missing, on the web, or in a format that cannot be posted)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HtmlBlockReader reader;
    reader.read(c.html, fakePictures);
    EXPECT_EQ(describe(reader.blocks()), c.blocks);
    EXPECT_EQ(reader.warnings(), c.warnings);
  }
}

TEST(HtmlBlockReader, CountsRunOnAcrossReadsOfOneReader) {
  HtmlBlockReader reader;
  reader.read(
      "<h1>One</h1><p>Open paragraph <img src=\"gone.png\"><table><tr><td>x</td></tr></table>");
  reader.read("<h1>Two</h1><img src=\"gone2.png\"><video></video>");
  EXPECT_EQ(describe(reader.blocks()), (Lines{"H1 One", "P Open paragraph", "P x", "H1 Two"}));
  EXPECT_EQ(
      reader.warnings(),
      (Lines{"2 pictures were left out (missing, on the web, or in a format that cannot be posted)",
             "1 table was turned into plain text", "1 video or sound clip was left out"}));
}

TEST(HtmlBlockReader, SurvivesHostileNestingAndCounters) {
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<div><span>";
  deep += "deep text";
  HtmlBlockReader reader;
  reader.read(deep);
  reader.read("<ol start=\"9223372036854775807\"><li>a</li><li>b</li></ol>");
  const auto blocks = describe(reader.blocks());
  ASSERT_EQ(blocks.size(), 3U);
  EXPECT_EQ(blocks[0], "P deep text");
  EXPECT_EQ(blocks[1], "LI 9223372036854775807. a");
}

}  // namespace
}  // namespace tolvara

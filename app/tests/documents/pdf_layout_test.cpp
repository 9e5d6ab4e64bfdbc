// Layout of synthetic pages: characters placed where a PDF would put them, laid out into
// headings, paragraphs and pictures.
#include "documents/pdf_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "documents/document_fixtures.h"
#include "documents/pdf_reader.h"
#include "util/cancellation_signal.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

// One run of text on a line: every character half its size wide and its size high.
struct TextRun {
  double left;
  double top;
  std::string text;
  double size = 10;
  bool bold = false;
  int flags = 0;  // extra flags for every character
};

PdfPageContent page(int index, const std::vector<TextRun>& runs,
                    std::vector<PdfFigure> figures = {}, double width = 612, double height = 792) {
  PdfPageContent content;
  content.index = index;
  content.width = width;
  content.height = height;
  for (const TextRun& run : runs) {
    double x = run.left;
    bool space = !content.characters.empty();
    for (char32_t c : toUtf32(run.text)) {
      const double advance = run.size / 2;
      if (c == U' ') {
        space = true;
        x += advance;
        continue;
      }
      content.characters.insert(
          content.characters.end(),
          {static_cast<double>(c), x, run.top, x + advance, run.top + run.size, run.size,
           run.bold ? 700.0 : 400.0, static_cast<double>((space ? 1 : 0) | run.flags)});
      space = false;
      x += advance;
    }
  }
  content.figures = std::move(figures);
  return content;
}

// Lines of a paragraph, 12 points apart.
std::vector<TextRun> paragraph(double left, double top, const std::vector<std::string>& lines,
                               double size = 10) {
  std::vector<TextRun> runs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    runs.push_back({left, top + 12.0 * static_cast<double>(i), lines[i], size});
  }
  return runs;
}

std::vector<TextRun> operator+(std::vector<TextRun> a, const std::vector<TextRun>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

PdfFigure figure(double left, double top, double right, double bottom, std::uint32_t fingerprint,
                 std::optional<std::string> alt = std::nullopt) {
  PdfFigure f;
  f.left = left;
  f.top = top;
  f.right = right;
  f.bottom = bottom;
  f.bytes = QByteArray("\xFF\xD8\xFF", 3) + QByteArray::number(fingerprint);
  f.mimeType = "image/jpeg";
  f.fingerprint = fingerprint;
  f.alt = std::move(alt);
  return f;
}

// The document as short lines: "H1 text", "P text", "L item", "IMG alt" (or "IMG -").
std::vector<std::string> outline(const IngestedDocument& document) {
  std::vector<std::string> out;
  for (const DocumentBlock& block : document.blocks) {
    if (const auto* h = std::get_if<DocumentHeading>(&block)) {
      out.push_back("H" + std::to_string(h->level) + " " + h->text);
    } else if (const auto* p = std::get_if<DocumentParagraph>(&block)) {
      out.push_back((p->listItem ? "L " : "P ") + p->text);
    } else {
      const auto& image = std::get<DocumentImage>(block);
      out.push_back("IMG " + image.alt.value_or("-"));
    }
  }
  return out;
}

using Outline = std::vector<std::string>;

TEST(PdfLayout, ReadsTwoColumnsAfterTheTitleAndJoinsTheBrokenParagraph) {
  const auto runs =
      std::vector<TextRun>{{72, 60, "Rivers of the North", 18, true}} +
      paragraph(72, 100, {"The first river rises in the", "hills and ends at sea."}) +
      paragraph(72, 150, {"The second river is shorter and", "it turns north at the"}) +
      paragraph(330, 100, {"old mill near the bridge.", "It is cold."}) +
      paragraph(330, 150, {"The third river is dry."});
  const IngestedDocument document = layoutPdfPages({page(0, runs)});
  EXPECT_EQ(
      outline(document),
      (Outline{"H1 Rivers of the North", "P The first river rises in the hills and ends at sea.",
               "P The second river is shorter and it turns north at the old mill near the "
               "bridge. It is cold.",
               "P The third river is dry."}));
  EXPECT_EQ(document.pageCount, 1);
  EXPECT_TRUE(document.warnings.empty());
}

TEST(PdfLayout, JoinsAParagraphAcrossAPageOnlyWhenItDidNotEnd) {
  struct Case {
    std::string lastLine;
    std::string firstLineNextPage;
    Outline expected;
  };
  const std::vector<Case> cases = {
      {"and it went on to the",
       "harbour at night.",
       {"P It was late and it went on to the harbour at night."}},
      {"and it went on home.",
       "later it rained.",
       {"P It was late and it went on home.", "P later it rained."}},
      {"and it went on to the",
       "Harbour at night.",
       {"P It was late and it went on to the", "P Harbour at night."}},
      // A word hyphenated across the break is joined again.
      {"and it went on to the har-",
       "bour at night.",
       {"P It was late and it went on to the harbour at night."}},
  };
  for (const Case& c : cases) {
    const IngestedDocument document =
        layoutPdfPages({page(0, paragraph(72, 400, {"It was late", c.lastLine})),
                        page(1, paragraph(72, 100, {c.firstLineNextPage}))});
    EXPECT_EQ(outline(document), c.expected) << c.lastLine << " / " << c.firstLineNextPage;
  }
}

TEST(PdfLayout, AParagraphGoingOnOverThePageTakesOnlyItsContinuation) {
  // The continuation ends without a stop, and the paragraph after it starts in lower case: it is
  // measured from the continuation (below it on the same page), not from where the paragraph
  // began, so it stays a paragraph of its own.
  const IngestedDocument document =
      layoutPdfPages({page(0, paragraph(72, 400, {"It was late", "and it went on to the"})),
                      page(1, paragraph(72, 100, {"harbour at night"}) +
                                  paragraph(72, 300, {"boats came in slowly"}))});
  EXPECT_EQ(outline(document), (Outline{"P It was late and it went on to the harbour at night",
                                        "P boats came in slowly"}));
}

// Lines that open with a list marker are items of their own; an item's wrapped lines sit under
// its words and stay with it. Without markers the same lines are one paragraph (the control).
TEST(PdfLayout, EachListMarkerOpensAnItemOfItsOwn) {
  const auto runs = paragraph(72, 60, {"Bring these with you on the day", "when you come:"}) +
                    paragraph(72, 84, {"\u2022 Picking by row"}) +
                    std::vector<TextRun>{{72, 96, "\u2022 Secateurs sharpened the night before so"},
                                         {82, 108, "that every cut is clean and the wood"},
                                         {82, 120, "heals over before the rain."}} +
                    paragraph(72, 132,
                              {"\u2022 Hot soup at eleven", "1. Start with the dead wood",
                               "2. Open the centre", "3. Stop when a third is gone"}) +
                    paragraph(72, 200,
                              {"We meet at the gate at nine and walk",
                               "up the hill to the old trees", "together before the first cut."});
  EXPECT_EQ(outline(layoutPdfPages({page(0, runs)})),
            (Outline{"P Bring these with you on the day when you come:", "L \u2022 Picking by row",
                     "L \u2022 Secateurs sharpened the night before so that every cut is clean "
                     "and the wood heals over before the rain.",
                     "L \u2022 Hot soup at eleven", "L 1. Start with the dead wood",
                     "L 2. Open the centre", "L 3. Stop when a third is gone",
                     "P We meet at the gate at nine and walk up the hill to the old trees "
                     "together before the first cut."}));

  // A wrapped line of running text that happens to open with a number or a dash stays in its
  // paragraph; only a bullet or the first item of a list ("1.", "a.") opens one.
  const auto prose = paragraph(72, 60,
                               {"The crates were counted twice, and the year", "2. was",
                                "- what we expected", "- not more."});
  EXPECT_EQ(outline(layoutPdfPages({page(0, prose)})),
            (Outline{"P The crates were counted twice, and the year 2. was - what we expected - "
                     "not more."}));
}

// The same lists as LibreOffice writes them into a PDF: every item on its own.
TEST(PdfLayout, ListItemsOfAPdfMadeByAWordProcessorStaySeparate) {
  const Outline read = outline(readPdf(testing_support::fixtureBytes("orchard.pdf")));
  for (const char* item :
       {"L \u2022 Gloves that fit", "L \u2022 A flask of soup", "L 1. Start with the dead wood",
        "L 2. Open the centre of the tree", "L 3. Stop when a third is gone"}) {
    EXPECT_NE(std::find(read.begin(), read.end(), item), read.end()) << item;
  }
}

// The paragraph right after a list, with no gap above it, is not the last item's: it starts at
// the marker's indent or further out, where none of the item's own lines start.
TEST(PdfLayout, TheParagraphAfterAListWithoutAGapIsItsOwn) {
  const std::vector<TextRun> list = {{82, 60, "\u2022 Gloves that fit"},
                                     {82, 72, "\u2022 Secateurs sharpened the night before"},
                                     {92, 84, "so that every cut is clean."}};
  const Outline items{"L \u2022 Gloves that fit",
                      "L \u2022 Secateurs sharpened the night before so that every cut is clean."};
  const struct {
    const char* name;
    std::vector<TextRun> after;
    Outline read;
  } cases[] = {
      {"a gap above it (the control)",
       {{72, 110, "Tools go back to the shed."}},
       {"P Tools go back to the shed."}},
      {"at the margin, no gap",
       {{72, 96, "Tools go back to the shed."}},
       {"P Tools go back to the shed."}},
      {"at the marker's indent, no gap",
       {{82, 96, "Tools go back to the shed."}},
       {"P Tools go back to the shed."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outline expected = items;
    expected.insert(expected.end(), c.read.begin(), c.read.end());
    EXPECT_EQ(outline(layoutPdfPages({page(0, list + c.after)})), expected);
  }

  // As LibreOffice exports it: a list item and the paragraph after it, no gap between them.
  const Outline orchard = outline(readPdf(testing_support::fixtureBytes("orchard.pdf")));
  const Outline harvest = outline(readPdf(testing_support::fixtureBytes("harvest.pdf")));
  for (const auto& [read, item, next] :
       {std::tuple{&orchard, "L \u2022 Label the crates", "P Tools go back to the shed."},
        std::tuple{&harvest, "L 3. Hot soup at noon",
                   "P After lunch the pickers who want to stay help with the sorting, which goes "
                   "faster than anyone expects once the tables are set up in a line, and the "
                   "children who came along usually end up in charge of the labels. We stop when "
                   "the last crate is weighed or when the light goes, whichever comes first."}}) {
    const auto found = std::find(read->begin(), read->end(), item);
    if (found == read->end() || found + 1 == read->end()) {
      ADD_FAILURE() << item << " is not an item of its own followed by a block";
      continue;
    }
    // What follows the shed in orchard.pdf is an indented quotation: its own business here.
    EXPECT_EQ(found[1].substr(0, std::string_view(next).size()), next);
  }
}

TEST(PdfLayout, JoinsAWordHyphenatedAtALineEnd) {
  const IngestedDocument document = layoutPdfPages(
      {page(0, paragraph(72, 100, {"The committee met on a cold win-", "ter morning to vote."}))});
  EXPECT_EQ(outline(document), (Outline{"P The committee met on a cold winter morning to vote."}));
}

TEST(PdfLayout, LeavesOutRunningHeadersFootersAndPageNumbers) {
  struct Case {
    std::string name;
    int pages;
    std::vector<int> pagesWithHeader;
    bool headerKept;
  };
  const std::vector<Case> cases = {
      {"on 3 of 5 pages (threshold 2)", 5, {0, 2, 4}, false},
      {"on 1 of 2 pages", 2, {0}, true},
      {"on both of 2 pages", 2, {0, 1}, false},
      {"on 2 of 6 pages (threshold 3)", 6, {0, 3}, true},
      {"on 3 of 6 pages", 6, {0, 3, 5}, false},
      {"on the one page", 1, {0}, true},
  };
  for (const Case& c : cases) {
    std::vector<PdfPageContent> pages;
    for (int p = 0; p < c.pages; ++p) {
      std::vector<TextRun> runs =
          paragraph(72, 300, {"Body text of page " + std::to_string(p + 1) + "."});
      if (std::find(c.pagesWithHeader.begin(), c.pagesWithHeader.end(), p) !=
          c.pagesWithHeader.end()) {
        runs.push_back({72, 30, "The Harbour Gazette " + std::to_string(2000 + p)});
      }
      pages.push_back(page(p, runs));
    }
    const IngestedDocument document = layoutPdfPages(pages);
    const Outline lines = outline(document);
    const auto headers = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("Gazette") != std::string::npos;
    });
    EXPECT_EQ(headers, c.headerKept ? static_cast<long>(c.pagesWithHeader.size()) : 0) << c.name;
    EXPECT_EQ(lines.size() - static_cast<std::size_t>(headers), static_cast<std::size_t>(c.pages))
        << c.name;
  }
}

TEST(PdfLayout, LeavesOutPageNumbersEvenOnOnePage) {
  struct Case {
    std::string footer;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"7", false},         {"- 12 -", false}, {"Page 3 of 10", false}, {"page 4/9", false},
      {"xiv", false},       {"IV", false},     {"Chapter One 5", true}, {"Price 5 euros", true},
      {"Page seven", true},
  };
  for (const Case& c : cases) {
    const IngestedDocument document = layoutPdfPages(
        {page(0, paragraph(72, 300, {"Body text."}) + std::vector<TextRun>{{280, 750, c.footer}})});
    EXPECT_EQ(outline(document).size(), c.kept ? 2u : 1u) << c.footer;
  }
}

TEST(PdfLayout, WritesTheLeftOutLinesAndDecorationsToTheDebugLog) {
  std::vector<std::string> logged;
  const Logger log("pdf", [&](LogLevel level, std::string_view, std::string_view message,
                              const std::exception*) {
    if (level == LogLevel::debug) logged.emplace_back(message);
  });
  std::vector<PdfPageContent> pages;
  for (int p = 0; p < 2; ++p) {
    pages.push_back(page(p, paragraph(72, 300, {"Body."}) + std::vector<TextRun>{{280, 760, "3"}},
                         {figure(20, 10, 80, 40, 77)}));
  }
  (void)layoutPdfPages(pages, log);
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "PDF: 2 running header, footer or page number line(s) left out",
                        "PDF: 2 repeated decoration(s) left out"}));
}

TEST(PdfLayout, FindsHeadingLevelsBySizeAndWeight) {
  const auto runs = std::vector<TextRun>{{72, 50, "Annual Review", 18, true}} +
                    paragraph(72, 90,
                              {"Body text that sets the body size for this page and more.",
                               "A second line of body text follows the first line here."}) +
                    std::vector<TextRun>{{72, 140, "Our Members", 14, false}} +
                    paragraph(72, 170,
                              {"More body text sits under the second heading of the page.",
                               "And it goes on for another line of body text as well."}) +
                    std::vector<TextRun>{{72, 220, "Rowing in Winter", 10, true}} +
                    paragraph(72, 250,
                              {"Even more body text sits under the bold heading of the page.",
                               "It also goes on for another line of text here too."}) +
                    std::vector<TextRun>{{72, 300, "Bold but a sentence.", 10, true}} +
                    paragraph(72, 330,
                              {"Closing body text of the page comes here at the end.",
                               "With a final line of body text to finish the page."}) +
                    std::vector<TextRun>{
                        {72, 380,
                         "one two three four five six seven eight nine ten eleven twelve thirteen "
                         "fourteen fifteen sixteen seventeen eighteen nineteen twenty twentyone",
                         18, false}};
  const Outline lines = outline(layoutPdfPages({page(0, runs, {}, 1400)}));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "H1 Annual Review");
  EXPECT_EQ(lines[2], "H2 Our Members");
  EXPECT_EQ(lines[4], "H3 Rowing in Winter");
  EXPECT_EQ(lines[6], "P Bold but a sentence.");
  EXPECT_EQ(lines[8].substr(0, 6), "P one ");  // 21 words is never a heading
}

TEST(PdfLayout, AFourLineBlockIsNeverAHeading) {
  const auto runs = paragraph(72, 100, {"Large", "type", "over four", "lines"}, 18) +
                    paragraph(72, 300, {"Body text of the page that is long enough to count."});
  EXPECT_EQ(outline(layoutPdfPages({page(0, runs)})),
            (Outline{"P Large type over four lines",
                     "P Body text of the page that is long enough to count."}));
}

TEST(PdfLayout, TakesACaptionAsAltTextAndPlacesThePictureAfterItsMention) {
  const auto runs = paragraph(72, 80, {"An opening paragraph about boats."}) +
                    paragraph(72, 120, {"As FIGURE 2 shows, the hull is long."}) +
                    paragraph(72, 160, {"The crew trains every morning."}) +
                    std::vector<TextRun>{{72, 412, "Figure 2: The long hull"}} +
                    paragraph(72, 460, {"A closing paragraph."});
  const IngestedDocument document = layoutPdfPages({page(0, runs, {figure(72, 200, 300, 400, 1)})});
  EXPECT_EQ(outline(document),
            (Outline{"P An opening paragraph about boats.",
                     "P As FIGURE 2 shows, the hull is long.", "IMG Figure 2: The long hull",
                     "P The crew trains every morning.", "P A closing paragraph."}));
  const auto& image = std::get<DocumentImage>(document.blocks[2]);
  EXPECT_EQ(image.name, "Page 1 picture");
  EXPECT_EQ(image.mimeType, "image/jpeg");
}

TEST(PdfLayout, KeepsThePicturesOwnAltAndPlacesItAfterTheBlockBeforeIt) {
  const auto runs = paragraph(72, 80, {"Nothing mentions it here."}) +
                    std::vector<TextRun>{{72, 412, "Figure 3. A caption"}} +
                    paragraph(72, 460, {"After the picture."});
  const IngestedDocument document =
      layoutPdfPages({page(0, runs, {figure(72, 200, 300, 400, 1, "  A hull\nfrom above ")})});
  EXPECT_EQ(outline(document), (Outline{"P Nothing mentions it here.", "IMG A hull from above",
                                        "P After the picture."}));
}

TEST(PdfLayout, LeavesOutDecorationsRepeatedOnManyPages) {
  std::vector<PdfPageContent> pages;
  for (int p = 0; p < 4; ++p) {
    std::vector<PdfFigure> figures = {figure(500, 20, 580, 60, 7)};  // a logo in the top margin
    if (p < 2) figures.push_back(figure(100, 300, 500, 600, 9));     // a large picture mid-page
    pages.push_back(
        page(p, paragraph(72, 200, {"Text of page " + std::to_string(p + 1) + "."}), figures));
  }
  const Outline lines = outline(layoutPdfPages(pages));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "IMG -"), 2);
  EXPECT_EQ(lines.size(), 6u);
}

TEST(PdfLayout, WarnsAboutScannedPagesAndEmptyDocuments) {
  const auto scanned = [](int index) {
    PdfPageContent content = page(index, {}, {figure(0, 0, 500, 600, 100u + index)});
    content.largestImageShare = 0.6;
    return content;
  };
  const auto text = [](int index) {
    return page(index, paragraph(72, 100, {"Words on this page."}));
  };
  const std::string allScanned =
      "This PDF has no text layer: its pages are scanned pictures. TOLVARA cannot read words "
      "from pictures (there is no text recognition), so there is nothing to make a thread from.";
  struct Case {
    std::string name;
    std::vector<PdfPageContent> pages;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"first page scanned",
       {scanned(0), text(1)},
       {"Page 1 is a scanned picture without a text layer; its words are left out."}},
      {"two pages scanned",
       {scanned(0), text(1), scanned(2)},
       {"Pages 1, 3 are scanned pictures without a text layer; their words are left out."}},
      {"every page scanned", {scanned(0), scanned(1)}, {allScanned}},
      {"no pages", {}, {"This PDF has no text to read."}},
      {"pages without text",
       {page(0, {}), page(1, {{72, 100, "a b"}})},
       {"This PDF has no text to read."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layoutPdfPages(c.pages).warnings, c.warnings) << c.name;
  }
  const IngestedDocument oneScanned = layoutPdfPages({scanned(0), text(1)});
  // A page without blocks hangs its picture on the next block.
  EXPECT_EQ(outline(oneScanned), (Outline{"P Words on this page.", "IMG -"}));
  const IngestedDocument none = layoutPdfPages({});
  EXPECT_TRUE(none.blocks.empty());
  EXPECT_EQ(none.pageCount, 0);
}

TEST(PdfLayout, WarnsWhenMuchTextHasNoCharacterMap) {
  // Ten characters, of which the first two or three come from a font without a character map.
  for (const auto& [unmapped, warned] :
       std::vector<std::pair<std::string, bool>>{{"ab", false}, {"abc", true}}) {
    const std::string rest = std::string("abcdefghij").substr(unmapped.size());
    const std::vector<TextRun> runs = {{72, 100, unmapped, 10, false, pdfCharNoUnicodeMap},
                                       {200, 100, rest}};
    const auto warnings = layoutPdfPages({page(0, runs)}).warnings;
    EXPECT_EQ(warnings,
              warned ? std::vector<std::string>{"Some of the text uses fonts without a character "
                                                "map, so parts of it may read as nonsense; check "
                                                "the parts before posting."}
                     : std::vector<std::string>{})
        << unmapped;
  }
}

TEST(PdfLayout, DropsNumberOnlyBlocksUnlessAPictureHangsOnThem) {
  const auto runs = paragraph(72, 300, {"12.5, 13"}) + paragraph(72, 500, {"Text."});
  EXPECT_EQ(outline(layoutPdfPages({page(0, runs)})), (Outline{"P Text."}));
  const IngestedDocument withFigure =
      layoutPdfPages({page(0, paragraph(72, 100, {"2024"}), {figure(72, 200, 300, 400, 1)})});
  EXPECT_EQ(outline(withFigure), (Outline{"P 2024", "IMG -"}));
  const IngestedDocument onlyFigure = layoutPdfPages({page(0, {}, {figure(72, 200, 300, 400, 1)})});
  EXPECT_EQ(outline(onlyFigure), (Outline{"IMG -"}));
}

TEST(PdfLayout, IgnoresCharactersWithEmptyInvertedOrNonNumericBoxes) {
  PdfPageContent content = page(0, paragraph(72, 100, {"Kept words."}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> bad = {
      {'X', 200, 100, 200, 110, 10, 400, 0},  // empty
      {'X', 210, 110, 205, 100, 10, 400, 0},  // inverted
      {'X', nan, 100, 215, 110, 10, 400, 0},
      {'X', -inf, 100, inf, 110, 10, 400, 0},
  };
  // Good boxes with numbers that are no character, size or flags: the replacement character.
  content.characters.insert(content.characters.end(), {nan, 230, 100, 235, 110, nan, nan, nan});
  content.characters.insert(content.characters.end(), {1e300, 300, 100, 305, 110, 10, 400, -5});
  for (const auto& c : bad) content.characters.insert(content.characters.end(), c.begin(), c.end());
  content.characters.push_back(1);  // a stray number: not a whole character
  EXPECT_EQ(outline(layoutPdfPages({content})), (Outline{"P Kept words.", "P \uFFFD", "P \uFFFD"}));
}

TEST(PdfLayout, OrdersFiguresWithInvertedOrHugeBoxes) {
  const IngestedDocument document = layoutPdfPages(
      {page(0, paragraph(72, 100, {"Text."}),
            {figure(226, 471, 566, -1e308, 1), figure(194, 345, 562, 386, 2),
             figure(-1.7e308, 10, -1e308, 20, 3), figure(1e308, 10, 1.7e308, 20, 4)})});
  EXPECT_EQ(document.blocks.size(), 5u);
}

TEST(PdfLayout, DropsTextDrawnInsideAPicture) {
  const auto runs =
      paragraph(72, 100, {"Outside."}) + std::vector<TextRun>{{120, 250, "Inside label"}};
  EXPECT_EQ(outline(layoutPdfPages({page(0, runs, {figure(100, 200, 300, 300, 1)})})),
            (Outline{"P Outside.", "IMG -"}));
}

// A staircase of one-character blocks, each a little lower and further right: every split of
// the reading order takes one block off, 20,000 deep.
TEST(PdfLayout, AStaircaseOfTinyBlocksIsOrderedWithoutDeepSplits) {
  PdfPageContent stairs;
  stairs.width = 200'000;
  stairs.height = 400'000;
  const int steps = 20'000;
  for (int i = 0; i < steps; ++i) {
    const double x = 6.0 * i;
    const double y = 100 + 15.0 * i;
    stairs.characters.insert(stairs.characters.end(),
                             {static_cast<double>('a' + i % 8), x, y, x + 5, y + 10, 10, 400, 1});
  }
  const IngestedDocument document = layoutPdfPages({stairs});
  ASSERT_EQ(document.blocks.size(), static_cast<std::size_t>(steps));
  EXPECT_EQ(std::get<DocumentParagraph>(document.blocks.front()).text, "a");
  EXPECT_EQ(std::get<DocumentParagraph>(document.blocks.back()).text,
            std::string(1, static_cast<char>('a' + (steps - 1) % 8)));
}

TEST(PdfLayout, ACancelStopsTheLayout) {
  CancellationSignal cancel;
  cancel.cancel();
  EXPECT_THROW((void)layoutPdfPages({page(0, {{72, 100, "Words"}})}, Logger("pdf"), &cancel),
               OperationCancelledException);
}

}  // namespace
}  // namespace tolvara

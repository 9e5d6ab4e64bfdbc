#include <gtest/gtest.h>

#include "documents/thread_builder.h"

namespace tolvara {
namespace {

DocumentBlock H(const std::string& text) {
  return DocumentHeading{text, 1};
}
DocumentBlock P(const std::string& text) {
  return DocumentParagraph{text, false};
}
DocumentBlock L(const std::string& text) {
  return DocumentParagraph{text, true};
}
DocumentBlock I(const std::string& name) {
  return DocumentImage{QByteArray("GIF89a"), "image/gif", std::nullopt, name};
}
std::string text(char letter, int length) {
  return std::string(static_cast<size_t>(length), letter);
}

// A part as its text and the names of its pictures.
struct Part {
  std::string text;
  std::vector<std::string> pictures;
  bool operator==(const Part&) const = default;
};

void PrintTo(const Part& part, std::ostream* out) {
  *out << "{\"" << part.text << "\"";
  for (const auto& name : part.pictures) *out << ", " << name;
  *out << "}";
}

std::vector<Part> partsOf(const DocumentThread& thread) {
  std::vector<Part> parts;
  for (const auto& part : thread.parts) {
    Part described{part.text, {}};
    for (const auto& picture : part.pictures)
      described.pictures.push_back(picture.name.value_or("?"));
    parts.push_back(described);
  }
  return parts;
}

TEST(DocumentThreadBuilder, CutsDocumentsIntoParts) {
  const std::string a = text('a', 100), b = text('b', 100), c = text('c', 100);
  const std::string one = text('1', 10), two = text('2', 10), para = text('p', 10);
  const std::string long400 = text('x', 400);
  const struct {
    const char* name;
    std::vector<DocumentBlock> blocks;
    int maxLength;
    std::vector<Part> parts;
  } cases[] = {
      {"empty document", {}, 500, {}},
      {"only empty blocks", {H("  "), P(""), L("\n")}, 500, {}},
      {"paragraphs packed up to the limit",
       {P(a), P(b), P(c)},
       250,
       {{a + "\n\n" + b, {}}, {c, {}}}},
      {"paragraphs exactly at the limit", {P(a), P(b)}, 202, {{a + "\n\n" + b, {}}}},
      {"list items joined by one line break",
       {L(one), L(two), P(para)},
       21,
       {{one + "\n" + two, {}}, {para, {}}}},
      {"list items and a paragraph in one part",
       {L(one), L(two), P(para)},
       100,
       {{one + "\n" + two + "\n\n" + para, {}}}},
      {"a heading keeps a long paragraph",
       {H("Title"), P(long400)},
       250,
       {{"Title\n\n" + long400, {}}}},
      {"a long paragraph stands alone, unsplit",
       {P(a), P(long400), P(b)},
       250,
       {{a, {}}, {long400, {}}, {b, {}}}},
      {"every heading starts a part",
       {P(a), H("One"), H("Two"), P(b)},
       500,
       {{a, {}}, {"One", {}}, {"Two\n\n" + b, {}}}},
      {"a picture before any text joins the first part",
       {I("first"), P(a), P(b)},
       150,
       {{a, {"first"}}, {b, {}}}},
      {"only pictures give one part without text", {I("x"), I("y")}, 500, {{"", {"x", "y"}}}},
      {"a picture stays with the paragraph before it",
       {P(a), I("after-a"), P(long400)},
       250,
       {{a, {"after-a"}}, {long400, {}}}},
      {"a list item after a heading needs the heading's separator",
       {H("H"), L(one), L(two)},
       500,
       {{"H\n\n" + one + "\n" + two, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto thread =
        buildDocumentThread(IngestedDocument{c.blocks, {}, std::nullopt}, c.maxLength);
    EXPECT_EQ(partsOf(thread), c.parts);
  }
}

TEST(DocumentThreadBuilder, CountsLengthInUtf16UnitsAndPictures) {
  // Each emoji is two UTF-16 units and four bytes: 50 of them are 100 units.
  std::string emoji;
  for (int i = 0; i < 50; ++i) emoji += "\U0001F600";
  const auto thread = buildDocumentThread(
      IngestedDocument{{P(emoji), I("a"), P(emoji), I("b"), I("c")}, {}, std::nullopt}, 202);
  ASSERT_EQ(thread.parts.size(), 1U);
  EXPECT_EQ(thread.imageCount(), 3U);
  EXPECT_EQ(buildDocumentThread(IngestedDocument{{P(emoji), P(emoji)}, {}, std::nullopt}, 201)
                .parts.size(),
            2U);
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {

// Each part names its headings, with their levels, and its runs of list items, as they stand in
// its text; a list cut by a new part is two lists.
TEST(DocumentThreadBuilder, PartsNameTheirHeadingsAndLists) {
  const IngestedDocument document{
      {DocumentHeading{"Trip", 1}, P("Intro."), DocumentHeading{"Packing", 2}, L("\u2022 bread"),
       L("\u2022 tea"), P("Then."), L("1. go"), L("2. " + text('x', 60))},
      {},
      std::nullopt};
  const auto thread = buildDocumentThread(document, 60);
  ASSERT_EQ(thread.parts.size(), 3U);
  using K = TextBlockKind;
  EXPECT_EQ(thread.parts[0].text, "Trip\n\nIntro.");
  EXPECT_EQ(thread.parts[0].styles,
            (TextBlockStyles{{.text = "Trip", .kind = K::heading, .level = 1}}));
  EXPECT_EQ(thread.parts[1].text, "Packing\n\n\u2022 bread\n\u2022 tea\n\nThen.\n\n1. go");
  EXPECT_EQ(thread.parts[1].styles,
            (TextBlockStyles{{.text = "Packing", .kind = K::heading, .level = 2},
                             {.text = "\u2022 bread\n\u2022 tea", .kind = K::list},
                             {.text = "1. go", .kind = K::list}}));
  EXPECT_EQ(thread.parts[2].styles,
            (TextBlockStyles{{.text = "2. " + text('x', 60), .kind = K::list}}));
}

// A numbered list and a bulleted one that follow each other are two lists, and so are two
// numbered lists where the numbers start again: each keeps its kind and its numbers. Items that
// go on (bullets, numbers counting up) stay one list.
TEST(DocumentThreadBuilder, ListsOfTwoKindsStayTwoLists) {
  const IngestedDocument document{{L("1. dig"), L("2. plant"), L("\u2022 spade"), L("\u2022 rake"),
                                   L("3. water"), L("1. again"), L("2. more"), P("Done.")},
                                  {},
                                  std::nullopt};
  const auto thread = buildDocumentThread(document, 500);
  ASSERT_EQ(thread.parts.size(), 1U);
  using K = TextBlockKind;
  EXPECT_EQ(thread.parts[0].text,
            "1. dig\n2. plant\n\n\u2022 spade\n\u2022 rake\n\n3. water\n\n1. again\n2. "
            "more\n\nDone.");
  EXPECT_EQ(thread.parts[0].styles,
            (TextBlockStyles{{.text = "1. dig\n2. plant", .kind = K::list},
                             {.text = "\u2022 spade\n\u2022 rake", .kind = K::list},
                             {.text = "3. water", .kind = K::list},
                             {.text = "1. again\n2. more", .kind = K::list}}));
}

// A quotation reads as one where quote blocks are not shown, between the marks an article's
// quote gets there, and its part names it so that a blog shows a quote block; one that already
// stands between marks keeps its own.
TEST(DocumentThreadBuilder, QuotationsStandBetweenMarksAndAreNamed) {
  const auto quote = [](const std::string& text) { return DocumentParagraph{text, false, true}; };
  const IngestedDocument document{{P("They say:"), quote("Prune in winter."),
                                   quote("\u201CPick\nwhen ripe.\u201D"), P("Done.")},
                                  {},
                                  std::nullopt};
  const auto thread = buildDocumentThread(document, 500);
  ASSERT_EQ(thread.parts.size(), 1U);
  EXPECT_EQ(thread.parts[0].text,
            "They say:\n\n\u201CPrune in winter.\u201D\n\n\u201CPick\nwhen ripe.\u201D\n\nDone.");
  using K = TextBlockKind;
  EXPECT_EQ(thread.parts[0].styles,
            (TextBlockStyles{{.text = "\u201CPrune in winter.\u201D", .kind = K::quote},
                             {.text = "\u201CPick\nwhen ripe.\u201D", .kind = K::quote}}));
}

}  // namespace
}  // namespace tolvara

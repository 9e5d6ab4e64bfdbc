// The Word reader on packages made for each rule, and on a document written by python-docx.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "documents/document_fixtures.h"
#include "documents/docx_reader.h"
#include "documents/docx_test_package.h"

namespace tolvara {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::fixtureBytes;
using testing_support::pngBytes;
using testing_support::wordPackage;
using testing_support::zipPackage;

// One line per block: "H2 Boats", "P text", "L 1. item", "Q quotation", "I image/png [alt] name".
std::vector<std::string> describe(const IngestedDocument& document) {
  std::vector<std::string> out;
  for (const auto& block : document.blocks) {
    if (const auto* h = std::get_if<DocumentHeading>(&block)) {
      out.push_back("H" + std::to_string(h->level) + " " + h->text);
    } else if (const auto* p = std::get_if<DocumentParagraph>(&block)) {
      out.push_back((p->listItem ? "L " : p->quote ? "Q " : "P ") + p->text);
    } else if (const auto* i = std::get_if<DocumentImage>(&block)) {
      out.push_back("I " + i->mimeType + " [" + i->alt.value_or("-") + "] " +
                    i->name.value_or("-"));
    }
  }
  return out;
}

std::vector<std::string> read(const std::string& body,
                              const std::map<std::string, std::string>& parts = {}) {
  return describe(readDocx(wordPackage(body, parts)));
}

std::string run(const std::string& inner) {
  return "<w:r>" + inner + "</w:r>";
}
std::string text(const std::string& t) {
  return run("<w:t xml:space=\"preserve\">" + t + "</w:t>");
}
std::string para(const std::string& content, const std::string& pPr = {}) {
  return "<w:p>" + (pPr.empty() ? std::string() : "<w:pPr>" + pPr + "</w:pPr>") + content +
         "</w:p>";
}
std::string styled(const std::string& style, const std::string& t) {
  return para(text(t), "<w:pStyle w:val=\"" + style + "\"/>");
}
std::string listed(const std::string& numId, int level, const std::string& t) {
  return para(text(t), "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) +
                           "\"/><w:numId w:val=\"" + numId + "\"/></w:numPr>");
}
std::string picture(const std::string& rId, const std::string& descr = {}) {
  return run("<w:drawing><wp:inline><wp:docPr id=\"1\" name=\"P\"" +
             (descr.empty() ? std::string() : " descr=\"" + descr + "\"") +
             "/><a:graphic><a:graphicData><a:blip r:embed=\"" + rId +
             "\"/></a:graphicData></a:graphic></wp:inline></w:drawing>");
}
std::string relationships(const std::string& inner) {
  return "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         inner + "</Relationships>";
}
std::string relationship(const std::string& id, const std::string& target,
                         const std::string& mode = {}) {
  return "<Relationship Id=\"" + id + "\" Type=\"image\" Target=\"" + target + "\"" +
         (mode.empty() ? std::string() : " TargetMode=\"" + mode + "\"") + "/>";
}
std::string styles(const std::string& inner) {
  return "<?xml version=\"1.0\"?><w:styles "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
         inner + "</w:styles>";
}
std::string style(const std::string& id, const std::string& name, const std::string& more = {}) {
  return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" +
         more + "</w:style>";
}
std::string numbering(const std::string& inner) {
  return "<?xml version=\"1.0\"?><w:numbering "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
         inner + "</w:numbering>";
}
std::string abstractNum(const std::string& id, const std::vector<std::string>& formats) {
  std::string levels;
  for (std::size_t i = 0; i < formats.size(); ++i)
    levels += "<w:lvl w:ilvl=\"" + std::to_string(i) + "\"><w:numFmt w:val=\"" + formats[i] +
              "\"/></w:lvl>";
  return "<w:abstractNum w:abstractNumId=\"" + id + "\">" + levels + "</w:abstractNum>";
}
std::string num(const std::string& id, const std::string& abstractId) {
  return "<w:num w:numId=\"" + id + "\"><w:abstractNumId w:val=\"" + abstractId + "\"/></w:num>";
}

std::string readFailure(const std::string& bytes) {
  try {
    (void)readDocx(bytes);
  } catch (const DocumentReadException& e) {
    return e.message();
  }
  return "(read)";
}

const char* const kNotZip = "This Word file is damaged: it is not a ZIP package.";
const char* const kNoDocument = "This Word file has no readable word/document.xml.";
const char* const kTooLarge = "This Word file is too large to read.";

TEST(DocxReader, ReadsADocumentWrittenByWordTools) {
  const auto document = readDocx(fixtureBytes("harbour.docx").toStdString());
  EXPECT_THAT(describe(document),
              ElementsAre("H1 Harbour report", "H1 Boats", "P The harbour holds twelve boats.",
                          "L 1. Sail boats", "L 2. Motor boats", "L \u2022 Rowing boats",
                          "I image/png [Figure 1: The red buoy] image1.png", "H2 Moorings",
                          "P Name | Age", "P Ann | 31", "I image/png [A blue flag] image2.png"));
  EXPECT_THAT(document.warnings, ElementsAre("1 table was turned into plain text"));
  EXPECT_FALSE(document.pageCount);
  const auto& red = std::get<DocumentImage>(document.blocks[6]);
  EXPECT_TRUE(red.bytes.startsWith("\x89PNG"));
}

TEST(DocxReader, RefusesWhatIsNoReadableWordPackage) {
  const std::string whole = fixtureBytes("harbour.docx").toStdString();
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
      "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
      "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
      "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
      "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
      "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
      "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
      "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">]>"
      "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>&lol9;</w:t></w:r></w:p></w:body>"
      "</w:document>";
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"plain text", "Dear reader, this is no Word file.", kNotZip},
      {"empty file", "", kNotZip},
      {"cut in half", whole.substr(0, whole.size() / 2), kNotZip},
      {"no main document", zipPackage({{"word/styles.xml", styles("")}}), kNoDocument},
      {"main document folder only", zipPackage({{"word/document.xml/", ""}}), kNoDocument},
      {"main document not XML", zipPackage({{"word/document.xml", "<w:document><w:body"}}),
       kNoDocument},
      {"entity expansion", zipPackage({{"word/document.xml", laughs}}), kNoDocument},
      // Zip bombs: a few kilobytes that inflate past what any Word part holds.
      {"main document inflating to 65 MB",
       testing_support::wordPackage(para(text("Hi")) + std::string(65 << 20, ' ')), kTooLarge},
      {"styles inflating to 65 MB",
       testing_support::wordPackage(para(text("Hi")),
                                    {{"word/styles.xml", styles("") + std::string(65 << 20, ' ')}}),
       kTooLarge},
  };
  for (const auto& c : cases) EXPECT_EQ(readFailure(c.bytes), c.message) << c.what;
}

TEST(DocxReader, PackagesOfMorePartsThanAnyWordFileAreRefused) {
  std::vector<std::pair<std::string, std::string>> many{
      {"word/document.xml", testing_support::wordDocumentXml(para(text("Hello")))}};
  for (int i = 1; i < 10000; ++i) many.emplace_back("word/media/x" + std::to_string(i), "");
  EXPECT_THAT(describe(readDocx(testing_support::storedZip(many))), ElementsAre("P Hello"));
  many.emplace_back("word/media/one-more", "");
  EXPECT_EQ(readFailure(testing_support::storedZip(many)), kTooLarge);
}

TEST(DocxReader, OptionalPartsThatAreBrokenReadAsAbsent) {
  // Unparsable styles and numbering, and a document-type declaration in the relationships:
  // headings come from the style ids alone, lists get bullets, pictures are not found.
  const auto blocks =
      read(styled("Heading3", "Tides") + listed("1", 0, "Early") + para(picture("rId1")),
           {{"word/styles.xml", "<w:styles"},
            {"word/numbering.xml", "not xml"},
            {"word/_rels/document.xml.rels", "<!DOCTYPE r [<!ENTITY x \"media/a.png\">]>" +
                                                 relationships(relationship("rId1", "&x;"))},
            {"word/media/a.png", pngBytes()}});
  EXPECT_THAT(blocks, ElementsAre("H3 Tides", "L \u2022 Early"));
  // Bad UTF-8 in a part is replaced, not a failure.
  EXPECT_THAT(read(para(text("caf\xC3 au lait"))), ElementsAre("P caf\uFFFD au lait"));
}

TEST(DocxReader, HeadingLevels) {
  const std::string s =
      styles(style("H2", "heading 2") + style("Mine", "My Heading", "<w:basedOn w:val=\"H2\"/>") +
             style("H7", "Heading 7") +
             style("Deep", "Deep", "<w:pPr><w:outlineLvl w:val=\"4\"/></w:pPr>") +
             style("Odd", "heading 12") + style("Loop", "Loop", "<w:basedOn w:val=\"Loop\"/>"));
  const auto blocks = read(
      styled("H2", "Two") + styled("Mine", "Based on two") + styled("H7", "Seven") +
          styled("Deep", "Outline five") +
          para(text("Outline nine"), "<w:outlineLvl w:val=\"8\"/>") +
          para(text("Body outline"), "<w:outlineLvl w:val=\"9\"/>") +
          styled("Odd", "Not a heading") + styled("Loop", "Loops") + styled("Heading4", "Id only") +
          styled("Title", "Title id") + styled("Subtitle", "Subtitle id") +
          styled("heading5", "Lower-case id") + styled("H2", "Line") +
          para(text("one") + run("<w:br/>") + text("two"), "<w:pStyle w:val=\"H2\"/>"),
      {{"word/styles.xml", s}});
  EXPECT_THAT(blocks, ElementsAre("H2 Two", "H2 Based on two", "H7 Seven", "H5 Outline five",
                                  "H9 Outline nine", "P Body outline", "P Not a heading", "P Loops",
                                  "H4 Id only", "H1 Title id", "H2 Subtitle id", "P Lower-case id",
                                  "H2 Line", "H2 one two"));
}

TEST(DocxReader, ListMarkersCountPerListAndLevel) {
  const std::string n =
      numbering(abstractNum("0", {"decimal", "decimal"}) + abstractNum("1", {"lowerLetter"}) +
                abstractNum("2", {"upperLetter", "none"}) + num("10", "0") + num("11", "1") +
                num("12", "2") + num("13", "99"));
  std::string body = listed("10", 0, "one") + listed("10", 0, "two") + listed("10", 1, "two.a") +
                     listed("10", 0, "three") + para(text("between")) + listed("10", 1, "after") +
                     listed("10", 0, "four") + listed("12", 0, "A") + listed("12", 1, "none") +
                     listed("13", 0, "unknown abstract") + listed("77", 0, "undefined") +
                     listed("10", 5, "undefined level");
  for (int i = 0; i < 27; ++i) body += listed("11", 0, "x");
  const auto blocks = read(body, {{"word/numbering.xml", n}});
  ASSERT_EQ(blocks.size(), 39u);
  EXPECT_THAT(
      std::vector<std::string>(blocks.begin(), blocks.begin() + 12),
      ElementsAre("L 1. one", "L 2. two", "L 1. two.a", "L 3. three", "P between", "L 1. after",
                  "L 4. four", "L A. A", "L \u2022 none", "L \u2022 unknown abstract",
                  "L \u2022 undefined", "L \u2022 undefined level"));
  EXPECT_EQ(blocks[12], "L a. x");
  EXPECT_EQ(blocks[37], "L z. x");
  EXPECT_EQ(blocks[38], "L a. x");
}

// Word's list styles ("List Bullet", "List Number") carry the numbering, and a paragraph in them
// none of its own; a style based on one inherits it. The paragraph may still set its level, or
// leave the list with numbering 0.
TEST(DocxReader, ListStylesCarryTheNumbering) {
  const std::string n = numbering(abstractNum("0", {"decimal", "lowerLetter"}) +
                                  abstractNum("1", {"bullet"}) + num("10", "0") + num("11", "1"));
  const std::string numPr = "<w:pPr><w:numPr><w:numId w:val=\"10\"/></w:numPr></w:pPr>";
  const std::string s =
      styles(style("ListNumber", "List Number", numPr) +
             style("ListBullet", "List Bullet",
                   "<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"11\"/></w:numPr>"
                   "</w:pPr>") +
             style("Steps", "Steps", "<w:basedOn w:val=\"ListNumber\"/>") +
             style("Loop", "Loop", "<w:basedOn w:val=\"Loop\"/>"));
  const std::string body =
      styled("Normal", "plain (control)") + styled("ListNumber", "one") +
      para(text("one.a"),
           "<w:pStyle w:val=\"ListNumber\"/><w:numPr><w:ilvl w:val=\"1\"/>"
           "</w:numPr>") +
      styled("Steps", "two") + styled("ListBullet", "dot") +
      para(text("out of the list"),
           "<w:pStyle w:val=\"ListBullet\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId "
           "w:val=\"0\"/></w:numPr>") +
      para(text("own list"),
           "<w:pStyle w:val=\"ListBullet\"/><w:numPr><w:ilvl w:val=\"0\"/>"
           "<w:numId w:val=\"10\"/></w:numPr>") +
      styled("Loop", "loop");
  EXPECT_THAT(read(body, {{"word/numbering.xml", n}, {"word/styles.xml", s}}),
              ElementsAre("P plain (control)", "L 1. one", "L a. one.a", "L 2. two", "L \u2022 dot",
                          "P out of the list", "L 3. own list", "P loop"));
}

// Saved by LibreOffice with its list paragraphs in Word's form (numbering in the styles only),
// and quotes in the "Quote" style and one based on it.
TEST(DocxReader, ReadsListStylesOfADocumentSavedByAWordProcessor) {
  const auto document = readDocx(fixtureBytes("orchard.docx").toStdString());
  EXPECT_THAT(
      describe(document),
      ElementsAre("H1 Pruning day", "H1 What to bring",
                  "P Everyone who comes should have these with them.", "L \u2022 Gloves that fit",
                  "L \u2022 Secateurs, sharpened the night before so that every cut is "
                  "clean and the wood heals over before the rain comes",
                  "L \u2022 A flask of soup", "H1 How we prune", "L 1. Start with the dead wood",
                  "L 2. Open the centre of the tree", "L 3. Stop when a third is gone",
                  "L \u2022 Label the crates", "P Tools go back to the shed.",
                  "Q Prune in winter, and the tree thanks you in spring.",
                  "Q A tree is known by its fruit.", "P We finish at four."));
}

// Quotations in the styles a word processor has for them, saved by LibreOffice: its own
// "Quotations", Word's "Quote" and "Intense Quote", a style based on "Quote", and a quotation over
// two lines. The paragraphs around them are plain (the control).
TEST(DocxReader, QuotationStylesMakeQuotations) {
  const auto document = readDocx(fixtureBytes("quotes.docx").toStdString());
  EXPECT_THAT(
      describe(document),
      ElementsAre(
          "P What the growers say.", "Q Prune in winter, and the tree thanks you in spring.",
          "Q A tree is known by its fruit.",
          "Q The best time to plant a tree was twenty years ago.", "Q The second best time is now.",
          "Q Pick when it parts\nfrom the branch at a lift.", "P We finish at four."));
}

TEST(DocxReader, RunContent) {
  struct Case {
    const char* what;
    std::string content;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"tab between texts", run("<w:t>a</w:t><w:tab/><w:t>b</w:t>"), "P a b"},
      {"tab stop in run properties",
       run("<w:rPr><w:tabs><w:tab w:val=\"left\"/></w:tabs></w:rPr><w:t>a</w:t>"), "P a"},
      {"page and column breaks",
       text("a") + run("<w:br w:type=\"page\"/><w:br w:type=\"column\"/>") + text("b"), "P ab"},
      {"wrapping break", text("a") + run("<w:br/>") + text("b") + run("<w:cr/>") + text("c"),
       "P a\nb\nc"},
      {"no-break hyphen", text("well") + run("<w:noBreakHyphen/>") + text("known"), "P well-known"},
      {"deleted text", text("kept ") + "<w:del><w:r><w:delText>gone</w:delText></w:r></w:del>",
       "P kept"},
      {"inserted text and hyperlink",
       "<w:ins>" + text("new ") + "</w:ins><w:hyperlink r:id=\"x\">" + text("link") +
           "</w:hyperlink>",
       "P new link"},
      {"field code and result",
       run("<w:fldChar w:fldCharType=\"begin\"/>") + run("<w:instrText> PAGE </w:instrText>") +
           text("7"),
       "P 7"},
      {"text box",
       text("outside") + run("<w:pict><v:shape><v:textbox><w:txbxContent>" + para(text("inside")) +
                             "</w:txbxContent></v:textbox></v:shape></w:pict>"),
       "P outside"},
      {"alternate content takes the choice",
       run("<mc:AlternateContent><mc:Choice Requires=\"wps\"><w:t>choice</w:t></mc:Choice>"
           "<mc:Fallback><w:t>fallback</w:t></mc:Fallback></mc:AlternateContent>"),
       "P choice"},
      {"alternate content without choice",
       run("<mc:AlternateContent><mc:Fallback><w:t>fallback</w:t></mc:Fallback>"
           "</mc:AlternateContent>"),
       "P fallback"},
      {"references and symbols",
       text("note") + run("<w:footnoteReference w:id=\"1\"/><w:sym w:char=\"F04A\"/>"), "P note"},
      {"simple field and smart tag",
       "<w:fldSimple w:instr=\"DATE\">" + text("today") + "</w:fldSimple><w:smartTag>" +
           text(" here") + "</w:smartTag>",
       "P today here"},
  };
  for (const auto& c : cases) EXPECT_THAT(read(para(c.content)), ElementsAre(c.expected)) << c.what;
  // Empty paragraphs and containers: nothing; content controls and custom XML are walked.
  EXPECT_THAT(read(para("") + "<w:sdt><w:sdtPr/><w:sdtContent>" + para(text("in control")) +
                   "</w:sdtContent></w:sdt><w:customXml>" + para(text("custom")) +
                   "</w:customXml><w:bookmarkStart w:id=\"0\"/><w:sectPr/>"),
              ElementsAre("P in control", "P custom"));
}

TEST(DocxReader, PicturesInsideAndOutsideThePackage) {
  const std::string rels = relationships(
      relationship("rId1", "media/image1.png") + relationship("rId2", "media/drawing.emf") +
      relationship("rId3", "media/drawing2.wmf") +
      relationship("rId4", "https://example.com/x.png", "External") +
      relationship("rId5", "../media/a.png") + relationship("rId6", "/word/media/image1.png") +
      relationship("rId7", "media/missing.png") + relationship("rId8", "media/huge.png"));
  // A PNG whose header claims 100000 by 100000 pixels (with the header's checksum right).
  std::string huge = pngBytes();
  huge.replace(16, 8, std::string("\x00\x01\x86\xA0\x00\x01\x86\xA0", 8));
  const auto crc =
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17));
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
  const std::map<std::string, std::string> parts = {
      {"word/_rels/document.xml.rels", rels},
      {"word/media/image1.png", pngBytes()},
      {"word/media/drawing.emf", std::string("\x01\x00\x00\x00\x6C\x00\x00\x00", 8)},
      {"word/media/drawing2.wmf", std::string("\xD7\xCD\xC6\x9A", 4)},
      {"media/a.png", pngBytes()},
      {"word/media/huge.png", huge}};
  {
    const auto document = readDocx(wordPackage(para(picture("rId1", "  Map  ")), parts));
    EXPECT_THAT(describe(document), ElementsAre("I image/png [Map] image1.png"));
    EXPECT_THAT(document.warnings, IsEmpty());
  }
  {
    const auto document = readDocx(wordPackage(
        para(text("Maps") + picture("rId2") + picture("rId3") + picture("rId4") + picture("rId5") +
             picture("rId6") + picture("unknown") + picture("rId7") + picture("rId8")) +
            para(run("<w:pict><v:shape><v:imagedata r:id=\"rId1\" "
                     "o:title=\"Old\"/></v:shape></w:pict>")),
        parts));
    EXPECT_THAT(describe(document),
                ElementsAre("P Maps", "I image/png [-] a.png", "I image/png [-] image1.png",
                            "I image/png [Old] image1.png"));
    EXPECT_THAT(document.warnings,
                ElementsAre("4 pictures are in a format that cannot be posted (such as a Word "
                            "drawing) and were left out",
                            "1 linked picture was left out: they are not inside the file"));
  }
  {
    const auto document = readDocx(
        wordPackage(para(picture("rId2")) + para(picture("rId4")) + para(picture("rId4")), parts));
    EXPECT_THAT(document.warnings,
                ElementsAre("1 picture is in a format that cannot be posted (such as a Word "
                            "drawing) and was left out",
                            "2 linked pictures were left out: they are not inside the file"));
  }
}

TEST(DocxReader, CaptionsBecomeDescriptions) {
  const std::map<std::string, std::string> parts = {
      {"word/_rels/document.xml.rels", relationships(relationship("rId1", "media/image1.png"))},
      {"word/media/image1.png", pngBytes()},
      {"word/styles.xml", styles(style("Cap", "caption"))}};
  const std::string bare = para(picture("rId1"));
  const std::string described = para(picture("rId1", "Chart"));
  const std::string longCaption = "Figure 2: " + std::string(300, 'x');
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"caption after",
       bare + para(text("Figure 1: Sales by region")),
       {"I image/png [Figure 1: Sales by region] image1.png"}},
      {"caption before, any case and dash",
       para(text("fig. 12 \u2013 Layout")) + bare + para(text("after")),
       {"I image/png [fig. 12 \u2013 Layout] image1.png", "P after"}},
      {"too long to be a caption",
       bare + para(text(longCaption)),
       {"I image/png [-] image1.png", "P " + longCaption}},
      {"too long but in a caption style",
       bare + styled("Cap", longCaption),
       {"I image/png [" + longCaption + "] image1.png"}},
      {"caption style beside a description",
       described + styled("Caption", "Q3 sales"),
       {"I image/png [Chart] image1.png"}},
      {"no picture beside it",
       para(text("intro")) + para(text("Photo 2. Harbour")),
       {"P intro", "P Photo 2. Harbour"}},
      {"not a caption pattern",
       bare + para(text("Figures: 3")),
       {"I image/png [-] image1.png", "P Figures: 3"}},
      {"two captions around one picture",
       para(text("Image 1: first")) + bare + para(text("Image 1: second")),
       {"I image/png [Image 1: first] image1.png"}},
      {"caption after a removed caption",
       bare + para(text("Chart 1: one")) + para(text("Chart 2: two")),
       {"I image/png [Chart 1: one] image1.png"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.body, parts), c.expected) << c.what;
}

TEST(DocxReader, TablesBecomeRowsOfText) {
  const auto cell = [](const std::string& content) { return "<w:tc>" + content + "</w:tc>"; };
  const auto row = [](const std::string& cells) { return "<w:tr>" + cells + "</w:tr>"; };
  const std::string nested = "<w:tbl>" + row(cell(para(text("inner")))) + "</w:tbl>";
  const auto document = readDocx(wordPackage(
      "<w:tbl><w:tblPr/>" + row(cell(para(text("Name"))) + cell(para(text("Age")))) +
      row(cell(para(text("Ann"))) + cell(para(text("31")))) +
      row(cell(para("")) + cell(para(text("  ")))) +
      row(cell(para(text("two")) + para(text("lines") + run("<w:br/>") + text("here"))) +
          cell(para(text("outer")) + nested)) +
      row(cell(listed("1", 0, "not a list") + styled("Heading1", "not a heading"))) + "</w:tbl>" +
      "<w:tbl>" + row(cell(para(text("second")))) + "</w:tbl>"));
  EXPECT_THAT(describe(document),
              ElementsAre("P Name | Age", "P Ann | 31", "P two lines here | outer inner",
                          "P not a list not a heading", "P second"));
  EXPECT_THAT(document.warnings, ElementsAre("2 tables were turned into plain text"));
}

}  // namespace
}  // namespace tolvara

// Documents made to cost far more than their size, read through the import entry on the worker
// the application uses: deep nesting, pictures taken once per level, Markdown shapes the Markdown
// library handles in quadratic time, pictures that claim too many pixels, and documents over
// their size, output and time budgets; and a Cancel stops every reader.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <atomic>

#include "document_description.h"
#include "documents/document_budget.h"
#include "documents/document_images.h"
#include "documents/document_ingest.h"
#include "documents/docx_test_package.h"
#include "documents/html_reader.h"
#include "documents/plain_readers.h"
#include "util/cancellation_signal.h"

namespace tolvara {
namespace {

using testing_support::describe;
using testing_support::zipPackage;
using Lines = std::vector<std::string>;

std::string repeat(std::string_view piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

QByteArray bytesOf(const std::string& text) {
  return QByteArray::fromStdString(text);
}

QByteArray epubWithChapter(const std::string& chapter) {
  return bytesOf(zipPackage(
      {{"META-INF/container.xml",
        "<container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles></container>"},
       {"content.opf",
        "<package><manifest><item id=\"c\" href=\"c.xhtml\" "
        "media-type=\"application/xhtml+xml\"/></manifest><spine><itemref idref=\"c\"/></spine>"
        "</package>"},
       {"c.xhtml", chapter}}));
}

// Reads through the import entry, on its worker, and waits for the document.
IngestedDocument ingest(const QByteArray& bytes, const std::string& name,
                        std::shared_ptr<CancellationSignal> cancel = nullptr) {
  return ingestDocument(bytes, name, std::nullopt, {}, nullptr, std::move(cancel)).result();
}

std::string failureOf(const QByteArray& bytes, const std::string& name,
                      std::shared_ptr<CancellationSignal> cancel = nullptr) {
  try {
    (void)ingest(bytes, name, std::move(cancel));
  } catch (const DocumentReadException& e) {
    return e.message();
  } catch (const OperationCancelledException&) {
    return "cancelled";
  }
  return "read";
}

std::uint32_t crc32(const char* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= static_cast<unsigned char>(data[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

QByteArray png(int width, int height) {
  return bytesOf(testing_support::pngBytes(width, height));
}

TEST(HostileDocuments, DeepNestingReadsAsFlattenedTextOnTheWorker) {
  // Past the HTML library's stack when freed (spans), and hours of its scope scans (divs).
  const std::string spans = repeat("<span>", 400'000) + "deep text";
  const std::string divs = repeat("<div>", 250'000) + "deep text";
  const struct {
    const char* what;
    QByteArray bytes;
    std::string name;
  } cases[] = {
      {"web page of spans", bytesOf(spans), "deep.html"},
      {"web page of divs", bytesOf(divs), "deep.htm"},
      {"Markdown with inline HTML", bytesOf("# Title\n\n" + spans), "deep.md"},
      {"EPUB chapter", epubWithChapter("<html><body>" + spans + "</body></html>"), "deep.epub"},
  };
  for (const auto& c : cases) {
    const IngestedDocument document = ingest(c.bytes, c.name);
    const Lines blocks = describe(document.blocks);
    ASSERT_FALSE(blocks.empty()) << c.what;
    EXPECT_EQ(blocks.back(), "P deep text") << c.what;
  }
}

TEST(HostileDocuments, NestingIsBoundedBeforeTheHtmlLibrary) {
  const std::string deep = repeat("<div>", kHtmlMaxNesting + 50);
  const struct {
    const char* what;
    std::string html;
    std::string expected;
  } cases[] = {
      {"shallow text is unchanged", "<div><p>a<p>b</div>", "<div><p>a<p>b</div>"},
      {"tags past the limit go, their text stays",
       repeat("<b>", kHtmlMaxNesting + 2) + "x" + repeat("</b>", kHtmlMaxNesting + 2),
       repeat("<b>", kHtmlMaxNesting) + "x" + repeat("</b>", kHtmlMaxNesting)},
      {"pictures and breaks stay at any depth", deep + "<img src=a.png><br>x",
       repeat("<div>", kHtmlMaxNesting) + "<img src=a.png><br>x"},
      {"paragraphs and items do not count", repeat("<p>x", 300) + "<div>y</div>",
       repeat("<p>x", 300) + "<div>y</div>"},
      {"closing an outer element ends the cut",
       deep + "</div>" + repeat("</div>", 200) + "<i>z</i>",
       repeat("<div>", kHtmlMaxNesting) + repeat("</div>", 151) + "<i>z</i>"},
      {"raw text and comments are not read for tags",
       deep + "<script><div><div></script><!-- <div> --><i>q</i>",
       repeat("<div>", kHtmlMaxNesting) + "<script><div><div></script><!-- <div> -->q"},
      {"a quoted > inside a tag", deep + "<i title=\"a>b\">t</i>",
       repeat("<div>", kHtmlMaxNesting) + "t"},
  };
  for (const auto& c : cases) EXPECT_EQ(boundHtmlNesting(c.html), c.expected) << c.what;
}

TEST(HostileDocuments, APictureInsideNestedRowsOrFiguresIsTakenOnce) {
  const std::string picture = "<img src=\"a.png\" alt=\"A\">";
  std::atomic<int> loads{0};
  const ImageLoader loader = [&](const std::string& reference) -> std::optional<QByteArray> {
    ++loads;
    if (reference == "a.png") return png(4, 3);
    return std::nullopt;
  };
  const struct {
    const char* what;
    std::string html;
  } cases[] = {
      {"three nested tables", "<table><tr><td><table><tr><td><table><tr><td>" + picture +
                                  "</td></tr></table></td></tr></table></td></tr></table>"},
      {"nested figures", "<figure><figure><figure>" + picture + "</figure></figure></figure>"},
      {"a link inside a figure", "<figure><a href=\"https://x.example\">" + picture +
                                     "</a><figcaption>C</figcaption></figure>"},
      {"5000 nested tables", repeat("<table><tr><td>", 5000) + picture},
  };
  for (const auto& c : cases) {
    loads = 0;
    HtmlBlockReader reader;
    reader.read(c.html, loader);
    int pictures = 0;
    for (const auto& block : reader.blocks())
      pictures += std::holds_alternative<DocumentImage>(block);
    EXPECT_EQ(pictures, 1) << c.what;
    EXPECT_EQ(loads.load(), 1) << c.what;
  }
}

TEST(HostileDocuments, MarkdownShapesAreBoundedBeforeTheMarkdownLibrary) {
  const struct {
    const char* what;
    std::string markdown;
    std::string expected;
  } cases[] = {
      {"ordinary Markdown is unchanged", "> - a\n>   1. b\n| x | y |\n|---|---|\n",
       "> - a\n>   1. b\n| x | y |\n|---|---|\n"},
      {"markers past the limit go",
       repeat("- ", kMarkdownMaxLineMarkers + 5) + "x\n" + repeat("> ", 40) + "y",
       repeat("- ", kMarkdownMaxLineMarkers) + repeat(" ", 5) + "x\n" +
           repeat("> ", kMarkdownMaxLineMarkers) + repeat(" ", 8) + "y"},
      {"indentation past the limit goes", repeat(" ", 300) + "z",
       repeat(" ", kMarkdownMaxIndent) + "z"},
      {"a line of too many cells is escaped", repeat("a|", kMarkdownMaxTableCells + 1),
       repeat("a\\|", kMarkdownMaxTableCells + 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(boundMarkdownShapes(c.markdown), c.expected) << c.what;

  // Hostile files read as text: a list nested on one line and then continued, which the library
  // compares line by line with every open list, and a table of thousands of columns.
  const IngestedDocument lists =
      ingest(bytesOf(repeat("- ", 20'000) + "x\n" + repeat("y\n", 20'000)), "lists.md");
  ASSERT_FALSE(lists.blocks.empty());
  const IngestedDocument table =
      ingest(bytesOf(repeat("a|", 3000) + "\n" + repeat("-|", 3000) + "\n" + repeat("x\n", 300)),
             "wide.md");
  EXPECT_TRUE(table.warnings.empty()) << "the wide table was read as a table";
}

TEST(HostileDocuments, ThousandsOfPictureReferencesAreNotAllLookedFor) {
  std::atomic<int> loads{0};
  const ImageLoader loader = [&](const std::string&) -> std::optional<QByteArray> {
    ++loads;
    return std::nullopt;
  };
  const IngestedDocument document = readMarkdown(bytesOf(repeat("![a](b.png)", 14'000)), loader);
  EXPECT_LE(loads.load(), 2 * static_cast<int>(kDocumentMaxPictures));
  EXPECT_EQ(document.warnings,
            Lines{"14000 pictures were left out (missing, on the web, or in a format that cannot "
                  "be posted)"});
}

TEST(HostileDocuments, PicturesOverThePixelBudgetAreLeftOutBeforeDecoding) {
  // A PNG header claiming 100,000 x 100,000 pixels, with nothing behind it.
  QByteArray bomb = png(1, 1);
  bomb[16] = 0;
  bomb[17] = 1;
  bomb[18] = static_cast<char>(0x86);
  bomb[19] = static_cast<char>(0xA0);
  bomb[20] = 0;
  bomb[21] = 1;
  bomb[22] = static_cast<char>(0x86);
  bomb[23] = static_cast<char>(0xA0);
  const std::uint32_t crc = crc32(bomb.constData() + 12, 17);  // "IHDR" and its 13 bytes
  for (int i = 0; i < 4; ++i) bomb[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
  EXPECT_FALSE(postableImage(bomb)) << "a claimed 10-gigapixel picture was passed on";
  EXPECT_TRUE(postableImage(png(40, 30)));
  const std::string uri = "data:image/png;base64," + bomb.toBase64().toStdString();
  const struct {
    const char* what;
    QByteArray bytes;
    std::string name;
  } cases[] = {
      {"web page", bytesOf("<p>x</p><img src=\"" + uri + "\">"), "page.html"},
      {"Markdown", bytesOf("x\n\n![bomb](" + uri + ")"), "notes.md"},
      {"EPUB chapter", epubWithChapter("<p>x</p><img src=\"" + uri + "\"/>"), "book.epub"},
  };
  for (const auto& c : cases) {
    const IngestedDocument document = ingest(c.bytes, c.name);
    EXPECT_EQ(describe(document.blocks), Lines{"P x"}) << c.what;
  }
}

TEST(HostileDocuments, EveryReaderHasASizeAnOutputBudgetAndACancel) {
  // Over the size of a text file: refused before it is read.
  EXPECT_EQ(failureOf(QByteArray(kDocumentTextFileMaxBytes + 1, 'a'), "huge.txt"),
            "huge.txt is too large to read: TOLVARA reads files of this kind up to 20 MB.");

  // Within the size, past what a document hands on: its beginning, and a sentence saying so.
  const std::string paragraph = repeat("word ", 200) + "\n\n";
  const QByteArray longText = bytesOf(repeat(paragraph, 5000));  // 5 MB
  // A Word document stops reading soon after the budget, and hands on the same beginning.
  const QByteArray longWord = bytesOf(testing_support::wordPackage(
      repeat("<w:p><w:r><w:t>" + repeat("word ", 200) + "</w:t></w:r></w:p>", 5000)));
  for (const auto& [bytes, name] : std::vector<std::pair<QByteArray, std::string>>{
           {longText, "long.txt"}, {longWord, "long.docx"}}) {
    const IngestedDocument cut = ingest(bytes, name);
    std::size_t text = 0;
    for (const auto& block : cut.blocks) text += std::get<DocumentParagraph>(block).text.size();
    EXPECT_LE(text, kDocumentMaxTextBytes) << name;
    EXPECT_GT(text, kDocumentMaxTextBytes / 2) << name;
    EXPECT_EQ(cut.warnings, Lines{kDocumentCutWarning}) << name;
  }

  // One paragraph past the budget: its beginning, cut at a word and never inside a character.
  const std::string words = repeat("wörd ", 1'000'000);  // 6 MB on one line
  for (const auto& [bytes, name] : std::vector<std::pair<QByteArray, std::string>>{
           {bytesOf(words), "line.txt"},
           {bytesOf("<p>" + words + "</p>"), "line.html"},
           {bytesOf(words), "line.md"}}) {
    const IngestedDocument one = ingest(bytes, name);
    ASSERT_EQ(one.blocks.size(), 1u) << name;
    const std::string& kept = std::get<DocumentParagraph>(one.blocks.front()).text;
    EXPECT_LE(kept.size(), kDocumentMaxTextBytes) << name;
    EXPECT_GT(kept.size(), kDocumentMaxTextBytes - 200) << name;
    EXPECT_TRUE(kept.ends_with("wörd")) << name;
    EXPECT_EQ(one.warnings, Lines{kDocumentCutWarning}) << name;
  }

  // A Cancel stops every reader, wherever it is.
  const std::string paragraphs = repeat("<p>words</p>", 3000);
  const struct {
    const char* what;
    QByteArray bytes;
    std::string name;
  } cases[] = {
      {"plain text", bytesOf(repeat("words\n\n", 3000)), "a.txt"},
      {"Markdown", bytesOf(repeat("words\n\n", 3000)), "a.md"},
      {"web page", bytesOf(paragraphs), "a.html"},
      {"EPUB", epubWithChapter(paragraphs), "a.epub"},
      {"Word",
       bytesOf(
           testing_support::wordPackage(repeat("<w:p><w:r><w:t>words</w:t></w:r></w:p>", 3000))),
       "a.docx"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(failureOf(c.bytes, c.name), "read") << c.what;
    auto cancel = std::make_shared<CancellationSignal>();
    cancel->cancel();
    EXPECT_EQ(failureOf(c.bytes, c.name, cancel), "cancelled") << c.what;
  }
}

TEST(HostileDocuments, AReaderPastItsTimeSaysSo) {
  const DocumentDeadline passed(nullptr, std::chrono::seconds(-1));
  EXPECT_TRUE(passed.passed());
  try {
    (void)readHtml(bytesOf(repeat("<p>words</p>", 3000)), {}, &passed);
    FAIL() << "the reader went on past its time";
  } catch (const DocumentReadException& e) {
    EXPECT_EQ(e.message(), kDocumentTooSlowMessage);
  }
}

}  // namespace
}  // namespace tolvara

// Documents made to cost far more than their size, read through the import entry on the worker
// the application uses: deep nesting, pictures taken once per level, Markdown shapes the Markdown
// library handles in quadratic time, pictures that claim too many pixels, and documents over
// their size, output and time budgets; and a Cancel stops every reader.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QtConcurrent>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "document_description.h"
#include "documents/document_budget.h"
#include "documents/document_images.h"
#include "documents/document_ingest.h"
#include "documents/docx_test_package.h"
#include "documents/hostile_inputs.h"
#include "documents/html_reader.h"
#include "documents/pdf_layout.h"
#include "documents/pdf_reader.h"
#include "documents/pdf_reader_process.h"
#include "documents/plain_readers.h"
#include "support/process_memory.h"
#include "util/cancellation_signal.h"

namespace tolvara {
namespace {

using testing_support::describe;
using testing_support::epubWithChapter;
using testing_support::repeat;
using Lines = std::vector<std::string>;

QByteArray bytesOf(const std::string& text) {
  return QByteArray::fromStdString(text);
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

// A read started on a worker with its own Cancel, as the import starts one; the worker sets
// `started` as it begins the read.
using StartRead = std::function<QFuture<IngestedDocument>(
    std::shared_ptr<CancellationSignal> cancel, std::shared_ptr<std::atomic<bool>> started)>;

// How a read given Cancel while it was working ended.
struct StopAfterCancel {
  bool working = false;  // the read had begun and not ended when Cancel was given
  std::string outcome = "still reading";
  double seconds = 0;  // from the Cancel to the read's end
};

// Waits this long for a read that ignores its Cancel before calling it one that never stops.
constexpr auto kLongestWait = std::chrono::seconds(30);
// What a reader may take to stop after Cancel, on a loaded two-core machine with sanitizers.
constexpr double kStopSeconds = 2.0;

std::string outcomeOf(QFuture<IngestedDocument>& future) {
  try {
    (void)future.result();
    return "read";
  } catch (const OperationCancelledException&) {
    return "cancelled";
  } catch (const DocumentReadException& e) {
    return e.message();
  }
}

// Gives Cancel `after` the worker began the read.
StopAfterCancel cancelAfter(const StartRead& start, std::chrono::milliseconds after) {
  auto cancel = std::make_shared<CancellationSignal>();
  auto started = std::make_shared<std::atomic<bool>>(false);
  QFuture<IngestedDocument> future = start(cancel, started);
  const auto asked = std::chrono::steady_clock::now();
  while (!started->load() && std::chrono::steady_clock::now() - asked < kLongestWait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(after);
  StopAfterCancel stop;
  stop.working = started->load() && !future.isFinished();
  const auto given = std::chrono::steady_clock::now();
  cancel->cancel();
  while (!future.isFinished() && std::chrono::steady_clock::now() - given < kLongestWait)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  stop.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - given).count();
  if (future.isFinished()) stop.outcome = outcomeOf(future);
  return stop;
}

// The reader of the file's format with the import's deadline, on a worker.
StartRead importing(QByteArray bytes, const std::string& name) {
  const DocumentFormat format = DocumentFormat::ofFileName(name).value();
  return [bytes = std::move(bytes), format](auto cancel, auto started) {
    return QtConcurrent::run([bytes, format, cancel, started](QPromise<IngestedDocument>& promise) {
      started->store(true);
      try {
        if (format == DocumentFormat::pdf) {
          promise.addResult(readPdf(bytes, {}, cancel.get()));
        } else {
          const DocumentDeadline deadline(cancel.get());
          IngestedDocument document = readDocumentBytes({bytes, std::nullopt, format}, &deadline);
          deadline.check();  // as the import does: a Cancel during the last step is answered
          promise.addResult(std::move(document));
        }
      } catch (...) {
        promise.setException(std::current_exception());
      }
    });
  };
}

// Synthetic pages of a staircase of one-letter blocks (each a little lower and further right),
// laid out on a worker: the layout step alone.
StartRead layingOutStaircase(int pages, int steps) {
  auto content = std::make_shared<std::vector<PdfPageContent>>();
  for (int p = 0; p < pages; ++p) {
    PdfPageContent& page = content->emplace_back();
    page.index = p;
    page.width = 8.0 * steps;
    page.height = 100 + 15.0 * steps;
    for (int i = 0; i < steps; ++i) {
      const double x = 6.0 * i;
      const double y = 50 + 15.0 * i;
      page.characters.insert(page.characters.end(),
                             {static_cast<double>('a' + i % 8), x, y, x + 5, y + 10, 10, 400, 1});
    }
  }
  return [content](auto cancel, auto started) {
    return QtConcurrent::run([content, cancel, started](QPromise<IngestedDocument>& promise) {
      started->store(true);
      try {
        promise.addResult(layoutPdfPages(*content, Logger("pdf"), cancel.get()));
      } catch (...) {
        promise.setException(std::current_exception());
      }
    });
  };
}

// Inputs each reader takes seconds over, also optimised: Markdown the library parses in time
// that grows with the square of its length, web pages and a book chapter of the largest size a
// text file may have, a Word document of paragraphs with nothing to keep, thousands of dense PDF
// pages, and pages whose blocks the layout joins in quadratic time. (Plain text reads its largest
// file in a fraction of a second, so there is nothing for Cancel to cut short.)
constexpr int kMb = 1 << 20;
constexpr int kInlineKb = 700;
constexpr int kEmptyWordParagraphs = 1'500'000;
constexpr int kDensePages = 2000;
constexpr int kStairPages = 16;

TEST(HostileDocuments, ACancelWhileAReaderWorksStopsItWithinTwoSeconds) {
  const std::string paragraphs = repeat(
      "<p>words words words words words words words words words words words words words "
      "words</p>\n",
      19 * kMb / 91);
  const struct {
    const char* what;
    StartRead start;
  } cases[] = {
      {"Markdown", importing(bytesOf(repeat("a *b* [c](http://d) `e` f\n", kInlineKb * 1024 / 26)),
                             "inline.md")},
      {"web page", importing(bytesOf(paragraphs), "long.html")},
      {"EPUB",
       importing(epubWithChapter("<html><body>" + paragraphs + "</body></html>"), "long.epub")},
      {"Word document of empty paragraphs",
       importing(bytesOf(testing_support::wordPackage(
                     repeat("<w:p><w:r><w:t> </w:t></w:r></w:p>", kEmptyWordParagraphs))),
                 "empty.docx")},
      {"PDF text", importing(testing_support::densePdf(kDensePages), "dense.pdf")},
      {"PDF layout of a staircase", layingOutStaircase(kStairPages, 5000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Control: without Cancel the read ends with a document; its time places the Cancels and
    // says when a reader that ignored them would have ended.
    const auto begun = std::chrono::steady_clock::now();
    QFuture<IngestedDocument> control =
        c.start(nullptr, std::make_shared<std::atomic<bool>>(false));
    control.waitForFinished();
    const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begun);
    ASSERT_EQ(outcomeOf(control), "read");
    ASSERT_GT(whole, std::chrono::milliseconds(800)) << "the input reads too fast to cut short";
    // An eighth and three eighths into the read.
    for (const int eighths : {1, 3}) {
      const StopAfterCancel stop = cancelAfter(c.start, whole * eighths / 8);
      std::printf("%s: Cancel after %d/8 of %lld ms: %s, %s in %.2f s\n", c.what, eighths,
                  static_cast<long long>(whole.count()), stop.working ? "working" : "done",
                  stop.outcome.c_str(), stop.seconds);
      ASSERT_TRUE(stop.working) << "a whole read took " << whole.count() << " ms";
      EXPECT_EQ(stop.outcome, "cancelled") << "Cancel after " << eighths << "/8 of the read";
      EXPECT_LT(stop.seconds, kStopSeconds) << "Cancel after " << eighths << "/8 of the read";
      // Long before the read would have ended: a reader that went on and was told of the Cancel
      // only at its end stops the rest of the control's time after it.
      EXPECT_LT(stop.seconds, std::chrono::duration<double>(whole).count() / 4)
          << "Cancel after " << eighths << "/8 of the read";
    }
  }
}

// Poppler builds a structure tree recursively: one deeper than any stack took the whole program
// down with the read. The reader's process ends instead, and the import says why.
TEST(HostileDocuments, APdfThatCrashesItsReaderEndsOnlyThatRead) {
  const QByteArray shallow = testing_support::deepStructureTreePdf(10);
  ASSERT_EQ(describe(ingest(shallow, "shallow.pdf").blocks), Lines{"P A deep structure"});
  EXPECT_EQ(failureOf(testing_support::deepStructureTreePdf(600'000), "deep.pdf"),
            kPdfReaderCrashedMessage);
  EXPECT_EQ(describe(ingest(shallow, "shallow.pdf").blocks), Lines{"P A deep structure"})
      << "the next document is read as before";
}

// Poppler finds a page under a deep page tree in time that grows with the square of its depth,
// and cannot be stopped inside that search: its process is killed on Cancel.
TEST(HostileDocuments, ACancelStopsAPdfWhoseOpeningTakesLong) {
  const StartRead start = importing(testing_support::deepPageTreePdf(300'000), "pages.pdf");
  const auto begun = std::chrono::steady_clock::now();
  QFuture<IngestedDocument> control = start(nullptr, std::make_shared<std::atomic<bool>>(false));
  control.waitForFinished();
  const double whole =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  ASSERT_EQ(outcomeOf(control), "read");

  const auto after = std::chrono::milliseconds(200);
  const StopAfterCancel stop = cancelAfter(start, after);
  std::printf("deep page tree: whole read %.2f s, Cancel after 0.2 s stopped it in %.2f s\n", whole,
              stop.seconds);
  ASSERT_TRUE(stop.working) << "the whole read took " << whole << " s";
  EXPECT_EQ(stop.outcome, "cancelled");
  EXPECT_LT(stop.seconds, kStopSeconds);
  EXPECT_LT(0.2 + stop.seconds, whole / 4) << "the read went on after Cancel";
}

// The memory a hostile input costs is measured in a process of its own, whose peak is its own:
// the test binary runs this test alone, for the input named in the environment.
constexpr const char* kMemoryCaseVariable = "TOLVARA_HOSTILE_MEMORY_CASE";
constexpr double kMemoryBudgetMb = 300;

TEST(HostileDocumentsChild, ReportsTheResidentIncreaseOfOneInput) {
  const QByteArray wanted = qgetenv(kMemoryCaseVariable);
  if (wanted.isEmpty())
    GTEST_SKIP() << "run by HostileDocuments.EachInputStaysWithinTheMemoryBudget";
  for (const auto& input : testing_support::hostileInputs()) {
    if (wanted != input.what) continue;
    const QByteArray bytes = input.make();
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const double before = testing::processStatusMb("VmRSS:");
    try {
      (void)ingest(bytes, input.fileName);
    } catch (const DocumentReadException&) {
      // Refused documents count as well.
    }
    // The PDF reader's own process counts as well, with its peak.
    const double reader = input.fileName.ends_with(".pdf") ? lastPdfReaderCost().peakMb : 0;
    std::printf("resident increase: %.1f MB\n",
                testing::processStatusMb("VmHWM:") - before + reader);
    return;
  }
  FAIL() << "no hostile input named " << wanted.toStdString();
}

TEST(HostileDocuments, EachInputStaysWithinTheMemoryBudget) {
  // The sanitizer keeps freed memory aside for a while; here it must not, or its quarantine
  // would be counted as the reader's.
  const QByteArray sanitizer = qgetenv("ASAN_OPTIONS");
  for (const auto& input : testing_support::hostileInputs()) {
    SCOPED_TRACE(input.what);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kMemoryCaseVariable, input.what);
    // The child runs its one test whole, whatever share of the tests this run has.
    for (const char* gtest : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"})
      environment.remove(gtest);
    environment.insert("ASAN_OPTIONS",
                       QString::fromUtf8(sanitizer) + (sanitizer.isEmpty() ? "" : ":") +
                           "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=HostileDocumentsChild.ReportsTheResidentIncreaseOfOneInput"});
    ASSERT_TRUE(child.waitForFinished(600'000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    const QRegularExpressionMatch found =
        QRegularExpression("resident increase: ([0-9.]+) MB").match(output);
    ASSERT_TRUE(found.hasMatch()) << output.toStdString();
    const double increase = found.captured(1).toDouble();
    EXPECT_LT(increase, kMemoryBudgetMb);
    EXPECT_GT(increase, 0) << "the peak was not measured";
  }
}

}  // namespace
}  // namespace tolvara

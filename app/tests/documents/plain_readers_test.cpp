#include <gtest/gtest.h>

#include <filesystem>

#include "document_description.h"
#include "documents/document_fixtures.h"
#include "documents/local_images_io.h"
#include "documents/plain_readers.h"

namespace tolvara {
namespace {

using testing_support::describe;
using testing_support::fixtureBytes;
using Lines = std::vector<std::string>;

QByteArray bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

TEST(DocumentText, DecodesByteOrderMarksUtf8AndLatin1) {
  const struct {
    const char* name;
    QByteArray in;
    std::string out;
  } cases[] = {
      {"UTF-16 little-endian, odd byte dropped", QByteArray("\xFF\xFEh\0\xE9\0=\xD8\0\xDE!", 11),
       "h\u00E9\U0001F600"},
      {"UTF-16 big-endian", QByteArray("\xFE\xFF\0h\0\xE9", 6), "h\u00E9"},
      {"UTF-8 with its mark kept for the clean-up",
       QByteArray("\xEF\xBB\xBF"
                  "caf\xC3\xA9"),
       "\uFEFFcaf\u00E9"},
      {"Latin-1 when UTF-8 is malformed",
       QByteArray("caf\xE9 \xA3"
                  "5"),
       "caf\u00E9 \u00A35"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeDocumentText(c.in), c.out);
  }
}

std::string lineOf(int length, const std::string& end) {
  return std::string(length - end.size(), 'x') + end;
}

TEST(PlainText, SplitsParagraphsAndUndoesHardWraps) {
  const std::string wrapped =
      "The first line of a hard wrapped text is long, exam-\r\n"
      "ple of one that keeps on going until the edge well-\r\n"
      "Known to all readers who have seen this sort of co\u00AD\r\n"
      "operation between lines of seventy characters.\r\n"
      " \t \r\n"
      "Second paragraph with one line that is quite long.\r";
  EXPECT_EQ(
      describe(readPlainText(bytes(wrapped)).blocks),
      (Lines{"P The first line of a hard wrapped text is long, example of one that keeps on going "
             "until the edge well- Known to all readers who have seen this sort of cooperation "
             "between lines of seventy characters.",
             "P Second paragraph with one line that is quite long."}));

  // Three lines are never taken as wrapped, and short lines are not either.
  EXPECT_EQ(describe(readPlainText(
                         bytes(lineOf(70, "a-") + "\n" + lineOf(70, "b") + "\n" + lineOf(70, "c")))
                         .blocks),
            (Lines{"P " + lineOf(70, "a-") + "\n" + lineOf(70, "b") + "\n" + lineOf(70, "c")}));
  EXPECT_EQ(describe(readPlainText(bytes("one\ntwo\nthree\nfour\n\n\n  five  \n")).blocks),
            (Lines{"P one\ntwo\nthree\nfour", "P five"}));
  const auto empty = readPlainText(bytes(" \n\t\n"));
  EXPECT_TRUE(empty.blocks.empty());
  EXPECT_TRUE(empty.warnings.empty());
  EXPECT_FALSE(empty.pageCount);
}

TEST(Markdown, ReadsGithubMarkdownWithPicturesBesideTheFile) {
  const auto document =
      readMarkdown(fixtureBytes("notes.md"), localImageLoader(TOLVARA_DOCUMENT_FIXTURES));
  EXPECT_EQ(describe(document.blocks),
            (Lines{"H1 Trip notes", "P Day one was long, with a short walk.",
                   "IMG image/png alt=Green square name=a b.png", "LI \u2022 packed",
                   "LI \u2022 booked", "P Day | Miles", "P 1 | 12",
                   "P See https://example.net for more1.", "P A footnote. \u21A9"}));
  EXPECT_EQ(document.warnings, (Lines{"1 table was turned into plain text"}));

  // Without a loader the picture is left out and said so.
  EXPECT_EQ(
      readMarkdown(bytes("![x](img/a%20b.png)")).warnings,
      (Lines{
          "1 picture was left out (missing, on the web, or in a format that cannot be posted)"}));
}

TEST(HtmlFile, ReadsFiguresTablesAndLinks) {
  const auto document =
      readHtml(fixtureBytes("page.html"), localImageLoader(TOLVARA_DOCUMENT_FIXTURES));
  EXPECT_EQ(
      describe(document.blocks),
      (Lines{"H1 Field notes",
             "P Read the full report (https://example.org/report) or visit https://example.org and "
             "this page.",
             "IMG image/png alt=A green square name=a b.png",
             "IMG image/png alt=Linked square name=a b.png", "P Caption of a lost picture",
             "P Name | Count", "P Apples | 3"}));
  EXPECT_EQ(
      document.warnings,
      (Lines{"1 picture was left out (missing, on the web, or in a format that cannot be posted)",
             "1 table was turned into plain text", "1 video or sound clip was left out"}));
}

}  // namespace
}  // namespace tolvara

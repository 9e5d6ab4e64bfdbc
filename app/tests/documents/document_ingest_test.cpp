// The import entry: the format comes from the file name, every format is read on a worker, and
// failures reach the caller unchanged.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThread>

#include "documents/document_fixtures.h"
#include "documents/document_ingest.h"
#include "documents/docx_test_package.h"
#include "documents/pdf_reader.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using testing_support::fixtureBytes;
using testing_support::waitUntil;

// The result of a finished read, or the message of its failure.
template <typename Future>
std::string outcome(Future future) {
  try {
    const auto document = future.result();
    return "read " + std::to_string(document.blocks.size()) + " blocks";
  } catch (const DocumentReadException& e) {
    return "DocumentReadException: " + e.message();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
}

TEST(DocumentIngest, NamesOfNoKnownFormatAreRefusedBeforeReading) {
  const std::string listed =
      ". It reads .pdf, .docx, .epub, .md, .markdown, .txt, .html, .htm, .xhtml.";
  int progressCalls = 0;
  QObject context;
  for (const char* name : {"notes.rtf", "archive.tar.gz", "README", "photo.png"}) {
    EXPECT_EQ(outcome(ingestDocument(
                  "plain words", name, std::nullopt, [&](int, int) { ++progressCalls; }, &context)),
              std::string("DocumentReadException: TOLVARA cannot read ") + name + listed);
  }
  EXPECT_EQ(progressCalls, 0);
}

TEST(DocumentIngest, ReadsEachFormatOffTheCallingThread) {
  const QByteArray docx = fixtureBytes("harbour.docx");
  QTemporaryDir folder;
  const auto withFolder =
      outcome(ingestDocument(docx, "Harbour.DOCX", folder.path().toStdString()));
  EXPECT_EQ(withFolder, "read 11 blocks");
  EXPECT_EQ(outcome(ingestDocument(docx, "harbour.docx", std::nullopt)), withFolder)
      << "a Word file takes no pictures from beside it";
  EXPECT_EQ(outcome(ingestDocument("First.\n\nSecond.", "notes.txt", std::nullopt)),
            "read 2 blocks");
  // Reader failures cross the worker unchanged.
  EXPECT_EQ(outcome(ingestDocument("no zip", "letter.docx", std::nullopt)),
            "DocumentReadException: This Word file is damaged: it is not a ZIP package.");
  EXPECT_THROW((void)readDocumentBytes({"%PDF-1.4", std::nullopt, DocumentFormat::pdf}),
               std::logic_error);
}

TEST(DocumentIngest, PdfsReportTheirPagesOnTheContextsThread) {
  QObject context;
  std::vector<std::pair<int, int>> reports;
  bool onCallingThread = true;
  auto future = ingestDocument(
      fixtureBytes("running.pdf"), "running.pdf", std::nullopt,
      [&](int done, int total) {
        onCallingThread = onCallingThread && QThread::currentThread() == context.thread();
        reports.emplace_back(done, total);
      },
      &context);
  ASSERT_TRUE(waitUntil([&] {
    return future.isFinished() && !reports.empty() && reports.back() == std::pair(3, 3);
  }));
  EXPECT_TRUE(onCallingThread);
  EXPECT_EQ(future.result().pageCount, 3);
  // The PDF reader's own sentences reach the caller unchanged.
  EXPECT_EQ(outcome(ingestDocument(fixtureBytes("encrypted.pdf"), "locked.pdf", std::nullopt)),
            std::string("DocumentReadException: ") + pdfPasswordMessage);
}

TEST(DocumentIngest, WebPagesTakePicturesFromTheirFolderOnlyWhenThereIsOne) {
  QTemporaryDir folder;
  QFile picture(folder.filePath("a b.png"));
  ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
  const std::string png = testing_support::pngBytes();
  picture.write(png.data(), static_cast<qint64>(png.size()));
  picture.close();
  const QByteArray page =
      "<html><body><p>Hello</p><img src=\"a%20b.png\" alt=\"beside\">"
      "<img src=\"data:image/png;base64," +
      QByteArray(png.data(), static_cast<qsizetype>(png.size())).toBase64() +
      "\" alt=\"inline\"></body></html>";
  const auto pictures = [&](const std::optional<std::string>& base) {
    auto future = ingestDocument(page, "page.html", base);
    future.waitForFinished();
    std::vector<std::string> alts;
    for (const auto& block : future.result().blocks)
      if (const auto* image = std::get_if<DocumentImage>(&block))
        alts.push_back(image->alt.value_or("-"));
    return alts;
  };
  EXPECT_THAT(pictures(folder.path().toStdString()), ::testing::ElementsAre("beside", "inline"));
  EXPECT_THAT(pictures(std::nullopt), ::testing::ElementsAre("inline"));
}

}  // namespace
}  // namespace tolvara

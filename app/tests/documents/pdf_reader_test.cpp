// Reading PDF files through poppler: the fixtures made by real tools, files built here to be
// large or deep, and the reading loop over a fake backend.
#include "documents/pdf_reader.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <thread>

#include "document_description.h"
#include "documents/document_budget.h"
#include "documents/document_fixtures.h"
#include "documents/pdf_bytes.h"
#include "util/cancellation_signal.h"

namespace tolvara {
namespace {

using testing_support::describe;
using testing_support::fixtureBytes;
using testing_support::pdfOf;
using testing_support::pdfStream;

// One page whose content is `content`, with Helvetica as font 5 0 R and the given resources.
QByteArray onePage(const QByteArray& content, const QByteArray& resources = "/Font << /F1 5 0 R >>",
                   std::vector<QByteArray> extraObjects = {}) {
  std::vector<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R /Resources << " +
          resources + " >> >>",
      pdfStream("", content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  for (QByteArray& object : extraObjects) objects.push_back(std::move(object));
  return pdfOf(objects);
}

std::string readError(const QByteArray& bytes) {
  try {
    (void)readPdf(bytes);
  } catch (const DocumentReadException& error) {
    return error.message();
  }
  return "no error";
}

TEST(PdfReader, LockedAndDamagedFilesGiveTheirSentences) {
  EXPECT_EQ(readError(fixtureBytes("encrypted.pdf")), pdfPasswordMessage);
  EXPECT_EQ(std::string(pdfPasswordMessage),
            "This PDF is protected by a password. Open it in a PDF reader, save a copy without "
            "the password, and try again.");
  const std::string damaged = "This PDF is damaged or is not a PDF file.";
  EXPECT_EQ(readError(fixtureBytes("damaged.pdf")), damaged);
  EXPECT_EQ(readError("Just some notes saved with the wrong name.\n"), damaged);
  EXPECT_EQ(readError(QByteArray()), damaged);
}

TEST(PdfReader, ReadsTwoColumnsInOrder) {
  const IngestedDocument document = readPdf(fixtureBytes("columns.pdf"));
  EXPECT_EQ(describe(document.blocks),
            (std::vector<std::string>{
                "H1 Rivers of the North",
                "P The first river rises in the hills and runs west through the valley until it "
                "reaches the sea.",
                "P The second river is shorter and it turns north before the old mill and "
                "continues past the bridge to the lake.",
                "P The third river is dry in summer. Farmers use it for the fields."}));
  EXPECT_EQ(document.pageCount, 1);
  EXPECT_TRUE(document.warnings.empty());
}

TEST(PdfReader, LeavesOutRunningLinesAndPlacesPicturesAndCharts) {
  std::vector<std::pair<int, int>> progress;
  const IngestedDocument document = readPdf(fixtureBytes("running.pdf"), [&](int done, int total) {
    progress.emplace_back(done, total);
  });
  EXPECT_EQ(
      describe(document.blocks),
      (std::vector<std::string>{
          "H1 Chapter 1", "P The season began early this year. The red boat is shown in figure 1.",
          "IMG image/jpeg alt=Figure 1: The red boat name=Page 2 picture", "H1 Chapter 2",
          "P New members joined in spring.", "H1 Chapter 3", "P Results by month are drawn below.",
          "IMG image/png alt=- name=Page 3 picture"}));
  EXPECT_EQ(document.pageCount, 3);
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  // The 200-point picture renders at two pixels a point.
  const auto& picture = std::get<DocumentImage>(document.blocks[2]);
  const QImage image = QImage::fromData(picture.bytes, "JPEG");
  EXPECT_EQ(image.size(), QSize(400, 400));
  EXPECT_GT(qRed(image.pixel(200, 200)), 150);
  EXPECT_LT(qGreen(image.pixel(200, 200)), 100);
  EXPECT_EQ(QImage::fromData(std::get<DocumentImage>(document.blocks[7]).bytes, "PNG").isNull(),
            false);
}

TEST(PdfReader, GivesAFigureTheAltTextOfItsStructureElement) {
  const IngestedDocument document = readPdf(fixtureBytes("tagged.pdf"));
  EXPECT_EQ(
      describe(document.blocks),
      (std::vector<std::string>{"P A page with one picture.",
                                "IMG image/jpeg alt=A red square on white name=Page 1 picture"}));
}

TEST(PdfReader, BoxesOfATurnedPageAreInItsDisplayedOrientation) {
  const auto backend = makePopplerPdfBackend();
  const PdfOpenResult opened = backend->open(fixtureBytes("rotated.pdf"));
  ASSERT_FALSE(opened.error);
  ASSERT_EQ(opened.pageCount, 1);
  const PdfPageContent page = backend->readPage(0, nullptr);
  backend->close();
  // The landscape media box is displayed portrait.
  EXPECT_NEAR(page.width, 595.28, 0.01);
  EXPECT_NEAR(page.height, 841.89, 0.01);
  // The picture, 200 x 100 points at (100, 300) on the unturned page, stands 100 wide and 200
  // high once the page is turned a quarter clockwise.
  ASSERT_EQ(page.figures.size(), 1u);
  const PdfFigure& figure = page.figures[0];
  EXPECT_NEAR(figure.left, 300, 0.5);
  EXPECT_NEAR(figure.right, 400, 0.5);
  EXPECT_NEAR(figure.top, 100, 0.5);
  EXPECT_NEAR(figure.bottom, 300, 0.5);
  EXPECT_NEAR(page.largestImageShare, 20000 / (841.89 * 595.28), 1e-3);
  // "Turned page" at the baseline y = 500 now runs down the page at x of about 500.
  ASSERT_GE(page.characters.size(), 8u);
  EXPECT_EQ(page.characters[pdfCharCode], 'T');
  EXPECT_GT(page.characters[pdfCharLeft], 490);
  EXPECT_LT(page.characters[pdfCharRight], 512);
  EXPECT_NEAR(page.characters[pdfCharTop], 100, 1);
  EXPECT_GT(page.characters[pdfCharBottom], page.characters[pdfCharTop] + 4);
}

TEST(PdfReader, ReportsFontSizeWeightAndSpacesOfCharacters) {
  const QByteArray pdf =
      onePage("BT /F1 12 Tf 72 700 Td (Ab c) Tj ET BT /F2 20 Tf 72 600 Td (D) Tj ET",
              "/Font << /F1 5 0 R /F2 6 0 R >>",
              {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"});
  const auto backend = makePopplerPdfBackend();
  ASSERT_FALSE(backend->open(pdf).error);
  const PdfPageContent page = backend->readPage(0, nullptr);
  backend->close();
  ASSERT_EQ(page.characters.size(), 4u * pdfCharStride);
  const auto at = [&](int c, int field) { return page.characters[c * pdfCharStride + field]; };
  EXPECT_EQ(at(0, pdfCharCode), 'A');
  EXPECT_EQ(at(2, pdfCharCode), 'c');
  EXPECT_EQ(at(3, pdfCharCode), 'D');
  EXPECT_NEAR(at(0, pdfCharSize), 12, 0.01);
  EXPECT_NEAR(at(3, pdfCharSize), 20, 0.01);
  EXPECT_EQ(at(0, pdfCharWeight), 400);
  EXPECT_EQ(at(3, pdfCharWeight), 700);
  EXPECT_EQ(at(0, pdfCharFlags), 0);
  EXPECT_EQ(at(1, pdfCharFlags), 0);
  EXPECT_EQ(at(2, pdfCharFlags), pdfCharSpaceBefore);
  EXPECT_EQ(at(3, pdfCharFlags), pdfCharSpaceBefore);
  EXPECT_NEAR(at(0, pdfCharLeft), 72, 0.5);
  EXPECT_LT(at(0, pdfCharTop), 100);  // y grows downwards from the top of the page
  EXPECT_GT(at(0, pdfCharBottom), 95);
}

TEST(PdfReader, AThousandsOfPagesFileIsReadUpToTheCapAndSaysSo) {
  const int pages = pdfMaxPages + 500;
  QByteArray kids;
  std::vector<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                     {},
                                     pdfStream("", "BT /F1 12 Tf 72 700 Td (x) Tj ET"),
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (int i = 0; i < pages; ++i) {
    kids += QByteArray::number(5 + i) + " 0 R ";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 3 0 R "
        "/Resources << /Font << /F1 4 0 R >> >> >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
  int lastTotal = 0;
  const IngestedDocument document =
      readPdf(pdfOf(objects), [&](int, int total) { lastTotal = total; });
  EXPECT_EQ(lastTotal, pdfMaxPages);
  EXPECT_EQ(document.pageCount, pages);
  ASSERT_FALSE(document.warnings.empty());
  EXPECT_EQ(document.warnings.back(), "This PDF has 2500 pages; only the first 2000 were read.");
}

TEST(PdfReader, DeeplyNestedFormsAndLoopsEnd) {
  // 3000 forms, each drawing the next, and a last one drawing the first again.
  const int depth = 3000;
  std::vector<QByteArray> forms;
  for (int i = 0; i < depth; ++i) {
    const int next = i + 1 < depth ? 7 + i : 6;
    forms.push_back(
        pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 600 800] /Resources << "
                  "/XObject << /X " +
                      QByteArray::number(next) + " 0 R >> /Font << /F1 5 0 R >> >>",
                  "BT /F1 10 Tf 72 700 Td (deep) Tj ET /X Do"));
  }
  const QByteArray pdf = onePage("/X Do", "/Font << /F1 5 0 R >> /XObject << /X 6 0 R >>", forms);
  const IngestedDocument document = readPdf(pdf);
  EXPECT_EQ(document.pageCount, 1);
}

TEST(PdfReader, APageWithVeryManyCharactersIsCappedAndACancelStopsIt) {
  QByteArray content;
  for (int i = 0; i < 8000; ++i) content += "BT /F1 4 Tf 10 10 Td (abcdefghij) Tj ET\n";
  const QByteArray pdf = onePage(content);
  const auto backend = makePopplerPdfBackend();
  ASSERT_FALSE(backend->open(pdf).error);
  const PdfPageContent full = backend->readPage(0, nullptr);
  EXPECT_EQ(full.characters.size(), 20000u * pdfCharStride);
  // A Cancel ends the reader's process, and with it the document.
  CancellationSignal cancel;
  cancel.cancel();
  EXPECT_THROW((void)backend->readPage(0, &cancel), OperationCancelledException);
  EXPECT_TRUE(backend->readPage(0, nullptr).characters.empty());
  backend->close();
}

// Yields pages of a fixed text and records the calls.
class FakeBackend final : public PdfBackend {
 public:
  explicit FakeBackend(int pages, std::optional<std::string> error = std::nullopt)
      : pages_(pages), error_(std::move(error)) {}
  PdfOpenResult open(const QByteArray&) override {
    calls.push_back("open");
    return {error_, pages_};
  }
  PdfPageContent readPage(int index, const CancellationSignal*) override {
    calls.push_back("page " + std::to_string(index));
    PdfPageContent page;
    page.index = index;
    for (char32_t c : std::u32string(U"Hello")) {
      const double x = 72 + 5.0 * static_cast<double>(page.characters.size() / pdfCharStride);
      page.characters.insert(page.characters.end(),
                             {static_cast<double>(c), x, 100, x + 5, 110, 10, 400, 0});
    }
    return page;
  }
  void close() override { calls.push_back("close"); }

  std::vector<std::string> calls;

 private:
  int pages_;
  std::optional<std::string> error_;
};

TEST(PdfReader, ReadsEveryPageInOrderThenClosesAndLaysOut) {
  FakeBackend backend(2);
  const IngestedDocument document = readPdf("%PDF", backend);
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"open", "page 0", "page 1", "close"}));
  EXPECT_EQ(describe(document.blocks), (std::vector<std::string>{"P Hello", "P Hello"}));
  EXPECT_EQ(document.pageCount, 2);
}

TEST(PdfReader, AnOpenErrorIsThrownAndACancelBetweenPagesClosesTheDocument) {
  FakeBackend locked(1, std::string(pdfPasswordMessage));
  EXPECT_THROW((void)readPdf("%PDF", locked), DocumentReadException);
  EXPECT_EQ(locked.calls, (std::vector<std::string>{"open"}));

  FakeBackend backend(5);
  CancellationSignal cancel;
  EXPECT_THROW((void)readPdf(
                   "%PDF", backend,
                   [&](int done, int) {
                     if (done == 2) cancel.cancel();
                   },
                   &cancel),
               OperationCancelledException);
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"open", "page 0", "page 1", "close"}));
}

TEST(PdfReader, ACancelAfterTheLastPageStillStopsTheLayout) {
  FakeBackend backend(3);
  CancellationSignal cancel;
  EXPECT_THROW((void)readPdf(
                   "%PDF", backend,
                   [&](int done, int total) {
                     if (done == total) cancel.cancel();
                   },
                   &cancel),
               OperationCancelledException);
  EXPECT_EQ(backend.calls.back(), "close");
}

// Pages as dense as the page cap allows, or each with a large picture: the document's budget
// stops the reading, however many pages the file has. The characters have empty boxes, so the
// layout of each page costs little.
class DenseBackend final : public PdfBackend {
 public:
  DenseBackend(int pages, bool pictures) : pages_(pages), pictures_(pictures) {}
  PdfOpenResult open(const QByteArray&) override { return {std::nullopt, pages_}; }
  PdfPageContent readPage(int index, const CancellationSignal*) override {
    ++read;
    PdfPageContent page;
    page.index = index;
    if (pictures_) {
      static const QByteArray megabyte(1024 * 1024, 'x');
      PdfFigure figure{
          100,         300, 500, 600, megabyte, "image/jpeg", static_cast<std::uint32_t>(index),
          std::nullopt};
      page.figures.push_back(figure);
    } else {
      page.characters.assign(20'000 * pdfCharStride, 0.0);
    }
    return page;
  }
  void close() override {}
  int read = 0;

 private:
  int pages_;
  bool pictures_;
};

TEST(PdfReader, TheWholeDocumentHasABudgetOfCharactersAndPictures) {
  DenseBackend dense(300, false);
  const IngestedDocument text = readPdf("%PDF", dense);
  EXPECT_EQ(dense.read, static_cast<int>(pdfMaxDocumentCharacters / 20'000));
  EXPECT_EQ(text.pageCount, 300);
  EXPECT_NE(std::find(text.warnings.begin(), text.warnings.end(), kDocumentCutWarning),
            text.warnings.end());
  EXPECT_NE(std::find(text.warnings.begin(), text.warnings.end(),
                      "This PDF has 300 pages; only the first 200 were read."),
            text.warnings.end());

  DenseBackend slides(300, true);
  const IngestedDocument pictures = readPdf("%PDF", slides);
  EXPECT_LT(slides.read, 300);
  std::int64_t bytes = 0;
  for (const DocumentBlock& block : pictures.blocks) {
    if (const auto* image = std::get_if<DocumentImage>(&block)) bytes += image->bytes.size();
  }
  EXPECT_GT(bytes, 0);
  EXPECT_LE(bytes, kDocumentMaxPictureBytes);
}

TEST(PdfReader, ReadersOnSeveralThreadsShareTheOneWorker) {
  const QByteArray pdf = fixtureBytes("running.pdf");
  const IngestedDocument alone = readPdf(pdf);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      if (readPdf(pdf).blocks == alone.blocks) ++good;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 4);
}

}  // namespace
}  // namespace tolvara

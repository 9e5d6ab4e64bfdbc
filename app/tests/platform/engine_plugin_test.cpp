// The engine modules (video, PDF): opened from beside the executable on first use, and a
// missing, broken or foreign module answers the user's sentence where the work is asked for.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include "documents/pdf_bytes.h"
#include "documents/pdf_reader.h"
#include "media/media_engine.h"
#include "platform/engine_plugin.h"
#include "support/engine_folder.h"

namespace tolvara {
namespace {

using testing_support::pdfOf;
using testing_support::ScopedEngineFolder;

const char* const kMediaModule = "libtolvara_media_engine.so";
const char* const kPdfModule = "libtolvara_pdf_reader.so";

QByteArray onePagePdf() {
  return pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
}

std::string pdfReadError(const QByteArray& pdf) {
  try {
    (void)readPdf(pdf);
  } catch (const DocumentReadException& error) {
    return error.message();
  }
  return "(read)";
}

TEST(EnginePlugins, OpenFromBesideTheExecutable) {
  const std::filesystem::path folder = enginePluginFolder();
  EXPECT_TRUE(std::filesystem::exists(folder / kMediaModule)) << folder;
  EXPECT_TRUE(std::filesystem::exists(folder / kPdfModule)) << folder;

  std::string error;
  MediaEngine* engine = mediaEngine(&error);
  ASSERT_NE(engine, nullptr) << error;
  EXPECT_EQ(mediaEngine(), engine);  // one engine, opened once
  EXPECT_FALSE(engine->openVideo("/no/such/video.mp4"));

  const auto backend = makePopplerPdfBackend();
  const PdfOpenResult opened = backend->open(onePagePdf());
  EXPECT_FALSE(opened.error) << opened.error.value_or("");
  EXPECT_EQ(opened.pageCount, 1);
  backend->close();
  EXPECT_EQ(pdfReadError("not a PDF"), pdfDamagedMessage);
}

TEST(EnginePlugins, AMissingBrokenOrForeignModuleAnswersASentence) {
  const auto copy = [](const char* from, const QString& to) {
    const std::filesystem::path source = enginePluginFolder() / from;
    ASSERT_TRUE(QFile::copy(QString::fromStdString(source.string()), to)) << source;
  };
  const auto garbage = [](const QString& to) {
    QFile file(to);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, '\x7f'));
  };
  struct Case {
    const char* name;
    std::function<void(const QString& folder)> prepare;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"missing", [](const QString&) {}, "is missing or damaged"},
      {"broken",
       [&](const QString& folder) {
         garbage(folder + "/" + kMediaModule);
         garbage(folder + "/" + kPdfModule);
       },
       "is missing or damaged"},
      // Each module under the other's name: it opens, but has no entry point of that engine.
      {"foreign",
       [&](const QString& folder) {
         copy(kPdfModule, folder + "/" + kMediaModule);
         copy(kMediaModule, folder + "/" + kPdfModule);
       },
       "does not belong to this version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    c.prepare(folder.path());
    const ScopedEngineFolder scope(folder.path());

    std::string error;
    EXPECT_EQ(mediaEngine(&error), nullptr);
    EXPECT_EQ(error, std::string("TOLVARA's video engine ") + c.problem +
                         ". Reinstall TOLVARA to use it.");
    EXPECT_FALSE(readEngineVideoStill("/no/such/video.mp4"));
    EXPECT_EQ(pdfReadError(onePagePdf()),
              std::string("TOLVARA's PDF reader ") + c.problem + ". Reinstall TOLVARA to use it.");
  }
  // Back beside the executable, both open again.
  EXPECT_NE(mediaEngine(), nullptr);
  EXPECT_EQ(pdfReadError("not a PDF"), pdfDamagedMessage);
}

}  // namespace
}  // namespace tolvara

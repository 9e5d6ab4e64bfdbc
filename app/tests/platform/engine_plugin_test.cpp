// The engines (the video module, the PDF reader process): found beside the executable on first
// use, and a missing, broken or foreign one answers the user's sentence where the work is asked
// for.
#include <gtest/gtest.h>

#include <dlfcn.h>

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
const char* const kPdfReader = "tolvara_pdf_reader";

// A library that opens but is no engine: the Qt core this test already runs on.
std::string someOtherLibrary() {
  Dl_info info{};
  EXPECT_NE(dladdr(reinterpret_cast<void*>(&qVersion), &info), 0);
  return info.dli_fname ? info.dli_fname : "";
}

void writeFile(const QString& path, const QByteArray& bytes, bool executable) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  if (executable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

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
  EXPECT_TRUE(std::filesystem::exists(folder / kPdfReader)) << folder;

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
  const auto garbage = [](const QString& to) { writeFile(to, QByteArray(4096, '\x7f'), true); };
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
         garbage(folder + "/" + kPdfReader);
       },
       "is missing or damaged"},
      // A library without the video engine's entry point, and a reader that greets in an
      // interface of another version.
      {"foreign",
       [&](const QString& folder) {
         ASSERT_TRUE(
             QFile::copy(QString::fromStdString(someOtherLibrary()), folder + "/" + kMediaModule));
         writeFile(folder + "/" + kPdfReader,
                   "#!/bin/sh\nprintf '\\026\\0\\0\\0\\001TOLVARA PDF reader\\001\\0\\0\\0'\n",
                   true);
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

#include "documents/document_ingest.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent>
#include <stdexcept>

#include "documents/docx_reader.h"
#include "documents/epub_reader.h"
#include "documents/local_images_io.h"
#include "documents/pdf_reader.h"
#include "documents/plain_readers.h"
#include "util/cancellation_signal.h"

namespace tolvara {

IngestedDocument readDocumentBytes(const DocumentReadJob& job) {
  ImageLoader loader;
  if (job.baseFolder) loader = localImageLoader(std::filesystem::path(*job.baseFolder));
  switch (job.format) {
    case DocumentFormat::docx:
      return readDocx(
          std::string_view(job.bytes.constData(), static_cast<std::size_t>(job.bytes.size())));
    case DocumentFormat::epub:
      return readEpub(job.bytes);
    case DocumentFormat::markdown:
      return readMarkdown(job.bytes, loader);
    case DocumentFormat::text:
      return readPlainText(job.bytes);
    case DocumentFormat::html:
      return readHtml(job.bytes, loader);
    case DocumentFormat::pdf:
      break;
  }
  throw std::logic_error("PDF files are read with readPdf");
}

std::string unreadableFormatMessage(const std::string& fileName) {
  std::string listed;
  for (const auto& extension : DocumentFormat::allExtensions()) {
    if (!listed.empty()) listed += ", ";
    listed += "." + extension;
  }
  return "TOLVARA cannot read " + fileName + ". It reads " + listed + ".";
}

QFuture<IngestedDocument> ingestDocument(const QByteArray& bytes, const std::string& fileName,
                                         const std::optional<std::string>& baseFolder,
                                         DocumentProgress progress, QObject* context,
                                         std::shared_ptr<CancellationSignal> cancel) {
  const auto format = DocumentFormat::ofFileName(fileName);
  if (!format) {
    QPromise<IngestedDocument> refused;
    refused.start();
    refused.setException(
        std::make_exception_ptr(DocumentReadException(unreadableFormatMessage(fileName))));
    refused.finish();
    return refused.future();
  }
  DocumentReadJob job{bytes, baseFolder, *format};
  auto future =
      QtConcurrent::run([job = std::move(job), cancel](QPromise<IngestedDocument>& promise) {
        try {
          if (job.format == DocumentFormat::pdf) {
            promise.addResult(readPdf(
                job.bytes,
                [&promise](int done, int total) {
                  // Progress travels with the future, to the thread that watches it.
                  promise.setProgressRange(0, total);
                  promise.setProgressValue(done);
                },
                cancel.get()));
          } else {
            promise.addResult(readDocumentBytes(job));
          }
        } catch (...) {
          promise.setException(std::current_exception());
        }
      });
  if (progress && context) {
    auto* watcher = new QFutureWatcher<IngestedDocument>(context);
    QObject::connect(watcher, &QFutureWatcherBase::progressValueChanged, watcher,
                     [watcher, progress](int done) { progress(done, watcher->progressMaximum()); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(future);
  }
  return future;
}

}  // namespace tolvara

#include "documents/document_ingest.h"

#include <QFile>
#include <QFileInfo>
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

IngestedDocument readDocumentBytes(const DocumentReadJob& job, const DocumentDeadline* deadline) {
  ImageLoader loader;
  if (job.baseFolder) loader = localImageLoader(std::filesystem::path(*job.baseFolder));
  switch (job.format) {
    case DocumentFormat::docx:
      return readDocx(
          std::string_view(job.bytes.constData(), static_cast<std::size_t>(job.bytes.size())),
          deadline);
    case DocumentFormat::epub:
      return readEpub(job.bytes, deadline);
    case DocumentFormat::markdown:
      return readMarkdown(job.bytes, loader, deadline);
    case DocumentFormat::text:
      return readPlainText(job.bytes, deadline);
    case DocumentFormat::html:
      return readHtml(job.bytes, loader, deadline);
    case DocumentFormat::pdf:
      break;
  }
  throw std::logic_error("PDF files are read with readPdf");
}

std::int64_t documentFileMaxBytes(DocumentFormat format) {
  switch (format) {
    case DocumentFormat::markdown:
    case DocumentFormat::text:
    case DocumentFormat::html:
      return kDocumentTextFileMaxBytes;
    default:
      return kDocumentFileMaxBytes;
  }
}

std::string tooLargeMessage(const std::string& fileName, DocumentFormat format) {
  return fileName + " is too large to read: TOLVARA reads files of this kind up to " +
         std::to_string(documentFileMaxBytes(format) / (1024 * 1024)) + " MB.";
}

std::string unreadableFormatMessage(const std::string& fileName) {
  std::string listed;
  for (const auto& extension : DocumentFormat::allExtensions()) {
    if (!listed.empty()) listed += ", ";
    listed += "." + extension;
  }
  return "TOLVARA cannot read " + fileName + ". It reads " + listed + ".";
}

namespace {

QFuture<IngestedDocument> failed(const std::string& message) {
  QPromise<IngestedDocument> refused;
  refused.start();
  refused.setException(std::make_exception_ptr(DocumentReadException(message)));
  refused.finish();
  return refused.future();
}

// The file's bytes, read on the worker; a sentence for the user when it cannot be read.
QByteArray readDocumentFile(const std::string& path, const std::string& fileName,
                            DocumentFormat format, const CancellationSignal* cancel) {
  QFile file(QString::fromStdString(path));
  if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
    throw DocumentReadException("TOLVARA could not open " + fileName + ".");
  if (file.size() > documentFileMaxBytes(format))
    throw DocumentReadException(tooLargeMessage(fileName, format));
  QByteArray bytes;
  bytes.reserve(file.size());
  constexpr qint64 kChunk = 4 * 1024 * 1024;
  while (true) {
    if (cancel) cancel->throwIfCancelled();
    const QByteArray chunk = file.read(kChunk);
    if (file.error() != QFileDevice::NoError)
      throw DocumentReadException("TOLVARA could not read " + fileName + ".");
    if (chunk.isEmpty()) break;
    bytes += chunk;
    if (bytes.size() > documentFileMaxBytes(format))
      throw DocumentReadException(tooLargeMessage(fileName, format));
  }
  return bytes;
}

QFuture<IngestedDocument> startReading(std::optional<std::string> path, QByteArray bytes,
                                       const std::string& fileName,
                                       std::optional<std::string> baseFolder, DocumentFormat format,
                                       DocumentProgress progress, QObject* context,
                                       std::shared_ptr<CancellationSignal> cancel) {
  DocumentReadJob job{std::move(bytes), std::move(baseFolder), format};
  auto future = QtConcurrent::run([job = std::move(job), path = std::move(path), fileName,
                                   cancel](QPromise<IngestedDocument>& promise) mutable {
    try {
      if (path) job.bytes = readDocumentFile(*path, fileName, job.format, cancel.get());
      if (job.bytes.size() > documentFileMaxBytes(job.format))
        throw DocumentReadException(tooLargeMessage(fileName, job.format));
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
        const DocumentDeadline deadline(cancel.get());
        IngestedDocument document = readDocumentBytes(job, &deadline);
        keepWithinBudget(document);
        // A Cancel that came during the reader's last step is not answered with a document.
        deadline.check();
        promise.addResult(std::move(document));
      }
    } catch (...) {
      promise.setException(std::current_exception());
    }
  });
  if (progress && context) {
    // Untyped, so that the watcher never owns the document: when it is the last to let go of the
    // future, a long document is not freed on the window's thread.
    auto* watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcherBase::progressValueChanged, watcher,
                     [watcher, progress](int done) { progress(done, watcher->progressMaximum()); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(QFuture<void>(future));
  }
  return future;
}

}  // namespace

QFuture<IngestedDocument> ingestDocument(const QByteArray& bytes, const std::string& fileName,
                                         const std::optional<std::string>& baseFolder,
                                         DocumentProgress progress, QObject* context,
                                         std::shared_ptr<CancellationSignal> cancel) {
  const auto format = DocumentFormat::ofFileName(fileName);
  if (!format) return failed(unreadableFormatMessage(fileName));
  return startReading(std::nullopt, bytes, fileName, baseFolder, *format, std::move(progress),
                      context, std::move(cancel));
}

QFuture<IngestedDocument> ingestDocumentFile(const std::string& path, DocumentProgress progress,
                                             QObject* context,
                                             std::shared_ptr<CancellationSignal> cancel) {
  const QFileInfo info(QString::fromStdString(path));
  const std::string fileName = info.fileName().toStdString();
  const auto format = DocumentFormat::ofFileName(fileName);
  if (!format) return failed(unreadableFormatMessage(fileName));
  return startReading(path, {}, fileName, info.absolutePath().toStdString(), *format,
                      std::move(progress), context, std::move(cancel));
}

}  // namespace tolvara

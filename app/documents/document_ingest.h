// The import entry: picks the reader for a picked or dropped document by its file name and
// reads it on a worker thread, so the window never waits for a document.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "documents/document_budget.h"
#include "documents/document_model.h"

class QObject;

namespace tolvara {

class CancellationSignal;

// What the worker reads: plain values only.
struct DocumentReadJob {
  QByteArray bytes;
  std::optional<std::string> baseFolder;  // the folder that held the file; none: no pictures
                                          // from relative references
  DocumentFormat format = DocumentFormat::text;
};

// The reader of every format but PDF, run on the calling thread. Throws the readers'
// DocumentReadException, and std::logic_error for a PDF (read with readPdf). `deadline`, when
// given, stops the reader (OperationCancelledException, or the sentence that it took too long).
[[nodiscard]] IngestedDocument readDocumentBytes(const DocumentReadJob& job,
                                                 const DocumentDeadline* deadline = nullptr);

// The largest file of this format the import reads, and the sentence for a larger one.
[[nodiscard]] std::int64_t documentFileMaxBytes(DocumentFormat format);
[[nodiscard]] std::string tooLargeMessage(const std::string& fileName, DocumentFormat format);

// "TOLVARA cannot read notes.rtf. It reads .pdf, .docx, ..."
[[nodiscard]] std::string unreadableFormatMessage(const std::string& fileName);

// (pages done, pages in total) while a PDF is read; never called for other formats.
using DocumentProgress = std::function<void(int done, int total)>;

// Reads the whole file on a worker. The future fails with the readers' DocumentReadException
// (also for a name of no known format, or a file over its format's size, before anything is
// read) or any other error, unchanged. `progress` runs on the thread of `context` and stops when
// `context` goes; `cancel` stops the reader (OperationCancelledException) wherever it is.
[[nodiscard]] QFuture<IngestedDocument> ingestDocument(
    const QByteArray& bytes, const std::string& fileName,
    const std::optional<std::string>& baseFolder, DocumentProgress progress = {},
    QObject* context = nullptr, std::shared_ptr<CancellationSignal> cancel = nullptr);
// The same for a file on disk, which is read on the worker too (the folder that holds it is the
// base folder for its pictures). A file that cannot be read fails with a sentence saying why.
[[nodiscard]] QFuture<IngestedDocument> ingestDocumentFile(
    const std::string& path, DocumentProgress progress = {}, QObject* context = nullptr,
    std::shared_ptr<CancellationSignal> cancel = nullptr);

}  // namespace tolvara

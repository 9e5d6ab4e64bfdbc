// Turning a picked or dropped document into a thread: a dialog reads the file on a worker, shows
// the parts it makes, and on "Make a thread" the parts and their pictures replace what is being
// written (after asking, when there is something to replace).
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "documents/document_model.h"
#include "documents/thread_builder.h"
#include "model/media_attachment.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class CancellationSignal;
struct TargetPreview;

// Whether a file of this name is a document the import reads.
bool isDocumentFile(const QString& fileName);

// The length a part may have: the smallest limit among the chosen accounts whose network takes
// threads (hand-off accounts left out), less 8; 500 when none sets one; never below 100.
int documentPartLength(AppServices& services);
int documentPartLength(const std::vector<TargetPreview>& previews);

struct DocumentImportRequest {
  QString fileName;
  QByteArray bytes;               // the document, unless `path` names it
  std::optional<QString> folder;  // the folder that held the file, for pictures beside it
  int partLength = 500;
  // The file on disk, read on the worker with the document (its folder is the base folder).
  std::optional<QString> path;
};

// The dialog's content: reads on start, then shows the summary, warnings and part previews.
class DocumentImportSheet : public QWidget {
  Q_OBJECT
 public:
  explicit DocumentImportSheet(DocumentImportRequest request, bool compact = false,
                               QWidget* parent = nullptr);
  ~DocumentImportSheet() override;

  // True until the document is read and its parts are shown, or it could not be read.
  bool reading() const { return !error_ && !thread_; }
  const std::optional<QString>& error() const { return error_; }
  const std::optional<DocumentThread>& thread() const { return thread_; }
  // The page being read and the page count: 0 until a PDF reports its progress.
  int page() const { return page_; }
  int pages() const { return pages_; }
  // Thumbnails still being decoded on a worker.
  bool decodingThumbnails() const { return thumbnailsPending_; }

  struct Prepared;

 Q_SIGNALS:
  void answered(const tolvara::DocumentThread& thread);
  void cancelled();

 private:
  void read();
  void showProgress(int page, int pages);
  void showError(const QString& message);
  void showRead(Prepared prepared);
  void showParts(std::shared_ptr<Prepared> prepared, std::size_t from);
  void decodeThumbnails(std::vector<std::pair<QLabel*, QByteArray>> thumbs);

  DocumentImportRequest request_;
  bool compact_;
  std::shared_ptr<CancellationSignal> cancel_;
  std::optional<QString> error_;
  std::optional<DocumentThread> thread_;
  int page_ = 0;
  int pages_ = 0;
  bool thumbnailsPending_ = false;
  // Where the next part preview goes, and the thumbnails of the previews made so far.
  int insertAt_ = 0;
  std::vector<std::pair<QLabel*, QByteArray>> thumbs_;
  QVBoxLayout* body_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* progressText_ = nullptr;
  QPushButton* make_ = nullptr;
};

// Shows the dialog (620 wide, or along the bottom of compact windows; only its buttons close
// it) and answers the thread from "Make a thread", or nothing.
std::optional<DocumentThread> showDocumentImportDialog(QWidget* parent,
                                                       const DocumentImportRequest& request);

// What the import reaches outside itself; tests replace any of these.
struct DocumentImportHooks {
  // The file to read; none when the user cancelled. Default: the platform's file dialog.
  std::function<std::optional<QString>(QWidget* parent)> pickFile;
  std::function<bool(QWidget* parent, const QString& title, const QString& message,
                     const QString& confirm)>
      confirm;
  std::function<std::optional<DocumentThread>(QWidget* parent, const DocumentImportRequest&)>
      showDialog;
  // Writes one picture into the media folder, on a worker. Default: the media library.
  std::function<MediaAttachment(const std::string& bytes, const std::string& fileName)>
      importPicture;
};

void pickDocumentForThread(QWidget* context, AppServices& services,
                           const DocumentImportHooks& hooks = {});
void importDroppedDocument(QWidget* context, AppServices& services, const QString& path,
                           const DocumentImportHooks& hooks = {});
// The whole flow for a file's bytes: dialog, pictures (copied on a worker, with the composer's
// copy progress and its Cancel), replace question, composer, toast.
void importDocumentAsThread(QWidget* context, AppServices& services, const QByteArray& bytes,
                            const QString& fileName, const std::optional<QString>& path,
                            const DocumentImportHooks& hooks = {});
// The same for a file the worker reads.
void importDocumentFileAsThread(QWidget* context, AppServices& services, const QString& path,
                                const DocumentImportHooks& hooks = {});

}  // namespace tolvara

// Files that are being copied into the media folder for the composer: the copies run on the
// worker pool, the attachments come back on the UI thread, and the screens can show how far the
// copies are and cancel them.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "model/media_attachment.h"

namespace tolvara {

class CancellationSignal;
class MediaLibrary;

class MediaImports : public QObject {
  Q_OBJECT
 public:
  // What became of one batch of files. After a cancel or a failure nothing is attached and
  // the files already copied for the batch are deleted again.
  struct Outcome {
    std::vector<MediaAttachment> added;
    std::vector<std::size_t> addedFrom;  // for each of `added`, its place in the batch
    int skipped = 0;                     // files that are no picture, video or sound
    bool cancelled = false;
    std::exception_ptr error;
  };
  // The running copies together; `total` counts what their files held when they started.
  struct Progress {
    QString fileName;  // the file being copied now
    std::uint64_t copied = 0;
    std::uint64_t total = 0;
  };

  explicit MediaImports(std::shared_ptr<MediaLibrary> library, QObject* parent = nullptr);
  // Running copies are cancelled; their partial files are removed on their workers.
  ~MediaImports() override;

  // Copies the files in order; `done` runs on the UI thread once the batch ended (also when
  // it was cancelled), unless this object is gone by then.
  void start(const QStringList& files, std::function<void(Outcome)> done);
  // The same for a picture held in memory (pasted from the clipboard), written to the media
  // folder as `fileName` on a worker like any file.
  void startBytes(const QByteArray& bytes, const QString& fileName,
                  std::function<void(Outcome)> done);
  // Pictures held in memory (those of an imported document), written in order on a worker; a
  // picture that cannot be written is counted in `skipped` and the others still come in.
  struct Picture {
    QByteArray bytes;
    QString fileName;
  };
  // `write` stands in for the media library's own writing (it runs on the worker).
  using PictureWriter =
      std::function<MediaAttachment(const std::string& bytes, const std::string& fileName)>;
  void startPictures(std::vector<Picture> pictures, std::function<void(Outcome)> done,
                     PictureWriter write = {});
  void cancelAll();
  [[nodiscard]] bool busy() const { return !jobs_.empty(); }
  [[nodiscard]] Progress progress() const;

 Q_SIGNALS:
  // A batch started, advanced or ended.
  void changed();

 private:
  struct Job {
    std::uint64_t id = 0;
    std::shared_ptr<CancellationSignal> cancel;
    QString fileName;
    std::uint64_t finished = 0;  // bytes of the batch's files already copied
    std::uint64_t current = 0;   // bytes copied of the file being copied
    std::uint64_t total = 0;
  };
  // One file on disk, or bytes in memory under a name.
  struct Source {
    QString path;
    QByteArray bytes;
    QString name;
  };
  // `skipFailures`: a source that cannot be written is skipped rather than ending the batch.
  void run(std::vector<Source> sources, std::function<void(Outcome)> done,
           bool skipFailures = false, PictureWriter write = {});
  Job* job(std::uint64_t id);

  std::shared_ptr<MediaLibrary> library_;
  std::vector<Job> jobs_;
  std::uint64_t nextId_ = 1;
};

}  // namespace tolvara

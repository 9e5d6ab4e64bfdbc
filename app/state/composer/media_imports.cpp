#include "state/composer/media_imports.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

#include "platform/media_library.h"
#include "state/background.h"
#include "util/cancellation_signal.h"

namespace tolvara {

MediaImports::MediaImports(std::shared_ptr<MediaLibrary> library, QObject* parent)
    : QObject(parent), library_(std::move(library)) {}

MediaImports::~MediaImports() {
  for (const auto& job : jobs_) job.cancel->cancel();
}

MediaImports::Job* MediaImports::job(std::uint64_t id) {
  const auto found =
      std::find_if(jobs_.begin(), jobs_.end(), [id](const Job& job) { return job.id == id; });
  return found == jobs_.end() ? nullptr : &*found;
}

void MediaImports::start(const QStringList& files, std::function<void(Outcome)> done) {
  std::vector<Source> sources;
  for (const auto& path : files) sources.push_back({path, {}, QFileInfo(path).fileName()});
  run(std::move(sources), std::move(done));
}

void MediaImports::startBytes(const QByteArray& bytes, const QString& fileName,
                              std::function<void(Outcome)> done) {
  run({Source{{}, bytes, fileName}}, std::move(done));
}

void MediaImports::startPictures(std::vector<Picture> pictures, std::function<void(Outcome)> done,
                                 PictureWriter write) {
  std::vector<Source> sources;
  sources.reserve(pictures.size());
  for (auto& picture : pictures)
    sources.push_back({{}, std::move(picture.bytes), std::move(picture.fileName)});
  run(std::move(sources), std::move(done), true, std::move(write));
}

void MediaImports::run(std::vector<Source> sources, std::function<void(Outcome)> done,
                       bool skipFailures, PictureWriter write) {
  Job started;
  started.id = nextId_++;
  started.cancel = std::make_shared<CancellationSignal>();
  // Sizes as the files tell them now; a file that grows while it is copied only makes the
  // progress run past its end, which the reading clamps.
  for (const auto& source : sources)
    started.total += static_cast<std::uint64_t>(
        source.path.isEmpty() ? source.bytes.size() : QFileInfo(source.path).size());
  if (!sources.empty()) started.fileName = sources.front().name;
  jobs_.push_back(started);
  Q_EMIT changed();

  const std::uint64_t id = started.id;
  QPointer<MediaImports> self(this);
  runInBackground(
      this,
      [library = library_, sources = std::move(sources), cancel = started.cancel, id, self,
       skipFailures, write = std::move(write)] {
        Outcome outcome;
        std::uint64_t finished = 0;
        // Progress goes to the UI thread as queued calls, in order, ahead of the result.
        const auto report = [self, id](QString name, std::uint64_t finishedBytes,
                                       std::uint64_t current) {
          onUiThread([self, id, name = std::move(name), finishedBytes, current] {
            if (!self) return;
            Job* job = self->job(id);
            if (!job) return;
            job->fileName = name;
            job->finished = finishedBytes;
            job->current = current;
            Q_EMIT self->changed();
          });
        };
        try {
          for (std::size_t index = 0; index < sources.size(); ++index) {
            const Source& source = sources[index];
            cancel->throwIfCancelled();
            const std::size_t addedBefore = outcome.added.size();
            const QString& name = source.name;
            report(name, finished, 0);
            std::uint64_t copied = 0;
            try {
              if (source.path.isEmpty()) {
                const std::string bytes(source.bytes.constData(),
                                        static_cast<std::size_t>(source.bytes.size()));
                outcome.added.push_back(write ? write(bytes, name.toStdString())
                                              : library->importBytes(bytes, name.toStdString()));
                copied = static_cast<std::uint64_t>(source.bytes.size());
                report(name, finished, copied);
              } else {
                outcome.added.push_back(library->importFile(
                    source.path.toStdString(), name.toStdString(), std::nullopt,
                    [&](std::uint64_t bytes, std::uint64_t) {
                      copied = bytes;
                      report(name, finished, bytes);
                    },
                    cancel.get()));
              }
            } catch (const UnsupportedMediaException&) {
              // A pasted picture is not one of several files: what is wrong with it is told.
              if (source.path.isEmpty() && !skipFailures) throw;
              ++outcome.skipped;
            } catch (const OperationCancelledException&) {
              throw;
            } catch (...) {
              if (!skipFailures) throw;
              ++outcome.skipped;
            }
            if (outcome.added.size() > addedBefore) outcome.addedFrom.push_back(index);
            finished += copied;
          }
        } catch (const OperationCancelledException&) {
          outcome.cancelled = true;
        } catch (...) {
          outcome.error = std::current_exception();
        }
        if (outcome.cancelled || outcome.error) {
          // Nothing of the batch is attached, so nothing of it stays in the media folder.
          for (const auto& media : outcome.added) {
            try {
              library->discard(media);
            } catch (...) {
              // The housekeeping removes unreferenced files later.
            }
          }
          outcome.added.clear();
          outcome.addedFrom.clear();
        }
        return outcome;
      },
      [this, id, done = std::move(done)](Outcome outcome) {
        jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(),
                                   [id](const Job& job) { return job.id == id; }),
                    jobs_.end());
        Q_EMIT changed();
        if (done) done(std::move(outcome));
      });
}

void MediaImports::cancelAll() {
  for (const auto& job : jobs_) job.cancel->cancel();
}

MediaImports::Progress MediaImports::progress() const {
  Progress progress;
  for (const auto& job : jobs_) {
    if (progress.fileName.isEmpty()) progress.fileName = job.fileName;
    const std::uint64_t copied = job.finished + job.current;
    progress.copied += job.total > 0 ? std::min(copied, job.total) : copied;
    progress.total += job.total;
  }
  return progress;
}

}  // namespace tolvara

// The host's side of "tolvara/video": checks each request, hands the work to the video engine
// on worker threads, writes one file at a time, calls "progress" back every 0.25 s while a
// file is being written, and answers on the UI thread.
#pragma once

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <set>

#include "platform/platform_channel.h"

namespace tolvara {

class MediaEngine;
class MediaJob;

class VideoCompositorPlugin : public QObject {
  Q_OBJECT

 public:
  // Registers a plugin as the handler of "tolvara/video" on `channels`; it lives as long as
  // `parent` (the application when none is given).
  static VideoCompositorPlugin* registerWith(PlatformChannels& channels, QObject* parent = nullptr);

  explicit VideoCompositorPlugin(PlatformChannels& channels, QObject* parent = nullptr);
  ~VideoCompositorPlugin() override;

  void handle(const QString& method, const QVariant& arguments, ChannelAnswer answer);
  // Whether a file is being written.
  [[nodiscard]] bool busy() const { return job_ != nullptr; }
  // How many writing requests got as far as building their job (opening their inputs).
  [[nodiscard]] int buildsStarted() const { return buildsStarted_; }
  // Stops the file being written (its request then fails); used when the application quits.
  void cancelRunning();

 private:
  using Construct = std::function<std::shared_ptr<MediaJob>(MediaEngine&)>;
  void startJob(qlonglong id, const QString& code, ChannelAnswer answer, Construct construct);
  void run(qlonglong id, const QString& code, ChannelAnswer answer, std::shared_ptr<MediaJob> job);

  PlatformChannels& channels_;
  // Reading videos and opening a job's inputs run here, not on the shared pool: the callers
  // block pool threads while they wait for these answers, and a pool they have filled would
  // never start the work they wait for.
  QThreadPool workers_;
  std::shared_ptr<MediaJob> job_;
  qlonglong jobId_ = 0;
  // Requests whose job is being built, and those of them cancelled meanwhile.
  std::multiset<qlonglong> building_;
  std::multiset<qlonglong> cancelledBuilds_;
  int buildsStarted_ = 0;
  QTimer* progressTimer_ = nullptr;
};

}  // namespace tolvara

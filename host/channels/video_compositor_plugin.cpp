#include "channels/video_compositor_plugin.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <optional>

#include "media/media_engine.h"

namespace tolvara {

namespace {

// Reading the request: an absent key or one of another type takes its default; numbers are
// read through their integer value.
std::optional<qlonglong> numberOf(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
      return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
      const double number = value.toDouble();
      if (!std::isfinite(number) || std::fabs(number) > 9.0e18) return std::nullopt;
      return static_cast<qlonglong>(std::trunc(number));
    }
    default:
      return std::nullopt;
  }
}

struct Request {
  QVariantMap map;
  qlonglong integer(const char* key, qlonglong fallback = 0) const {
    return numberOf(map.value(QString::fromLatin1(key))).value_or(fallback);
  }
  QString text(const char* key) const {
    const QVariant value = map.value(QString::fromLatin1(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
  }
  std::optional<QByteArray> bytes(const char* key) const {
    const QVariant value = map.value(QString::fromLatin1(key));
    if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
    return value.toByteArray();
  }
  QVariantList list(const char* key) const {
    const QVariant value = map.value(QString::fromLatin1(key));
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
  }
};

bool evenFrameSide(qlonglong side) {
  return side >= 16 && side <= 4096 && side % 2 == 0;
}

bool pathsUsable(const QString& input, const QString& output) {
  return !input.isEmpty() && !output.isEmpty() && input != output;
}

qlonglong frameRateOrDefault(qlonglong rate) {
  return rate >= 1 && rate <= 60 ? rate : 30;
}

std::optional<QImage> decodedPicture(const std::optional<QByteArray>& bytes) {
  if (!bytes || bytes->isEmpty()) return std::nullopt;
  QImage picture;
  if (!picture.loadFromData(*bytes) || picture.isNull()) return std::nullopt;
  return picture;
}

ChannelReply refusal(const char* code, const char* message) {
  return ChannelReply::failure(QString::fromLatin1(code), QString::fromUtf8(message));
}

const char* kVideoIncomplete = "The video request is not complete.";
const char* kSoundIncomplete = "The sound request is not complete.";

}  // namespace

VideoCompositorPlugin* VideoCompositorPlugin::registerWith(PlatformChannels& channels,
                                                           QObject* parent) {
  auto* plugin = new VideoCompositorPlugin(
      channels, parent ? parent : static_cast<QObject*>(QCoreApplication::instance()));
  QPointer<VideoCompositorPlugin> guarded(plugin);
  channels.installAsync(
      QString::fromLatin1(PlatformChannels::kVideo),
      [guarded](const QString& method, const QVariant& arguments, ChannelAnswer answer) {
        if (!guarded) {
          answer(ChannelReply::notImplemented());
          return;
        }
        guarded->handle(method, arguments, std::move(answer));
      });
  return plugin;
}

VideoCompositorPlugin::VideoCompositorPlugin(PlatformChannels& channels, QObject* parent)
    : QObject(parent), channels_(channels) {}

VideoCompositorPlugin::~VideoCompositorPlugin() {
  // The job's thread is joined when the last owner lets go; its answer is dropped.
  if (job_) job_->cancel();
}

void VideoCompositorPlugin::cancelRunning() {
  if (job_) job_->cancel();
}

void VideoCompositorPlugin::handle(const QString& method, const QVariant& arguments,
                                   ChannelAnswer answer) {
  const Request request{arguments.typeId() == QMetaType::QVariantMap ? arguments.toMap()
                                                                     : QVariantMap()};
  const qlonglong id = request.integer("id");
  const auto busyAnswer = [&] { answer(refusal("busy", "Another video is being made.")); };

  if (method == QLatin1String("isSupported")) {
    answer(ChannelReply::of(true));
  } else if (method == QLatin1String("audioFormats")) {
    answer(ChannelReply::of(QVariantList{QStringLiteral("m4a")}));
  } else if (method == QLatin1String("probe") || method == QLatin1String("frame")) {
    const QString path = request.text("path");
    if (path.isEmpty()) {
      answer(refusal("args", "No video was given."));
      return;
    }
    const bool probe = method == QLatin1String("probe");
    const qlonglong position = std::max<qlonglong>(0, request.integer("positionMs", 0));
    const int maxSide =
        static_cast<int>(std::clamp<qlonglong>(request.integer("maxSide", 512), 16, 4096));
    struct Read {
      std::optional<QVariantMap> result;
      std::string unavailable;  // why the engine could not be opened
    };
    auto future =
        QtConcurrent::run(&workers_, [path = path.toStdString(), probe, position, maxSide] {
          Read read;
          MediaEngine* engine = mediaEngine(&read.unavailable);
          if (engine)
            read.result =
                probe ? engine->probeVideo(path) : engine->grabVideoFrame(path, position, maxSide);
          return read;
        });
    auto* watcher = new QFutureWatcher<Read>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, probe, answer] {
      const Read read = watcher->result();
      const auto& result = read.result;
      watcher->deleteLater();
      if (!read.unavailable.empty())
        answer(refusal(probe ? "probe" : "frame", read.unavailable.c_str()));
      else if (result)
        answer(ChannelReply::of(*result));
      else if (probe)
        answer(refusal("probe", "TOLVARA could not read this video."));
      else
        answer(refusal("frame", "TOLVARA could not read a frame of this video."));
    });
    watcher->setFuture(future);
  } else if (method == QLatin1String("compose")) {
    const qlonglong frameWidth = request.integer("frameWidth");
    const qlonglong frameHeight = request.integer("frameHeight");
    const qlonglong left = request.integer("videoLeft");
    const qlonglong top = request.integer("videoTop");
    const qlonglong width = request.integer("videoWidth");
    const qlonglong height = request.integer("videoHeight");
    const QString input = request.text("inputPath");
    const QString output = request.text("outputPath");
    if (!(width > 0 && height > 0 && left >= 0 && top >= 0 && left + width <= frameWidth &&
          top + height <= frameHeight) ||
        !evenFrameSide(frameWidth) || !evenFrameSide(frameHeight) || !pathsUsable(input, output)) {
      answer(refusal("args", kVideoIncomplete));
      return;
    }
    if (busy()) return busyAnswer();
    const auto overlay = decodedPicture(request.bytes("overlayPng"));
    if (!overlay) {
      answer(refusal("compose", "The caption image could not be read."));
      return;
    }
    const auto background =
        static_cast<std::uint32_t>(request.integer("backgroundRgb")) & 0xFFFFFFu;
    const QSize frame(static_cast<int>(frameWidth), static_cast<int>(frameHeight));
    const QRect place(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                      static_cast<int>(height));
    startJob(id, method, std::move(answer),
             [input = input.toStdString(), output = output.toStdString(), overlay = *overlay, frame,
              place, background](MediaEngine& engine) {
               return engine.compose(input, output, overlay, frame, place, background);
             });
  } else if (method == QLatin1String("transcode")) {
    const QString input = request.text("inputPath");
    const QString output = request.text("outputPath");
    const qlonglong videoBitrate = request.integer("videoBitrate");
    const qlonglong audioBitrate = request.integer("audioBitrate");
    const qlonglong maxSide = request.integer("maxSide");
    if (!pathsUsable(input, output) || videoBitrate < 1 || maxSide < 16 || maxSide > 4096) {
      answer(refusal("args", kVideoIncomplete));
      return;
    }
    if (busy()) return busyAnswer();
    startJob(id, method, std::move(answer),
             [input = input.toStdString(), output = output.toStdString(), videoBitrate,
              audioBitrate, maxSide](MediaEngine& engine) {
               return engine.transcode(input, output, videoBitrate, audioBitrate,
                                       static_cast<int>(maxSide));
             });
  } else if (method == QLatin1String("audioVideo")) {
    const qlonglong rate = frameRateOrDefault(request.integer("frameRate", 30));
    const qlonglong frameWidth = request.integer("frameWidth");
    const qlonglong frameHeight = request.integer("frameHeight");
    const QString audio = request.text("audioPath");
    const QString output = request.text("outputPath");
    if (!evenFrameSide(frameWidth) || !evenFrameSide(frameHeight) || !pathsUsable(audio, output)) {
      answer(refusal("args", kVideoIncomplete));
      return;
    }
    const auto picture = decodedPicture(request.bytes("imagePng"));
    if (!picture) {
      answer(refusal("audioVideo", "The picture could not be read."));
      return;
    }
    if (busy()) return busyAnswer();
    const qlonglong audioBitrate = request.integer("audioBitrate");
    startJob(id, method, std::move(answer),
             [audio = audio.toStdString(), output = output.toStdString(), picture = *picture,
              frame = QSize(static_cast<int>(frameWidth), static_cast<int>(frameHeight)),
              audioBitrate, rate](MediaEngine& engine) {
               return engine.audioVideo(audio, output, picture, frame, audioBitrate,
                                        static_cast<int>(rate));
             });
  } else if (method == QLatin1String("framesVideo")) {
    const QString output = request.text("outputPath");
    std::vector<std::string> paths;
    for (const QVariant& entry : request.list("framePaths"))
      paths.push_back(entry.typeId() == QMetaType::QString ? entry.toString().toStdString()
                                                           : std::string());
    std::vector<std::int64_t> counts;
    for (const QVariant& entry : request.list("frameCounts"))
      counts.push_back(numberOf(entry).value_or(0));
    const qlonglong rate = frameRateOrDefault(request.integer("frameRate", 30));
    const qlonglong frameWidth = request.integer("frameWidth");
    const qlonglong frameHeight = request.integer("frameHeight");
    bool complete = !paths.empty() && paths.size() == counts.size() && !output.isEmpty() &&
                    evenFrameSide(frameWidth) && evenFrameSide(frameHeight);
    std::int64_t total = 0;
    for (std::size_t i = 0; complete && i < paths.size(); ++i) {
      // Each count is checked before it is added, so the sum cannot overflow.
      if (paths[i].empty() || paths[i] == output.toStdString() || counts[i] < 1 || counts[i] > 3600)
        complete = false;
      else
        total += counts[i];
    }
    if (!complete || total > 3600) {
      answer(refusal("args", kVideoIncomplete));
      return;
    }
    if (busy()) return busyAnswer();
    startJob(id, method, std::move(answer),
             [paths, counts, output = output.toStdString(),
              frame = QSize(static_cast<int>(frameWidth), static_cast<int>(frameHeight)),
              rate](MediaEngine& engine) {
               return engine.framesVideo(paths, counts, output, frame, static_cast<int>(rate));
             });
  } else if (method == QLatin1String("cancel")) {
    // Stops the writing request with this "id", whether its job runs or is still being built;
    // that request then answers "cancelled". The answer says whether there was one.
    bool found = false;
    if (job_ && jobId_ == id) {
      job_->cancel();
      found = true;
    }
    if (building_.count(id) > cancelledBuilds_.count(id)) {
      cancelledBuilds_.insert(id);
      found = true;
    }
    answer(ChannelReply::of(found));
  } else if (method == QLatin1String("transcodeAudio")) {
    const QString format = request.text("format");
    if (format == QLatin1String("mp3")) {
      answer(refusal("unsupported", "This device cannot write MP3 files."));
      return;
    }
    const QString input = request.text("inputPath");
    const QString output = request.text("outputPath");
    if (format != QLatin1String("m4a") || !pathsUsable(input, output)) {
      answer(refusal("args", kSoundIncomplete));
      return;
    }
    if (busy()) return busyAnswer();
    const qlonglong bitrate = request.integer("bitrate");
    startJob(id, method, std::move(answer),
             [input = input.toStdString(), output = output.toStdString(), bitrate](
                 MediaEngine& engine) { return engine.transcodeAudio(input, output, bitrate); });
  } else {
    answer(ChannelReply::notImplemented());
  }
}

void VideoCompositorPlugin::startJob(qlonglong id, const QString& code, ChannelAnswer answer,
                                     Construct construct) {
  struct Built {
    std::shared_ptr<MediaJob> job;
    std::optional<CompositionError> error;
  };
  ++buildsStarted_;
  building_.insert(id);
  // Building opens and inspects the inputs: off the UI thread.
  auto future = QtConcurrent::run(&workers_, [construct = std::move(construct)]() -> Built {
    std::string unavailable;
    MediaEngine* engine = mediaEngine(&unavailable);
    if (!engine) return {nullptr, CompositionError(unavailable)};
    try {
      return {construct(*engine), std::nullopt};
    } catch (const CompositionError& error) {
      return {nullptr, error};
    } catch (const std::exception&) {
      return {nullptr, CompositionError("The video could not be made.")};
    }
  });
  auto* watcher = new QFutureWatcher<Built>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id, code, answer] {
    Built built = watcher->result();
    watcher->deleteLater();
    building_.erase(building_.find(id));
    if (const auto cancelled = cancelledBuilds_.find(id); cancelled != cancelledBuilds_.end()) {
      // Cancelled while its inputs were opened: the job is dropped without being started.
      cancelledBuilds_.erase(cancelled);
      answer(refusal("cancelled", "The video could not be made."));
      return;
    }
    if (!built.job) {
      answer(ChannelReply::failure(code, QString::fromStdString(built.error->message())));
      return;
    }
    run(id, code, answer, std::move(built.job));
  });
  watcher->setFuture(future);
}

void VideoCompositorPlugin::run(qlonglong id, const QString& code, ChannelAnswer answer,
                                std::shared_ptr<MediaJob> job) {
  // Another request may have started while this one was being built.
  if (busy()) {
    answer(refusal("busy", "Another video is being made."));
    return;
  }
  job_ = job;
  jobId_ = id;
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(250);
  QPointer<VideoCompositorPlugin> self(this);
  connect(progressTimer_, &QTimer::timeout, this, [self, id] {
    if (!self || !self->job_) return;
    self->channels_.callListener(QString::fromLatin1(PlatformChannels::kVideo),
                                 QStringLiteral("progress"),
                                 QVariantMap{{QStringLiteral("id"), id},
                                             {QStringLiteral("progress"), self->job_->progress()}});
  });
  progressTimer_->start();
  job->start([self, code, answer](std::optional<CompositionError> error) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, code, answer, error] {
          if (!self) return;
          if (self->progressTimer_) {
            self->progressTimer_->stop();
            self->progressTimer_->deleteLater();
            self->progressTimer_ = nullptr;
          }
          // Dropped here, on the UI thread: the job's thread is joined, not left behind.
          self->job_.reset();
          if (!error) {
            answer(ChannelReply::of(QVariant()));
          } else {
            // A cancelled job, of any method, answers "cancelled".
            const QString errorCode = error->cancelled() ? QStringLiteral("cancelled") : code;
            answer(ChannelReply::failure(errorCode, QString::fromStdString(error->message())));
          }
        },
        Qt::QueuedConnection);
  });
}

}  // namespace tolvara

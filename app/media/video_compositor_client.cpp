#include "media/video_compositor_client.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "platform/app_log.h"

namespace tolvara {

namespace {

const Logger& compositorLog() {
  static const Logger logger = appLogger("video-compositor");
  return logger;
}

QString videoChannel() {
  return QString::fromLatin1(PlatformChannels::kVideo);
}

bool isInteger(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
      return true;
    default:
      return false;
  }
}

bool isNumber(const QVariant& value) {
  return isInteger(value) || value.typeId() == QMetaType::Double ||
         value.typeId() == QMetaType::Float;
}

// A whole number from a channel number; fractions are cut off.
std::int64_t wholeNumber(const QVariant& value) {
  if (isInteger(value)) return value.toLongLong();
  const double number = value.toDouble();
  if (!std::isfinite(number)) return 0;
  return static_cast<std::int64_t>(std::trunc(std::clamp(number, -9.0e18, 9.0e18)));
}

bool endsWithLower(const std::string& path, const std::string& extension) {
  if (path.size() < extension.size()) return false;
  std::string tail = path.substr(path.size() - extension.size());
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == extension;
}

bool evenFrameSide(int side) {
  return side >= 16 && side <= 4096 && side % 2 == 0;
}

bool isPng(const QByteArray& bytes) {
  static const char signature[] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  return bytes.size() >= 8 && std::equal(signature, signature + 8, bytes.constData());
}

const char* kFrameRule = "The frame must be an even number of pixels from 16 to 4096 on each side.";

// The checks shared by transcode, renderAudioVideo and transcodeAudio.
std::optional<std::string> outputProblem(const std::string& input, const std::string& output,
                                         const std::string& extension) {
  if (input.empty()) return "No file was given.";
  if (output.empty() || !endsWithLower(output, extension))
    return "The new file must be a " + extension + " file.";
  if (output == input) return "The new file cannot replace the original.";
  return std::nullopt;
}

std::optional<std::string> frameProblem(int width, int height) {
  if (!evenFrameSide(width) || !evenFrameSide(height)) return kFrameRule;
  return std::nullopt;
}

QString text(const std::string& value) {
  return QString::fromStdString(value);
}

qlonglong nearestWhole(double value) {
  return static_cast<qlonglong>(std::llround(value));
}

VideoCompositionException videosUnsupported() {
  return {"unsupported", "Videos cannot be made on this device."};
}
VideoCompositionException captionsUnsupported() {
  return {"unsupported", "Captions cannot be added to videos on this device."};
}

// The host's answer to a writing request, or nothing on success.
std::optional<VideoCompositionException> failureOf(const ChannelReply& reply,
                                                   const VideoCompositionException& unsupported,
                                                   const char* fallback) {
  switch (reply.kind) {
    case ChannelReply::Kind::value:
      return std::nullopt;
    case ChannelReply::Kind::notImplemented:
      return unsupported;
    case ChannelReply::Kind::error:
      break;
  }
  return VideoCompositionException(
      reply.error.code.toStdString(),
      reply.error.message.isEmpty() ? fallback : reply.error.message.toStdString());
}

std::string describe(const ChannelReply& reply) {
  if (reply.kind == ChannelReply::Kind::notImplemented) return "not implemented";
  return "PlatformException(" + reply.error.code.toStdString() + ", " +
         reply.error.message.toStdString() + ")";
}

}  // namespace

// ---- Values.

std::optional<VideoProbe> VideoProbe::fromChannel(const QVariant& answer) {
  if (answer.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = answer.toMap();
  const QVariant width = map.value(QStringLiteral("width"));
  const QVariant height = map.value(QStringLiteral("height"));
  if (!isInteger(width) || !isInteger(height) || width.toLongLong() <= 0 ||
      height.toLongLong() <= 0 || width.toLongLong() > INT32_MAX || height.toLongLong() > INT32_MAX)
    return std::nullopt;
  VideoProbe probe;
  probe.width = width.toInt();
  probe.height = height.toInt();
  const QVariant rotation = map.value(QStringLiteral("rotation"));
  if (isNumber(rotation)) {
    const double degrees = rotation.toDouble();
    if (std::isfinite(degrees)) {
      const double quarters = std::round(degrees / 90.0);
      const double turned = std::fmod(quarters, 4.0);
      probe.rotation = static_cast<int>(turned < 0 ? turned + 4 : turned) * 90;
    }
  }
  const QVariant duration = map.value(QStringLiteral("durationMs"));
  if (isNumber(duration) && duration.toDouble() >= 0) probe.durationMs = wholeNumber(duration);
  const QVariant audio = map.value(QStringLiteral("hasAudio"));
  probe.hasAudio = audio.typeId() == QMetaType::Bool && audio.toBool();
  return probe;
}

std::string VideoProbe::toString() const {
  return "VideoProbe(" + std::to_string(width) + "x" + std::to_string(height) + ", rotation " +
         std::to_string(rotation) + ", " + std::to_string(durationMs) + "ms, " +
         (hasAudio ? "audio" : "no audio") + ")";
}

std::optional<VideoFrame> VideoFrame::fromChannel(const QVariant& answer,
                                                  std::int64_t requestedMs) {
  if (answer.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = answer.toMap();
  const QVariant png = map.value(QStringLiteral("png"));
  const QVariant width = map.value(QStringLiteral("width"));
  const QVariant height = map.value(QStringLiteral("height"));
  if (png.typeId() != QMetaType::QByteArray || png.toByteArray().isEmpty() || !isInteger(width) ||
      !isInteger(height) || width.toLongLong() <= 0 || height.toLongLong() <= 0 ||
      width.toLongLong() > INT32_MAX || height.toLongLong() > INT32_MAX)
    return std::nullopt;
  const QVariant position = map.value(QStringLiteral("positionMs"));
  return VideoFrame{png.toByteArray(), width.toInt(), height.toInt(),
                    isNumber(position) ? wholeNumber(position) : requestedMs};
}

std::string VideoCompositionException::toString() const {
  return "VideoCompositionException(" + code_ + "): " + message();
}

// ---- Checks and geometry.

std::optional<std::string> VideoCompositor::validationProblem(const VideoComposeRequest& r) {
  if (r.inputPath.empty()) return "No video was given.";
  if (r.outputPath.empty() || !endsWithLower(r.outputPath, ".mp4"))
    return "The new video must be an .mp4 file.";
  if (r.outputPath == r.inputPath) return "The new video cannot replace the original.";
  if (auto problem = frameProblem(r.frameWidth, r.frameHeight)) return problem;
  if (!isPng(r.overlayPng)) return "The caption must be a PNG image.";
  const VideoArea& a = r.videoArea;
  if (!std::isfinite(a.left) || !std::isfinite(a.top) || !std::isfinite(a.right) ||
      !std::isfinite(a.bottom) || !(a.right - a.left >= 1) || !(a.bottom - a.top >= 1))
    return "The video needs room in the frame.";
  if (a.left < -0.5 || a.top < -0.5 || a.right > r.frameWidth + 0.5 ||
      a.bottom > r.frameHeight + 0.5)
    return "The video's place must be inside the frame.";
  return std::nullopt;
}

std::optional<std::string> VideoCompositor::framesVideoProblem(const VideoFramesRequest& r) {
  if (r.framePaths.empty() || std::any_of(r.framePaths.begin(), r.framePaths.end(),
                                          [](const std::string& path) { return path.empty(); }))
    return "No pictures were given.";
  if (r.frameCounts.size() != r.framePaths.size())
    return "Every picture needs its number of frames.";
  std::int64_t total = 0;
  for (const std::int64_t count : r.frameCounts) {
    if (count < 1) return "Every picture must stay for at least one frame.";
    // Counted with a ceiling so that huge counts cannot overflow the sum.
    total = std::min<std::int64_t>(total + std::min<std::int64_t>(count, 3601), 3601);
  }
  if (total > 3600) return "The video would be too long.";
  if (r.outputPath.empty() || !endsWithLower(r.outputPath, ".mp4"))
    return "The new file must be a .mp4 file.";
  if (std::find(r.framePaths.begin(), r.framePaths.end(), r.outputPath) != r.framePaths.end())
    return "The new file cannot replace a picture.";
  return frameProblem(r.frameWidth, r.frameHeight);
}

VideoArea VideoCompositor::fittedVideoRect(const VideoProbe& probe, VideoArea area, int frameWidth,
                                           int frameHeight) {
  VideoArea box{std::max(area.left, 0.0), std::max(area.top, 0.0),
                std::min(area.right, static_cast<double>(frameWidth)),
                std::min(area.bottom, static_cast<double>(frameHeight))};
  if (!(box.right - box.left > 0) || !(box.bottom - box.top > 0))
    box = {0, 0, static_cast<double>(frameWidth), static_cast<double>(frameHeight)};
  const bool upright = probe.rotation % 180 == 0;
  const double sourceWidth = upright ? probe.width : probe.height;
  const double sourceHeight = upright ? probe.height : probe.width;
  const double boxWidth = box.right - box.left;
  const double boxHeight = box.bottom - box.top;
  const double scale = std::min(boxWidth / sourceWidth, boxHeight / sourceHeight);
  const double fittedWidth = sourceWidth * scale;
  const double fittedHeight = sourceHeight * scale;
  const double left = box.left + (boxWidth - fittedWidth) / 2;
  const double top = box.top + (boxHeight - fittedHeight) / 2;
  const auto clamp = [](double value, double low, double high) {
    return std::max(low, std::min(value, high));
  };
  const double l = clamp(std::round(left), 0, frameWidth - 1);
  const double t = clamp(std::round(top), 0, frameHeight - 1);
  const double r = clamp(std::round(left + fittedWidth), l + 1, frameWidth);
  const double b = clamp(std::round(top + fittedHeight), t + 1, frameHeight);
  return {l, t, r, b};
}

int VideoCompositor::evenCaptionFrameSide(int side) {
  if (side % 2 == 0 || side < 15 || side > 4097) return side;
  return side + 1 <= 4096 ? side + 1 : side - 1;
}

// ---- The client.

VideoCompositor& VideoCompositor::instance() {
  static VideoCompositor* compositor = new VideoCompositor(PlatformChannels::instance());
  return *compositor;
}

VideoCompositor::VideoCompositor(PlatformChannels& channels, QObject* parent)
    : QObject(parent), channels_(channels) {}

VideoCompositor::~VideoCompositor() = default;

void VideoCompositor::isSupported(std::function<void(bool)> done) {
  if (support_ == Support::yes || support_ == Support::no) {
    done(support_ == Support::yes);
    return;
  }
  // With no engine behind the channel yet there is nothing to ask, and nothing to remember: an
  // engine put there later is asked then.
  if (support_ == Support::unknown && !channels_.hasHandler(videoChannel())) {
    done(false);
    return;
  }
  supportWaiters_.push_back(std::move(done));
  if (support_ == Support::asking) return;
  support_ = Support::asking;
  QPointer<VideoCompositor> self(this);
  const auto settle = [self](bool supported) {
    if (!self) return;
    self->support_ = supported ? Support::yes : Support::no;
    auto waiters = std::move(self->supportWaiters_);
    self->supportWaiters_.clear();
    for (auto& waiter : waiters) waiter(supported);
  };
  channels_.invokeAsync(
      videoChannel(), QStringLiteral("isSupported"), QVariantMap(), [settle](ChannelReply reply) {
        if (reply.kind == ChannelReply::Kind::error)
          compositorLog().debug("The video compositor is not available: " + describe(reply));
        settle(reply.isValue() && reply.value.typeId() == QMetaType::Bool && reply.value.toBool());
      });
}

void VideoCompositor::audioOutputFormats(std::function<void(std::vector<std::string>)> done) {
  QPointer<VideoCompositor> self(this);
  isSupported([self, done = std::move(done)](bool supported) {
    if (!self || !supported) {
      done({});
      return;
    }
    self->channels_.invokeAsync(
        videoChannel(), QStringLiteral("audioFormats"), QVariantMap(), [done](ChannelReply reply) {
          std::vector<std::string> formats;
          if (!reply.isValue() || reply.value.typeId() != QMetaType::QVariantList) {
            compositorLog().debug("Could not list the audio formats: " +
                                  (reply.isValue() ? std::string("not a list") : describe(reply)));
            done({});
            return;
          }
          for (const QVariant& entry : reply.value.toList()) {
            if (entry.typeId() != QMetaType::QString) continue;
            const QString format = entry.toString();
            if (format == QLatin1String("mp3") || format == QLatin1String("m4a"))
              formats.push_back(format.toStdString());
          }
          done(std::move(formats));
        });
  });
}

void VideoCompositor::probe(const std::string& path,
                            std::function<void(std::optional<VideoProbe>)> done) {
  if (path.empty()) {
    done(std::nullopt);
    return;
  }
  QPointer<VideoCompositor> self(this);
  isSupported([self, path, done = std::move(done)](bool supported) {
    if (!self || !supported) {
      done(std::nullopt);
      return;
    }
    self->channels_.invokeAsync(
        videoChannel(), QStringLiteral("probe"), QVariantMap{{QStringLiteral("path"), text(path)}},
        [path, done](ChannelReply reply) {
          if (!reply.isValue()) {
            compositorLog().debug("Could not read the video " + path + ": " + describe(reply));
            done(std::nullopt);
            return;
          }
          done(VideoProbe::fromChannel(reply.value));
        });
  });
}

void VideoCompositor::frameAt(const std::string& path, std::int64_t positionMs,
                              std::function<void(std::optional<VideoFrame>)> done) {
  if (path.empty()) {
    done(std::nullopt);
    return;
  }
  const std::int64_t position = std::max<std::int64_t>(0, positionMs);
  QPointer<VideoCompositor> self(this);
  isSupported([self, path, position, done = std::move(done)](bool supported) {
    if (!self || !supported) {
      done(std::nullopt);
      return;
    }
    self->channels_.invokeAsync(
        videoChannel(), QStringLiteral("frame"),
        QVariantMap{{QStringLiteral("path"), text(path)},
                    {QStringLiteral("positionMs"), static_cast<qlonglong>(position)},
                    {QStringLiteral("maxSide"), 640}},
        [path, position, done](ChannelReply reply) {
          if (!reply.isValue()) {
            compositorLog().debug("Could not read a frame of " + path + ": " + describe(reply));
            done(std::nullopt);
            return;
          }
          done(VideoFrame::fromChannel(reply.value, position));
        });
  });
}

// ---- The queue.

void VideoCompositor::enqueue(Job job) {
  queue_.push_back(std::move(job));
  startNext();
}

void VideoCompositor::startNext() {
  if (running_ || queue_.empty()) return;
  running_ = true;
  Job job = std::move(queue_.front());
  queue_.pop_front();
  QPointer<VideoCompositor> self(this);
  job([self] {
    if (!self) return;
    self->running_ = false;
    // The next job starts in a later turn: a refusal answered at once would otherwise nest.
    QTimer::singleShot(0, self.data(), [self] {
      if (self) self->startNext();
    });
  });
}

void VideoCompositor::failLater(Done done, VideoCompositionException error) {
  QTimer::singleShot(0, this, [done = std::move(done), error = std::move(error)] { done(error); });
}

void VideoCompositor::listenOnce() {
  if (listening_) return;
  listening_ = true;
  QPointer<VideoCompositor> self(this);
  channels_.listen(videoChannel(), [self](const QString& method, const QVariant& arguments) {
    if (!self || method != QLatin1String("progress") ||
        arguments.typeId() != QMetaType::QVariantMap)
      return ChannelReply::of({});
    const QVariantMap map = arguments.toMap();
    const QVariant id = map.value(QStringLiteral("id"));
    const QVariant progress = map.value(QStringLiteral("progress"));
    if (!isInteger(id) || !isNumber(progress)) return ChannelReply::of({});
    const auto listener = self->listeners_.find(id.toLongLong());
    if (listener != self->listeners_.end()) {
      const auto report = listener->second;  // the listener may go while it runs
      report(progress.toDouble());
    }
    return ChannelReply::of({});
  });
}

void VideoCompositor::runWriter(const QString& method, QVariantMap arguments, Progress onProgress,
                                Done done, std::function<void()> finished) {
  QPointer<VideoCompositor> self(this);
  isSupported([self, method, arguments = std::move(arguments), onProgress = std::move(onProgress),
               done = std::move(done), finished = std::move(finished)](bool supported) mutable {
    if (!self) return;
    if (!supported || !self->channels_.hasHandler(videoChannel())) {
      done(videosUnsupported());
      finished();
      return;
    }
    const qlonglong id = ++self->nextId_;
    self->listenOnce();
    auto last = std::make_shared<double>(-1.0);
    self->listeners_[id] = [last, onProgress](double value) {
      if (!std::isfinite(value)) return;
      value = std::clamp(value, 0.0, 1.0);
      if (!(value > *last)) return;
      *last = value;
      if (!onProgress) return;
      try {
        onProgress(value);
      } catch (const std::exception& error) {
        compositorLog().debug(std::string("Video progress listener failed: ") + error.what());
      }
    };
    self->listeners_[id](0.0);
    arguments.insert(QStringLiteral("id"), id);
    self->inFlight_ = id;
    self->channels_.invokeAsync(
        videoChannel(), method, arguments, [self, id, done, finished](ChannelReply reply) {
          if (!self) return;
          if (self->inFlight_ == id) self->inFlight_.reset();
          auto failure = failureOf(reply, videosUnsupported(), "The file could not be made.");
          if (!failure) {
            const auto report = self->listeners_[id];
            if (report) report(1.0);
          }
          self->listeners_.erase(id);
          done(std::move(failure));
          finished();
        });
  });
}

void VideoCompositor::runCompose(VideoComposeRequest request, Done done,
                                 std::function<void()> finished) {
  QPointer<VideoCompositor> self(this);
  isSupported([self, request = std::move(request), done = std::move(done),
               finished = std::move(finished)](bool supported) mutable {
    if (!self) return;
    if (!supported || !self->channels_.hasHandler(videoChannel())) {
      done(captionsUnsupported());
      finished();
      return;
    }
    const std::string input = request.inputPath;
    self->probe(input, [self, request = std::move(request), done,
                        finished](std::optional<VideoProbe> probed) mutable {
      if (!self) return;
      if (!probed) {
        done(VideoCompositionException("probe", "TOLVARA could not read this video."));
        finished();
        return;
      }
      const VideoArea rect =
          fittedVideoRect(*probed, request.videoArea, request.frameWidth, request.frameHeight);
      const qlonglong id = ++self->nextId_;
      self->listenOnce();
      self->listeners_[id] = [](double) {};
      const QVariantMap arguments{
          {QStringLiteral("id"), id},
          {QStringLiteral("inputPath"), text(request.inputPath)},
          {QStringLiteral("outputPath"), text(request.outputPath)},
          {QStringLiteral("overlayPng"), request.overlayPng},
          {QStringLiteral("frameWidth"), request.frameWidth},
          {QStringLiteral("frameHeight"), request.frameHeight},
          {QStringLiteral("videoLeft"), nearestWhole(rect.left)},
          {QStringLiteral("videoTop"), nearestWhole(rect.top)},
          {QStringLiteral("videoWidth"), nearestWhole(rect.right - rect.left)},
          {QStringLiteral("videoHeight"), nearestWhole(rect.bottom - rect.top)},
          {QStringLiteral("backgroundRgb"),
           static_cast<qlonglong>(request.backgroundRgb & 0xFFFFFF)},
      };
      self->inFlight_ = id;
      self->channels_.invokeAsync(
          videoChannel(), QStringLiteral("compose"), arguments,
          [self, id, done, finished](ChannelReply reply) {
            if (!self) return;
            if (self->inFlight_ == id) self->inFlight_.reset();
            self->listeners_.erase(id);
            done(failureOf(reply, captionsUnsupported(), "The video could not be made."));
            finished();
          });
    });
  });
}

void VideoCompositor::cancelRunning() {
  if (!inFlight_ || !channels_.hasHandler(videoChannel())) return;
  channels_.invokeAsync(videoChannel(), QStringLiteral("cancel"),
                        QVariantMap{{QStringLiteral("id"), *inFlight_}}, [](ChannelReply) {});
}

// ---- The writing operations.

void VideoCompositor::compose(VideoComposeRequest request, Done done) {
  request.frameHeight = evenCaptionFrameSide(request.frameHeight);
  if (auto problem = validationProblem(request)) {
    failLater(std::move(done), {"invalid", *problem});
    return;
  }
  enqueue([this, request = std::move(request),
           done = std::move(done)](std::function<void()> finished) mutable {
    runCompose(std::move(request), std::move(done), std::move(finished));
  });
}

void VideoCompositor::transcode(const std::string& inputPath, const std::string& outputPath,
                                std::int64_t videoBitrate, std::int64_t audioBitrate, int maxSide,
                                Progress onProgress, Done done) {
  auto problem = outputProblem(inputPath, outputPath, ".mp4");
  if (!problem && videoBitrate < 25000)
    problem = "The video bitrate is too low to make a watchable video.";
  if (problem) {
    failLater(std::move(done), {"invalid", *problem});
    return;
  }
  QVariantMap arguments{{QStringLiteral("inputPath"), text(inputPath)},
                        {QStringLiteral("outputPath"), text(outputPath)},
                        {QStringLiteral("videoBitrate"), static_cast<qlonglong>(videoBitrate)},
                        {QStringLiteral("audioBitrate"), static_cast<qlonglong>(audioBitrate)},
                        {QStringLiteral("maxSide"), std::clamp(maxSide, 16, 4096)}};
  enqueue([this, arguments = std::move(arguments), onProgress = std::move(onProgress),
           done = std::move(done)](std::function<void()> finished) mutable {
    runWriter(QStringLiteral("transcode"), std::move(arguments), std::move(onProgress),
              std::move(done), std::move(finished));
  });
}

void VideoCompositor::renderAudioVideo(const std::string& audioPath, const std::string& outputPath,
                                       const QByteArray& imagePng, int frameWidth, int frameHeight,
                                       int frameRate, Done done) {
  auto problem = outputProblem(audioPath, outputPath, ".mp4");
  if (!problem) problem = frameProblem(frameWidth, frameHeight);
  if (!problem && !isPng(imagePng)) problem = "The picture must be a PNG image.";
  if (!problem && (frameRate < 1 || frameRate > 60))
    problem = "The frame rate must be from 1 to 60 frames per second.";
  if (problem) {
    failLater(std::move(done), {"invalid", *problem});
    return;
  }
  QVariantMap arguments{{QStringLiteral("audioPath"), text(audioPath)},
                        {QStringLiteral("outputPath"), text(outputPath)},
                        {QStringLiteral("imagePng"), imagePng},
                        {QStringLiteral("frameWidth"), frameWidth},
                        {QStringLiteral("frameHeight"), frameHeight},
                        {QStringLiteral("audioBitrate"), 256000},
                        {QStringLiteral("frameRate"), frameRate}};
  enqueue([this, arguments = std::move(arguments),
           done = std::move(done)](std::function<void()> finished) mutable {
    runWriter(QStringLiteral("audioVideo"), std::move(arguments), {}, std::move(done),
              std::move(finished));
  });
}

void VideoCompositor::renderFramesVideo(VideoFramesRequest request, Done done) {
  if (auto problem = framesVideoProblem(request)) {
    failLater(std::move(done), {"invalid", *problem});
    return;
  }
  QVariantList paths;
  for (const auto& path : request.framePaths) paths.push_back(text(path));
  QVariantList counts;
  for (const auto count : request.frameCounts) counts.push_back(static_cast<qlonglong>(count));
  QVariantMap arguments{{QStringLiteral("framePaths"), paths},
                        {QStringLiteral("frameCounts"), counts},
                        {QStringLiteral("outputPath"), text(request.outputPath)},
                        {QStringLiteral("frameWidth"), request.frameWidth},
                        {QStringLiteral("frameHeight"), request.frameHeight},
                        {QStringLiteral("frameRate"), 30}};
  enqueue([this, arguments = std::move(arguments),
           done = std::move(done)](std::function<void()> finished) mutable {
    runWriter(QStringLiteral("framesVideo"), std::move(arguments), {}, std::move(done),
              std::move(finished));
  });
}

void VideoCompositor::transcodeAudio(const std::string& inputPath, const std::string& outputPath,
                                     const std::string& format, Done done) {
  std::optional<std::string> problem;
  if (format != "mp3" && format != "m4a")
    problem = "Unknown audio format \"" + format + "\".";
  else
    problem = outputProblem(inputPath, outputPath, "." + format);
  if (problem) {
    failLater(std::move(done), {"invalid", *problem});
    return;
  }
  QVariantMap arguments{{QStringLiteral("inputPath"), text(inputPath)},
                        {QStringLiteral("outputPath"), text(outputPath)},
                        {QStringLiteral("format"), text(format)},
                        {QStringLiteral("bitrate"), 256000}};
  enqueue([this, arguments = std::move(arguments),
           done = std::move(done)](std::function<void()> finished) mutable {
    runWriter(QStringLiteral("transcodeAudio"), std::move(arguments), {}, std::move(done),
              std::move(finished));
  });
}

}  // namespace tolvara

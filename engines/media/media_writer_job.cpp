#include "media/media_writer_job.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>

#include "media/media_pipeline.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace tolvara {

namespace {

// What a constructor builds besides the writer: the cancel flag and the sources the feeds
// read. Destroyed after the feeds, before the writer (the job's members are in that order).
struct JobParts {
  std::shared_ptr<MediaCancel> cancel = std::make_shared<MediaCancel>();
  std::vector<std::unique_ptr<MediaSource>> sources;
  std::vector<FfmpegFrame> pictures;
};

void removeFile(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// The sound of `source` mixed to stereo at `sampleRate`, in the encoder's sample format.
std::string soundFilters(std::size_t streams, int sampleRate) {
  std::string graph;
  for (std::size_t i = 0; i < streams; ++i) graph += "[a" + std::to_string(i) + "]";
  if (streams > 1) graph += "amix=inputs=" + std::to_string(streams) + ":duration=longest,";
  graph += "aresample=" + std::to_string(sampleRate) +
           ",aformat=sample_fmts=fltp:channel_layouts=stereo:sample_rates=" +
           std::to_string(sampleRate) + "[aout]";
  return graph;
}

MediaEncoder& addSoundOf(MediaSource& source, const std::vector<AVStream*>& sounds,
                         MediaOutput& output, std::int64_t bitrate) {
  const int rate = aacSampleRate(sounds.front()->codecpar->sample_rate);
  MediaEncoder& encoder = output.addAac(rate, aacBitrate(bitrate));
  source.useSound(sounds);
  return encoder;
}

MediaWriterJob::Feed sourceFeed(MediaSource& source, MediaOutput& output) {
  return {[&source, &output] { return source.step(output); }};
}

// Silence of `duration` seconds in buffers of 1024 sample frames at 48000 Hz.
MediaWriterJob::Feed silentAacFeed(MediaOutput& output, double duration) {
  MediaEncoder* encoder = nullptr;
  try {
    encoder = &output.addAac(48000, 64000);
  } catch (const CompositionError& error) {
    if (error.message() == "The new file cannot take sound.") throw;
    throw CompositionError("Silence cannot be encoded on this device.");
  }
  const auto total = static_cast<std::int64_t>(std::llround(duration * 48000));
  auto written = std::make_shared<std::int64_t>(0);
  return {[encoder, total, written, &output]() -> std::optional<double> {
    if (*written >= total) {
      output.encode(*encoder, nullptr);
      return std::nullopt;
    }
    const int n = static_cast<int>(std::min<std::int64_t>(total - *written, 1024));
    const FfmpegFrame frame(av_frame_alloc());
    if (!frame) throw CompositionError("Silence could not be prepared.");
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = 48000;
    frame->nb_samples = n;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (av_channel_layout_copy(&frame->ch_layout, &stereo) < 0 ||
        av_frame_get_buffer(frame.get(), 0) < 0)
      throw CompositionError("Silence could not be prepared.");
    av_samples_set_silence(frame->extended_data, 0, n, 2, AV_SAMPLE_FMT_FLTP);
    frame->pts = *written;
    const auto at = output.encode(*encoder, frame.get());
    *written += n;
    return at;
  }};
}

double sourceDuration(const MediaSource& source) {
  const double duration = source.duration();
  return std::isfinite(duration) ? duration : 0;
}

}  // namespace

// ---- The job.

MediaWriterJob::MediaWriterJob(std::unique_ptr<MediaOutput> output, std::vector<Feed> feeds,
                               double duration, std::shared_ptr<void> keepAlive)
    : output_(std::move(output)),
      keepAlive_(std::move(keepAlive)),
      feeds_(std::move(feeds)),
      duration_(duration) {
  output_->cancel().flag = &cancelled_;
}

MediaWriterJob::~MediaWriterJob() {
  cancel();
  if (worker_.joinable()) {
    if (worker_.get_id() == std::this_thread::get_id())
      worker_.detach();
    else
      worker_.join();
  }
  // The flag dies with this object; the writer may still close its file after it.
  output_->cancel().flag = nullptr;
}

void MediaWriterJob::start(Completion completion) {
  worker_ = std::thread([this, completion = std::move(completion)] { completion(run()); });
}

std::optional<CompositionError> MediaWriterJob::run() {
  if (ran_.exchange(true)) return CompositionError("The new file could not be written.");
  try {
    if (feeds_.empty()) throw CompositionError("The new file could not be written.");
    output_->begin();
    std::vector<double> reached(feeds_.size(), 0.0);
    std::vector<bool> ended(feeds_.size(), false);
    for (;;) {
      if (cancelled_) throw CompositionError("The video could not be made.", true);
      // The feed that lags behind goes next, so that pictures and sound stay interleaved.
      std::optional<std::size_t> next;
      for (std::size_t i = 0; i < feeds_.size(); ++i)
        if (!ended[i] && (!next || reached[i] < reached[*next])) next = i;
      if (!next) break;
      const auto at = feeds_[*next].appendNext();
      if (!at) {
        ended[*next] = true;
        continue;
      }
      reached[*next] = std::max(reached[*next], *at);
      std::lock_guard lock(lock_);
      written_ = std::max(written_, *at);
    }
    output_->finish();
    return std::nullopt;
  } catch (const CompositionError& error) {
    output_->discard();
    return error;
  } catch (const std::exception&) {
    output_->discard();
    return CompositionError("The new file could not be written.");
  }
}

double MediaWriterJob::progress() const {
  std::lock_guard lock(lock_);
  if (!(duration_ > 0) || !std::isfinite(written_)) return 0;
  return std::clamp(written_ / duration_, 0.0, 1.0);
}

void MediaWriterJob::cancel() {
  cancelled_ = true;
}

// ---- The constructors.

std::shared_ptr<MediaWriterJob> MediaWriterJob::transcode(const std::string& input,
                                                          const std::string& output,
                                                          std::int64_t videoBitrate,
                                                          std::int64_t audioBitrate, int maxSide) {
  removeFile(output);
  auto parts = std::make_shared<JobParts>();
  auto& source = *parts->sources.emplace_back(std::make_unique<MediaSource>(input, parts->cancel));
  AVStream* video = source.videoStream();
  if (!video) throw CompositionError("This file has no video.");
  const int width = video->codecpar->width;
  const int height = video->codecpar->height;
  const int rotation = ffmpegStreamRotation(*video);
  const bool turned = rotation % 180 != 0;
  const bool pictured = width > 0 && height > 0;
  const QSize size = pictured ? transcodeSize(turned ? height : width, turned ? width : height,
                                              std::max(2, maxSide))
                              : QSize();
  const MediaThreads threads = mediaThreads(QSize(width, height), size);
  // A picture beyond the budget is refused first, whatever else its header says.
  if (pictured) source.useVideo(video, threads.decoder);
  const double duration = sourceDuration(source);
  if (!(duration > 0)) throw CompositionError("This video has no length.");
  if (!pictured) throw CompositionError("This video has no picture.");
  const double rate = video->avg_frame_rate.den > 0 ? av_q2d(video->avg_frame_rate) : 0;
  const int frameDuration = frameDurationIn600ths(rate);

  auto writer = std::make_unique<MediaOutput>(output, false, parts->cancel);
  writer->setBudget(source.outputBudget());
  MediaEncoder& picture = writer->addH264(size, videoBitrate, AVRational{frameDuration, 600},
                                          std::nullopt, threads.encoder);
  const auto sounds = source.soundStreams();
  MediaEncoder* sound =
      sounds.empty() ? nullptr : &addSoundOf(source, sounds, *writer, audioBitrate);
  // Scaled before the rate is set: the rate filter holds a picture back, better a small one.
  std::string graph = "[v]" + uprightFilters(rotation) + "scale=" + std::to_string(size.width()) +
                      ":" + std::to_string(size.height()) + ",fps=600/" +
                      std::to_string(frameDuration) + ",setsar=1,format=yuv420p[vout]";
  if (sound) graph += ";" + soundFilters(sounds.size(), sound->codec->sample_rate);
  source.buildGraph(graph, &picture, sound);
  source.readAhead();
  std::vector<Feed> feeds{sourceFeed(source, *writer)};
  return std::make_shared<MediaWriterJob>(std::move(writer), std::move(feeds), duration, parts);
}

std::shared_ptr<MediaWriterJob> MediaWriterJob::audioVideo(const std::string& audio,
                                                           const std::string& output,
                                                           const QImage& image, QSize frame,
                                                           std::int64_t audioBitrate,
                                                           int frameRate) {
  removeFile(output);
  auto parts = std::make_shared<JobParts>();
  auto& source = *parts->sources.emplace_back(std::make_unique<MediaSource>(audio, parts->cancel));
  const auto sounds = source.soundStreams();
  if (sounds.empty()) throw CompositionError("This file has no sound.");
  const double duration = sourceDuration(source);
  if (!(duration > 0)) throw CompositionError("This sound has no length.");
  const int rate = std::max(1, frameRate);
  FfmpegFrame& still = parts->pictures.emplace_back(yuvFrame(preparedPicture(image, frame)));

  auto writer = std::make_unique<MediaOutput>(output, false, parts->cancel);
  writer->setBudget(source.outputBudget());
  MediaEncoder& picture =
      writer->addH264(frame, audioVideoBitrate(frame), AVRational{1, rate},
                      frameRate > 0 ? 2 * frameRate : 1, mediaThreads(QSize(), frame).encoder);
  MediaEncoder& sound = addSoundOf(source, sounds, *writer, audioBitrate);
  source.buildGraph(soundFilters(sounds.size(), sound.codec->sample_rate), nullptr, &sound);

  // The picture is shown for as long as the sound declares, but never past where the sound
  // actually ended: a few kilobytes of MP3 may claim years.
  struct SoundEnd {
    bool ended = false;
    double at = 0;  // of the latest sound written
  };
  auto soundEnd = std::make_shared<SoundEnd>();
  auto shown = std::make_shared<std::int64_t>(0);
  MediaOutput* out = writer.get();
  Feed pictures{
      [out, &picture, &still, shown, rate, duration, soundEnd]() -> std::optional<double> {
        const double at = static_cast<double>(*shown) / rate;
        if (at >= duration || (soundEnd->ended && at >= soundEnd->at)) {
          out->encode(picture, nullptr);
          return std::nullopt;
        }
        still->pts = *shown;
        out->encode(picture, still.get());
        ++*shown;
        return at;
      }};
  Feed soundFeed{[&source, out, soundEnd]() -> std::optional<double> {
    const auto at = source.step(*out);
    soundEnd->at = source.written();
    soundEnd->ended = !at;
    return at;
  }};
  std::vector<Feed> feeds{std::move(pictures), std::move(soundFeed)};
  return std::make_shared<MediaWriterJob>(std::move(writer), std::move(feeds), duration, parts);
}

std::shared_ptr<MediaWriterJob> MediaWriterJob::framesVideo(const std::vector<std::string>& paths,
                                                            const std::vector<std::int64_t>& counts,
                                                            const std::string& output, QSize frame,
                                                            int frameRate) {
  std::int64_t total = 0;
  for (const auto count : counts) total += count;
  if (counts.empty() || total <= 0) throw CompositionError("The video has no pictures.");
  const int rate = std::max(1, frameRate);
  const double duration = static_cast<double>(total) / rate;
  removeFile(output);
  auto parts = std::make_shared<JobParts>();
  auto writer = std::make_unique<MediaOutput>(output, false, parts->cancel);
  writer->setBudget(duration + 1);
  MediaEncoder& picture =
      writer->addH264(frame, framesVideoBitrate(frame, rate), AVRational{1, rate}, 2 * rate,
                      mediaThreads(QSize(), frame).encoder);

  struct State {
    std::size_t index = 0;
    std::int64_t remaining = 0;
    std::int64_t shown = 0;
    std::optional<std::string> lastPath;
    FfmpegFrame current;
  };
  auto state = std::make_shared<State>();
  state->remaining = counts.front();
  MediaOutput* out = writer.get();
  Feed pictures{[out, &picture, state, paths, counts, rate, frame]() -> std::optional<double> {
    State& s = *state;
    const auto ended = [&] {
      out->encode(picture, nullptr);
      return std::nullopt;
    };
    if (s.index >= paths.size()) return ended();
    while (s.remaining <= 0) {
      ++s.index;
      s.remaining = s.index < counts.size() ? counts[s.index] : 0;
      if (s.index >= paths.size()) return ended();
    }
    const std::string& path = paths[s.index];
    if (!(s.lastPath == path && s.current)) {
      QImageReader reader(QString::fromStdString(path));
      const QImage image = reader.read();
      if (image.isNull()) throw CompositionError("A picture of the video could not be read.");
      s.current = yuvFrame(preparedPicture(image, frame));
      s.lastPath = path;
    }
    s.current->pts = s.shown;
    const double at = static_cast<double>(s.shown) / rate;
    out->encode(picture, s.current.get());
    ++s.shown;
    --s.remaining;
    return at;
  }};
  std::vector<Feed> feeds{std::move(pictures), silentAacFeed(*writer, duration)};
  return std::make_shared<MediaWriterJob>(std::move(writer), std::move(feeds), duration, parts);
}

std::shared_ptr<MediaWriterJob> MediaWriterJob::transcodeAudio(const std::string& input,
                                                               const std::string& output,
                                                               std::int64_t bitrate) {
  removeFile(output);
  auto parts = std::make_shared<JobParts>();
  auto& source = *parts->sources.emplace_back(std::make_unique<MediaSource>(input, parts->cancel));
  const auto sounds = source.soundStreams();
  if (sounds.empty()) throw CompositionError("This file has no sound.");
  const double duration = sourceDuration(source);
  if (!(duration > 0)) throw CompositionError("This sound has no length.");
  auto writer = std::make_unique<MediaOutput>(output, true, parts->cancel);
  writer->setBudget(source.outputBudget());
  MediaEncoder& sound = addSoundOf(source, sounds, *writer, bitrate);
  source.buildGraph(soundFilters(sounds.size(), sound.codec->sample_rate), nullptr, &sound);
  std::vector<Feed> feeds{sourceFeed(source, *writer)};
  return std::make_shared<MediaWriterJob>(std::move(writer), std::move(feeds), duration, parts);
}

std::shared_ptr<MediaWriterJob> MediaWriterJob::compose(const std::string& input,
                                                        const std::string& output,
                                                        const QImage& overlay, QSize frame,
                                                        QRect videoRect,
                                                        std::uint32_t backgroundRgb) {
  auto parts = std::make_shared<JobParts>();
  auto& source = *parts->sources.emplace_back(std::make_unique<MediaSource>(input, parts->cancel));
  AVStream* video = source.videoStream();
  if (!video) throw CompositionError("This file has no video.");
  const MediaThreads threads =
      mediaThreads(QSize(video->codecpar->width, video->codecpar->height), frame);
  source.useVideo(video, threads.decoder);
  const double duration = sourceDuration(source);
  if (!(duration > 0)) throw CompositionError("This video has no length.");
  const int rotation = ffmpegStreamRotation(*video);
  const double rate = video->avg_frame_rate.den > 0 ? av_q2d(video->avg_frame_rate) : 0;
  const int frameDuration = frameDurationIn600ths(rate);

  auto writer = std::make_unique<MediaOutput>(output, false, parts->cancel);
  writer->setBudget(source.outputBudget());
  MediaEncoder& picture =
      writer->addH264(frame, 0, AVRational{frameDuration, 600}, std::nullopt, threads.encoder);
  const auto sounds = source.soundStreams();
  MediaEncoder* sound = sounds.empty() ? nullptr : &addSoundOf(source, sounds, *writer, 256000);
  char colour[16];
  std::snprintf(colour, sizeof colour, "0x%06X", backgroundRgb & 0xFFFFFFu);
  const std::string size = std::to_string(frame.width()) + "x" + std::to_string(frame.height());
  std::string graph =
      "color=c=" + std::string(colour) + ":s=" + size + ":r=600/" + std::to_string(frameDuration) +
      "[bg];[v]" + uprightFilters(rotation) + "scale=" + std::to_string(videoRect.width()) + ":" +
      std::to_string(videoRect.height()) + ",setsar=1[video];" +
      "[bg][video]overlay=x=" + std::to_string(videoRect.left()) +
      ":y=" + std::to_string(videoRect.top()) + ":shortest=1:eof_action=endall[base];" +
      "[caption]scale=" + std::to_string(frame.width()) + ":" + std::to_string(frame.height()) +
      "[band];[base][band]overlay=x=0:y=0:eof_action=repeat,setsar=1,"
      "format=yuv420p[vout]";
  if (sound) graph += ";" + soundFilters(sounds.size(), sound->codec->sample_rate);
  source.buildGraph(graph, &picture, sound, &overlay);
  source.readAhead();
  std::vector<Feed> feeds{sourceFeed(source, *writer)};
  return std::make_shared<MediaWriterJob>(std::move(writer), std::move(feeds), duration, parts);
}

}  // namespace tolvara

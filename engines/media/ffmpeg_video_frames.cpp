#include "media/ffmpeg_video_frames.h"

#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "media/ffmpeg_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

namespace tolvara {

namespace {

// A hostile file must not hold a thumbnail worker for long.
constexpr int kFfmpegMaxPacketsPerFrame = 4000;
constexpr auto kFfmpegTimeLimit = std::chrono::seconds(10);

// Blocking reads give up once an operation has run for too long.
struct FfmpegDeadline {
  std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + kFfmpegTimeLimit;
  void restart() { until = std::chrono::steady_clock::now() + kFfmpegTimeLimit; }
};

int ffmpegDeadlinePassed(void* opaque) {
  const auto* deadline = static_cast<const FfmpegDeadline*>(opaque);
  return std::chrono::steady_clock::now() > deadline->until ? 1 : 0;
}

std::optional<QImage> ffmpegFrameImage(const AVFrame& frame, AVRational sampleAspect, int rotation,
                                       int maxSide) {
  if (frame.width <= 0 || frame.height <= 0 || frame.width > kFfmpegMaxSide ||
      frame.height > kFfmpegMaxSide || maxSide <= 0)
    return std::nullopt;
  double aspect = 1.0;
  if (sampleAspect.num > 0 && sampleAspect.den > 0) aspect = av_q2d(sampleAspect);
  if (aspect < 1.0 / 16 || aspect > 16) aspect = 1.0;
  const double shownWidth = frame.width * aspect;
  const double shownHeight = frame.height;
  const double scale = std::min(1.0, maxSide / std::max(shownWidth, shownHeight));
  const int width = std::max(1, static_cast<int>(std::lround(shownWidth * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(shownHeight * scale)));
  const FfmpegScaler scaler(sws_getContext(frame.width, frame.height,
                                           static_cast<AVPixelFormat>(frame.format), width, height,
                                           AV_PIX_FMT_RGB32, SWS_AREA, nullptr, nullptr, nullptr));
  if (!scaler) return std::nullopt;
  // AV_PIX_FMT_RGB32 is 0xAARRGGBB in native order, the layout of QImage::Format_ARGB32.
  QImage image(width, height, QImage::Format_ARGB32);
  if (image.isNull()) return std::nullopt;
  std::uint8_t* target[4] = {image.bits(), nullptr, nullptr, nullptr};
  const int targetStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
  if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, target, targetStride) <=
      0)
    return std::nullopt;
  if (rotation != 0) image = image.transformed(QTransform().rotate(rotation));
  return image;
}

}  // namespace

struct FfmpegVideoFile::Handles {
  // The format's interrupt callback points here, so it is destroyed after the format.
  FfmpegDeadline deadline;
  FfmpegInput format;
  FfmpegCodec codec;
  int stream = -1;
  int rotation = 0;
  int width = 0;
  int height = 0;
  bool hasAudio = false;
};

FfmpegVideoFile::FfmpegVideoFile(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

FfmpegVideoFile::~FfmpegVideoFile() = default;

std::unique_ptr<FfmpegVideoFile> FfmpegVideoFile::open(const std::string& path) {
  auto handles = std::make_unique<Handles>();
  const AVIOInterruptCB interrupt{&ffmpegDeadlinePassed, &handles->deadline};
  handles->format = openFfmpegFile(path, &interrupt);
  AVFormatContext* format = handles->format.get();
  if (!format) return nullptr;

  // Cover art of a sound file is not a video.
  const AVStream* chosen = ffmpegVideoStream(*format);
  if (!chosen) return nullptr;
  const AVStream& stream = *chosen;
  const int index = stream.index;
  const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
  if (!decoder) return nullptr;
  const AVCodecParameters& parameters = *stream.codecpar;
  if (!ffmpegPictureWithinBudget(parameters.width, parameters.height)) return nullptr;

  handles->codec.reset(avcodec_alloc_context3(decoder));
  AVCodecContext* codec = handles->codec.get();
  if (!codec || avcodec_parameters_to_context(codec, &parameters) < 0) return nullptr;
  codec->max_pixels = kFfmpegMaxPixels;
  codec->thread_count = 1;  // one frame at a time: threads would only add latency
  if (avcodec_open2(codec, decoder, nullptr) < 0) return nullptr;
  handles->stream = index;
  handles->rotation = ffmpegStreamRotation(stream);
  handles->width = parameters.width;
  handles->height = parameters.height;
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) handles->hasAudio = true;
  return std::unique_ptr<FfmpegVideoFile>(new FfmpegVideoFile(std::move(handles)));
}

std::int64_t FfmpegVideoFile::durationMs() const {
  const AVFormatContext& format = *handles_->format;
  if (format.duration != AV_NOPTS_VALUE && format.duration > 0)
    return av_rescale_q(format.duration, AVRational{1, AV_TIME_BASE}, AVRational{1, 1000});
  const AVStream& stream = *format.streams[handles_->stream];
  if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
    return av_rescale_q(stream.duration, stream.time_base, AVRational{1, 1000});
  return 0;
}

int FfmpegVideoFile::rotation() const {
  return handles_->rotation;
}

int FfmpegVideoFile::storedWidth() const {
  return handles_->width;
}

int FfmpegVideoFile::storedHeight() const {
  return handles_->height;
}

bool FfmpegVideoFile::hasAudio() const {
  return handles_->hasAudio;
}

std::optional<QImage> FfmpegVideoFile::frameAt(std::int64_t positionMs, int maxSide) {
  auto still = stillAt(positionMs, maxSide);
  if (!still) return std::nullopt;
  return std::move(still->image);
}

std::optional<FfmpegVideoFile::Still> FfmpegVideoFile::stillAt(std::int64_t positionMs,
                                                               int maxSide) {
  Handles& h = *handles_;
  h.deadline.restart();
  AVFormatContext* format = h.format.get();
  AVCodecContext* codec = h.codec.get();
  const AVStream& stream = *format->streams[h.stream];
  std::int64_t target =
      av_rescale_q(std::max<std::int64_t>(0, positionMs), AVRational{1, 1000}, stream.time_base);
  if (stream.start_time != AV_NOPTS_VALUE) target += stream.start_time;
  // From the key frame at or before the position, decode forward to the position.
  if (av_seek_frame(format, h.stream, target, AVSEEK_FLAG_BACKWARD) < 0)
    av_seek_frame(format, h.stream, 0, AVSEEK_FLAG_BYTE);
  avcodec_flush_buffers(codec);

  const FfmpegPacket packet(av_packet_alloc());
  const FfmpegFrame decoded(av_frame_alloc());
  const FfmpegFrame shown(av_frame_alloc());
  if (!packet || !decoded || !shown) return std::nullopt;
  bool haveShown = false;
  std::int64_t shownAt = AV_NOPTS_VALUE;
  const auto answer = [&]() -> std::optional<Still> {
    if (!haveShown) return std::nullopt;
    auto image = ffmpegFrameImage(
        *shown, av_guess_sample_aspect_ratio(format, format->streams[h.stream], shown.get()),
        h.rotation, maxSide);
    if (!image) return std::nullopt;
    std::int64_t atMs = positionMs;
    if (shownAt != AV_NOPTS_VALUE) {
      const std::int64_t start = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
      atMs = std::max<std::int64_t>(
          0, av_rescale_q_rnd(shownAt - start, stream.time_base, AVRational{1, 1000},
                              static_cast<AVRounding>(AV_ROUND_NEAR_INF)));
    }
    return Still{std::move(*image), atMs};
  };
  bool draining = false;
  for (int round = 0; round < kFfmpegMaxPacketsPerFrame; ++round) {
    if (!draining) {
      if (av_read_frame(format, packet.get()) < 0) {
        // The end (or an unreadable rest): what the decoder still holds comes out now.
        draining = true;
        avcodec_send_packet(codec, nullptr);
      } else {
        const bool ours = packet->stream_index == h.stream;
        // A packet the decoder refuses is skipped; the next key frame recovers.
        if (ours) avcodec_send_packet(codec, packet.get());
        av_packet_unref(packet.get());
        if (!ours) continue;
      }
    }
    for (;;) {
      const int received = avcodec_receive_frame(codec, decoded.get());
      if (received == AVERROR(EAGAIN)) break;
      if (received < 0) return answer();  // drained, or the decoder gave up
      const std::int64_t at = decoded->best_effort_timestamp;
      av_frame_unref(shown.get());
      av_frame_move_ref(shown.get(), decoded.get());
      haveShown = true;
      shownAt = at;
      if (at == AV_NOPTS_VALUE || at >= target) return answer();
    }
    if (draining) break;
  }
  return answer();
}

}  // namespace tolvara

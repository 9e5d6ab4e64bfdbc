#include "media/audio_probe.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "media/ffmpeg_handles.h"

namespace tolvara {

namespace {

// The demuxer reads the span through these; it never sees a file name or a protocol.
struct SpanSource {
  ByteSpan data;
  std::int64_t position = 0;
  std::chrono::steady_clock::time_point until;
};

int readSpan(void* opaque, std::uint8_t* buffer, int size) {
  auto* source = static_cast<SpanSource*>(opaque);
  const auto total = static_cast<std::int64_t>(source->data.size());
  const std::int64_t left = total - source->position;
  if (left <= 0 || size <= 0) return AVERROR_EOF;
  const auto count = static_cast<int>(std::min<std::int64_t>(left, size));
  std::memcpy(buffer, source->data.data() + source->position, static_cast<std::size_t>(count));
  source->position += count;
  return count;
}

std::int64_t seekSpan(void* opaque, std::int64_t offset, int whence) {
  auto* source = static_cast<SpanSource*>(opaque);
  const auto total = static_cast<std::int64_t>(source->data.size());
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return total;
  std::int64_t base = 0;
  if (whence == SEEK_CUR)
    base = source->position;
  else if (whence == SEEK_END)
    base = total;
  else if (whence != SEEK_SET)
    return AVERROR(EINVAL);
  if (offset > total || offset < -total) return AVERROR(EINVAL);
  const std::int64_t target = base + offset;
  if (target < 0 || target > total) return AVERROR(EINVAL);
  source->position = target;
  return target;
}

// A damaged file must not hold a worker for long.
int probeDeadlinePassed(void* opaque) {
  const auto* source = static_cast<const SpanSource*>(opaque);
  return std::chrono::steady_clock::now() > source->until ? 1 : 0;
}

struct AvioFreer {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);  // the library may have replaced the buffer it was given
    avio_context_free(&io);
  }
};

// The sound containers we take, by the demuxer that read them.
std::optional<std::string> mimeTypeOfDemuxer(std::string_view names) {
  const auto has = [names](std::string_view name) {
    std::size_t start = 0;
    while (start <= names.size()) {
      const std::size_t comma = std::min(names.find(',', start), names.size());
      if (names.substr(start, comma - start) == name) return true;
      start = comma + 1;
    }
    return false;
  };
  if (has("mp3")) return "audio/mpeg";
  if (has("m4a")) return "audio/mp4";
  if (has("wav")) return "audio/wav";
  if (has("flac")) return "audio/flac";
  if (has("aiff")) return "audio/aiff";
  if (has("ogg")) return "audio/ogg";
  return std::nullopt;
}

std::string codecName(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MP3:
      return "mp3";
    case AV_CODEC_ID_AAC:
      return "aac";
    case AV_CODEC_ID_ALAC:
      return "alac";
    case AV_CODEC_ID_FLAC:
      return "flac";
    case AV_CODEC_ID_OPUS:
      return "opus";
    case AV_CODEC_ID_VORBIS:
      return "vorbis";
    default:
      break;
  }
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
  if (descriptor && std::string_view(descriptor->name).starts_with("pcm_")) return "pcm";
  return avcodec_get_name(id);
}

}  // namespace

std::optional<AudioProbeResult> probeAudio(ByteSpan bytes) {
  if (bytes.empty()) return std::nullopt;
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

  SpanSource source{bytes, 0, std::chrono::steady_clock::now() + std::chrono::seconds(10)};
  constexpr int kBufferSize = 64 * 1024;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (!buffer) return std::nullopt;
  std::unique_ptr<AVIOContext, AvioFreer> io(
      avio_alloc_context(buffer, kBufferSize, 0, &source, &readSpan, nullptr, &seekSpan));
  if (!io) {
    av_free(buffer);
    return std::nullopt;
  }
  AVFormatContext* format = avformat_alloc_context();
  if (!format) return std::nullopt;
  format->pb = io.get();
  format->interrupt_callback.callback = &probeDeadlinePassed;
  format->interrupt_callback.opaque = &source;
  FfmpegOptions options;
  // Only the containers of sound files; none that would open further inputs.
  av_dict_set(&options.entries, "format_whitelist", "mp3,mov,wav,flac,aiff,ogg", 0);
  // On failure the library frees the context itself.
  if (avformat_open_input(&format, nullptr, nullptr, &options.entries) < 0) return std::nullopt;
  const std::unique_ptr<AVFormatContext, FfmpegFormatCloser> owned(format);
  if (avformat_find_stream_info(format, nullptr) < 0) return std::nullopt;

  const AVStream* audio = nullptr;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    const AVMediaType type = stream->codecpar->codec_type;
    // Cover art is a picture stream of its own; any other picture makes this a video.
    if (type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
      return std::nullopt;
    if (type == AVMEDIA_TYPE_AUDIO && !audio) audio = stream;
  }
  if (!audio || !format->iformat) return std::nullopt;
  auto mime = mimeTypeOfDemuxer(format->iformat->name);
  if (!mime) return std::nullopt;

  AudioProbeResult result;
  result.mimeType = *mime;
  if (audio->codecpar->codec_id != AV_CODEC_ID_NONE)
    result.codec = codecName(audio->codecpar->codec_id);
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
    result.durationMs = av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE}, {1, 1000});
  else if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0)
    result.durationMs = av_rescale_q(audio->duration, audio->time_base, {1, 1000});
  return result;
}

}  // namespace tolvara

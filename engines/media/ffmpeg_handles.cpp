#include "media/ffmpeg_handles.h"

#include <cmath>
#include <mutex>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace tolvara {

void FfmpegScalerFreer::operator()(SwsContext* scaler) const {
  sws_freeContext(scaler);
}

bool ffmpegPictureWithinBudget(int width, int height) {
  return width > 0 && height > 0 && width <= kFfmpegMaxSide && height <= kFfmpegMaxSide &&
         static_cast<std::int64_t>(width) * height <= kFfmpegMaxPixels;
}

void quietFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

FfmpegInput openFfmpegFile(const std::string& path, const AVIOInterruptCB* interrupt) {
  if (path.empty()) return nullptr;
  quietFfmpegLog();
  AVFormatContext* format = avformat_alloc_context();
  if (!format) return nullptr;
  if (interrupt) format->interrupt_callback = *interrupt;
  FfmpegOptions options;
  av_dict_set(&options.entries, "protocol_whitelist", "file", 0);
  av_dict_set(&options.entries, "format_whitelist", kFfmpegFormats, 0);
  // On failure the library frees the context itself.
  if (avformat_open_input(&format, ("file:" + path).c_str(), nullptr, &options.entries) < 0)
    return nullptr;
  FfmpegInput input(format);
  if (avformat_find_stream_info(format, nullptr) < 0) return nullptr;
  return input;
}

AVStream* ffmpegVideoStream(const AVFormatContext& format) {
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    AVStream* stream = format.streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
      return stream;
  }
  return nullptr;
}

int ffmpegStreamRotation(const AVStream& stream) {
  size_t size = 0;
  const std::uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix || size < 9 * sizeof(std::int32_t)) return 0;
  // The matrix holds a counter-clockwise angle; only quarter turns are honoured.
  const double counterClockwise =
      av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
  if (!std::isfinite(counterClockwise)) return 0;
  const int quarter = static_cast<int>(std::lround(-counterClockwise / 90.0)) % 4;
  return ((quarter + 4) % 4) * 90;
}

}  // namespace tolvara

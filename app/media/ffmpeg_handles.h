// Owners of FFmpeg's handles shared by the readers that open media from memory or files: each
// is freed on every way out.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace tolvara {

struct FfmpegFormatCloser {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};

struct FfmpegOptions {
  AVDictionary* entries = nullptr;
  FfmpegOptions() = default;
  FfmpegOptions(const FfmpegOptions&) = delete;
  FfmpegOptions& operator=(const FfmpegOptions&) = delete;
  ~FfmpegOptions() { av_dict_free(&entries); }
};

}  // namespace tolvara

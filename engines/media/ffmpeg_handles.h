// Owners of FFmpeg's handles shared by every reader and writer of media: each is freed on every
// way out. Also the one place that opens a media file, with the limits every reader keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

struct SwsContext;

namespace tolvara {

struct FfmpegFormatCloser {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct FfmpegCodecFreer {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FfmpegPacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FfmpegFrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct FfmpegScalerFreer {
  void operator()(SwsContext* scaler) const;
};
using FfmpegInput = std::unique_ptr<AVFormatContext, FfmpegFormatCloser>;
using FfmpegCodec = std::unique_ptr<AVCodecContext, FfmpegCodecFreer>;
using FfmpegPacket = std::unique_ptr<AVPacket, FfmpegPacketFreer>;
using FfmpegFrame = std::unique_ptr<AVFrame, FfmpegFrameFreer>;
using FfmpegScaler = std::unique_ptr<SwsContext, FfmpegScalerFreer>;

struct FfmpegOptions {
  AVDictionary* entries = nullptr;
  FfmpegOptions() = default;
  FfmpegOptions(const FfmpegOptions&) = delete;
  FfmpegOptions& operator=(const FfmpegOptions&) = delete;
  ~FfmpegOptions() { av_dict_free(&entries); }
};

// Limits that keep a hostile or broken file from taking the memory or the time of the machine:
// a picture larger than this is refused from its header, before anything is decoded.
constexpr int kFfmpegMaxSide = 16384;
constexpr std::int64_t kFfmpegMaxPixels = 8192LL * 8192;

// Whether a stream's stored picture size lies inside the limits above.
[[nodiscard]] bool ffmpegPictureWithinBudget(int width, int height);

// The containers the application accepts and makes: MP4 and QuickTime (also M4A), Matroska and
// WebM, MP3, WAV, FLAC, AIFF, Ogg and GIF. Playlists and lists of files (HLS, concat and the like)
// are not among them: a file offered as a video cannot pull other files into what is published.
inline constexpr const char* kFfmpegFormats = "mov,matroska,mp3,wav,flac,aiff,ogg,gif";

// Opens a local media file and reads its stream facts: null for a missing, unreadable or
// unknown file, or one in a container outside kFfmpegFormats. Only the file itself is read,
// never a network protocol or another file it names.
// `interrupt` (optional) is asked during every blocking read; it must outlive the input.
[[nodiscard]] FfmpegInput openFfmpegFile(const std::string& path,
                                         const AVIOInterruptCB* interrupt = nullptr);

// The video every reader and writer uses: the first video stream that is not cover art, or
// null. The probe that sizes a caption and the job that draws it must see the same picture.
[[nodiscard]] AVStream* ffmpegVideoStream(const AVFormatContext& format);

// Clockwise turn (0, 90, 180, 270) that shows the stream's stored picture upright, from its
// display matrix snapped to the nearest quarter turn.
[[nodiscard]] int ffmpegStreamRotation(const AVStream& stream);

// Broken files are expected and answered with a plain error; the libraries need not print.
void quietFfmpegLog();

}  // namespace tolvara

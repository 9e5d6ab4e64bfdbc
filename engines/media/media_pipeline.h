// The FFmpeg pieces the writer jobs are built from: the output file with its encoders, a source
// file decoded through one filter graph, and the cancel check blocking reads and writes ask.
#pragma once

#include <QImage>
#include <QSize>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/composition_error.h"
#include "media/ffmpeg_handles.h"
#include "media/media_read_ahead.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

namespace tolvara {

// The job's cancel flag, set once the job exists; asked by blocking reads and writes.
struct MediaCancel {
  std::atomic<const std::atomic<bool>*> flag{nullptr};
  [[nodiscard]] bool requested() const {
    const auto* f = flag.load();
    return f && f->load();
  }
  [[nodiscard]] AVIOInterruptCB interrupt() {
    return AVIOInterruptCB{
        [](void* self) -> int { return static_cast<MediaCancel*>(self)->requested() ? 1 : 0; },
        this};
  }
};

struct FilterGraphFreer {
  void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};

// Frame duration of a video made from a source of `frameRate` frames per second, in 1/600 s:
// round(600 / rate) for rates above 0 up to 120, else 20 (30 frames per second).
[[nodiscard]] int frameDurationIn600ths(double frameRate);
// The output side of a transcode: the upright size scaled to fit `maxSide`, each side even
// and at least 2, never enlarged.
[[nodiscard]] QSize transcodeSize(int displayWidth, int displayHeight, int maxSide);
// AAC takes 44100 Hz for sources whose rate is a multiple of 11025, else 48000 Hz.
[[nodiscard]] int aacSampleRate(int sourceRate);
[[nodiscard]] std::int64_t aacBitrate(std::int64_t requested);
// Bit rates of the made videos.
[[nodiscard]] std::int64_t audioVideoBitrate(QSize frame);
[[nodiscard]] std::int64_t framesVideoBitrate(QSize frame, int frameRate);
// Filters that turn a picture stored with a clockwise `rotation` upright ("" for none).
[[nodiscard]] std::string uprightFilters(int rotation);

// Frames libx264 looks ahead for its frame types and rate control. Each is a full picture with
// its quarter-size copies (about 3 MB at 720p): 20 instead of x264's 40 leaves a 4K shrink the
// memory for a second encoder thread, at a small cost in quality at the same size.
inline constexpr int kH264Lookahead = 20;

// Threads of one video job: frame threads of the decoder and of the H.264 encoder.
struct MediaThreads {
  int decoder = 1;
  int encoder = 1;
  friend bool operator==(const MediaThreads&, const MediaThreads&) = default;
};
// No codec of a job runs more threads than this: more frame threads buy little speed for the
// pictures each holds, and cost size at the same bit rate.
inline constexpr int kMediaMaxCodecThreads = 4;
// What a video job may hold in memory by the estimate below, kept under the 300 MB a 4K shrink
// is allowed with a margin for what the estimate misses.
inline constexpr double kMediaJobMemory = 285e6;
// Filtered pictures and sounds a source that reads ahead holds for its encoders: enough to keep
// both threads busy, few enough that their pictures cost little.
inline constexpr std::size_t kMediaFramesAhead = 4;
// Bytes a job holds decoding pictures of `source` (empty when it decodes none) and encoding
// pictures of `output` with `threads`: measured on 4K and 1080p shrinks to 720p, the decoder
// holds about 7 source pictures and each further frame thread 2 more and its own tables; x264
// holds its lookahead and about 26 pictures more, each with its copies, and 4.5 per further frame
// thread; a source that reads ahead holds kMediaFramesAhead output pictures; the program itself
// about 30 MB.
[[nodiscard]] double mediaJobMemory(QSize source, QSize output, MediaThreads threads);
// The threads for such a job on `cores` cores: each codec gets at most min(cores,
// kMediaMaxCodecThreads), the encoder first as it is the slower, one at a time while the estimate
// stays within kMediaJobMemory. One each when even that does not fit.
[[nodiscard]] MediaThreads mediaThreads(QSize source, QSize output, unsigned cores);
// The same on this machine's cores.
[[nodiscard]] MediaThreads mediaThreads(QSize source, QSize output);

// No job writes a file longer than this, whatever its source claims.
inline constexpr double kMediaJobMaxSeconds = 12 * 3600.0;
// Two pictures or sounds of a source further apart than this are damage, not a pause: the
// frame-rate filter, the colour background and the still picture would fill the gap.
inline constexpr double kMediaMaxTimestampGap = 60;
// The sentence of a file whose timestamps run past its length or jump.
inline constexpr const char* kMediaTimingDamaged = "This file's timing is damaged.";

// An encoder and the output stream it fills.
struct MediaEncoder {
  FfmpegCodec codec;
  AVStream* stream = nullptr;
  std::int64_t frames = 0;  // sent to the encoder
};

// The writer: an MPEG-4 (or M4A) file written under a temporary name beside the output and
// renamed over it once complete, with the index at the start of the file.
class MediaOutput {
 public:
  // Removes any file at `path` (as the jobs promise) and prepares the container.
  MediaOutput(std::string path, bool soundOnly, std::shared_ptr<MediaCancel> cancel);
  ~MediaOutput();
  MediaOutput(const MediaOutput&) = delete;
  MediaOutput& operator=(const MediaOutput&) = delete;

  // H.264 High at `bitrate` (or constant quality when 0), BT.709, one frame per `frameDuration`
  // seconds, on `threads` frame threads.
  MediaEncoder& addH264(QSize size, std::int64_t bitrate, AVRational frameDuration,
                        std::optional<int> keyFrameInterval, int threads);
  // Stereo AAC at `sampleRate`.
  MediaEncoder& addAac(int sampleRate, std::int64_t bitrate);

  // Opens the temporary file and writes the header; called once, before the first packet.
  void begin();
  // Encodes `frame` (nothing flushes) and writes every packet that comes out. Answers the
  // frame's time in seconds (nothing when flushing).
  std::optional<double> encode(MediaEncoder& encoder, AVFrame* frame);
  // Frames timed past `seconds` are refused with kMediaTimingDamaged (a job's output budget).
  void setBudget(double seconds) { budget_ = std::min(seconds, kMediaJobMaxSeconds); }
  [[nodiscard]] double budget() const { return budget_; }
  // Writes the index, closes, checks, flushes to the disk and renames the file into place.
  void finish();
  // Removes the half-written file (failures ignored).
  void discard();

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const std::string& partPath() const { return partPath_; }
  [[nodiscard]] MediaCancel& cancel() { return *cancel_; }

 private:
  void writePackets(MediaEncoder& encoder);
  std::string path_;
  std::string partPath_;
  std::shared_ptr<MediaCancel> cancel_;
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format_;
  std::vector<std::unique_ptr<MediaEncoder>> encoders_;
  FfmpegPacket packet_;
  double budget_ = kMediaJobMaxSeconds;
  bool begun_ = false;
};

// A source file: its video stream (optional) and sound streams decoded and fed into one filter
// graph whose outputs go to the output's encoders. One step reads one packet, or, when the
// source reads ahead on its own thread, encodes one frame it read.
//
// Who touches what: the caller sets the source up (streams, decoders, graph) before the first
// step. A source that reads ahead then gives the file, the decoders and the graph to its reading
// thread alone, which hands filtered frames over and never touches the output or its encoders;
// the caller's thread alone encodes. The thread ends before any of the source's parts go; the
// output may go before or after the source.
class MediaSource {
 public:
  // Throws CompositionError "The file could not be read." when the file cannot be opened.
  MediaSource(const std::string& path, std::shared_ptr<MediaCancel> cancel);
  ~MediaSource();
  MediaSource(const MediaSource&) = delete;
  MediaSource& operator=(const MediaSource&) = delete;

  AVFormatContext& format() { return *input_; }
  // The first video stream that is a real video (not cover art), or null.
  [[nodiscard]] AVStream* videoStream() const;
  [[nodiscard]] std::vector<AVStream*> soundStreams() const;
  // Seconds; 0 when the container does not tell.
  [[nodiscard]] double duration() const;
  // How long a file made from this source may run: its declared length and a margin (a quarter,
  // at least 10 s), never above kMediaJobMaxSeconds; the ceiling alone when the length is only
  // estimated from the bit rate.
  [[nodiscard]] double outputBudget() const;

  // Opens decoders for the chosen streams. The pixel budget is checked here, before decoding.
  // The video decoder runs `threads` frame threads.
  void useVideo(AVStream* stream, int threads);
  void useSound(const std::vector<AVStream*>& streams);
  // The open video decoder, or null before useVideo.
  [[nodiscard]] const AVCodecContext* videoDecoder() const;
  // Builds the graph: inputs are labelled "v" (the video) and "a0", "a1", ... (the sounds),
  // plus "caption" when `caption` is given (one RGBA picture); outputs "vout" and "aout" go to
  // the given encoders.
  void buildGraph(const std::string& description, MediaEncoder* videoOut, MediaEncoder* soundOut,
                  const QImage* caption = nullptr);

  // From the first step on, reading, decoding and filtering run on a thread of their own, at most
  // kMediaFramesAhead frames ahead of the encoders, which stay on the caller's thread. Called
  // after buildGraph.
  void readAhead() { readAhead_ = true; }
  // Frames read ahead and not yet encoded, and the most that ever waited at once.
  [[nodiscard]] std::size_t framesAhead() const;
  [[nodiscard]] std::size_t mostFramesAhead() const;

  // One step: reads and processes one packet (or, reading ahead, encodes one frame); nothing
  // once the source has ended and every encoder it feeds is flushed. Answers the latest time
  // written. After a failure the source is spent: every further step throws the same error.
  std::optional<double> step(MediaOutput& output);
  // The latest time written so far, also once the source has ended.
  [[nodiscard]] double written() const { return written_; }

 private:
  struct Decoding {
    AVStream* stream = nullptr;
    FfmpegCodec codec;
    AVFilterContext* source = nullptr;
    double lastAt = 0;  // seconds, of the latest frame decoded
  };
  // Where the reading side puts each filtered frame: the encoder on the same thread, or the
  // queue to the encoding thread. The frame is the callee's to unref.
  using Deliver = std::function<void(HandedFrame::Kind, AVFrame*, AVRational)>;

  // ---- The reading side.
  // Reads and decodes one packet and delivers what the graph gives; false once the source has
  // ended and every frame is delivered.
  bool advance(const Deliver& deliver);
  void decodeInto(Decoding& decoding, const AVPacket* packet);
  void drainSinks(const Deliver& deliver);
  void finishDecoding(const Deliver& deliver);

  // ---- The encoding side.
  void encode(MediaOutput& output, HandedFrame::Kind kind, AVFrame* frame, AVRational timeBase);
  void finishEncoding(MediaOutput& output);
  std::optional<double> stepAhead(MediaOutput& output);

  // Set up before the first step; the reading side's alone from then on.
  std::string path_;
  std::shared_ptr<MediaCancel> cancel_;
  FfmpegInput input_;
  std::int64_t openedSize_ = -1;
  std::vector<std::unique_ptr<Decoding>> decodings_;
  std::map<int, Decoding*> byStream_;
  std::unique_ptr<AVFilterGraph, FilterGraphFreer> graph_;
  AVFilterContext* videoSink_ = nullptr;
  AVFilterContext* soundSink_ = nullptr;
  FfmpegPacket packet_;
  FfmpegFrame frame_;
  FfmpegFrame filtered_;
  std::int64_t startTime_ = 0;  // of the container, in microseconds
  std::int64_t deliveredPictures_ = 0;
  std::int64_t deliveredSounds_ = 0;

  // The encoding side's.
  MediaEncoder* videoOut_ = nullptr;
  MediaEncoder* soundOut_ = nullptr;
  double written_ = 0;
  bool ended_ = false;
  std::optional<CompositionError> failure_;
  bool readAhead_ = false;
  // Last: destroyed first, so that the reading thread has ended before anything it uses goes.
  std::unique_ptr<MediaReadAhead> reader_;
};

// Draws `picture` stretched over a new picture of `size` on opaque black, as 32-bit RGBA.
// Throws CompositionError "The picture could not be prepared.".
[[nodiscard]] QImage preparedPicture(const QImage& picture, QSize size);
// A frame in the encoder's format (YUV 4:2:0) from an RGBA picture of the frame's size.
[[nodiscard]] FfmpegFrame yuvFrame(const QImage& picture);

}  // namespace tolvara

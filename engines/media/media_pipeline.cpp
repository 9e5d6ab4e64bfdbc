#include "media/media_pipeline.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "media/composition_error.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace tolvara {

namespace {

constexpr const char* kCannotWrite = "The new file could not be written.";
constexpr const char* kCannotFinish = "The new file could not be finished.";
constexpr const char* kCannotRead = "The file could not be read.";

[[noreturn]] void failWith(const char* message, const MediaCancel& cancel) {
  // A blocking call that the cancel interrupted reports an error of its own: say what happened.
  if (cancel.requested()) throw CompositionError("The video could not be made.", true);
  throw CompositionError(message);
}

void closeOutput(AVFormatContext* format) {
  if (!format) return;
  if (format->pb && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
  avformat_free_context(format);
}

// Flushes a written file or a folder to the disk: false when it cannot be.
bool synced(const std::string& path, bool folder) {
  const int fd = ::open(path.c_str(), (folder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = ::fsync(fd) == 0;
  ::close(fd);
  return flushed;
}

long roundHalfAway(double value) {
  return std::lround(value);  // lround rounds halves away from zero
}

std::string channelLayoutText(const AVChannelLayout& layout) {
  AVChannelLayout known{};
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&layout) == 0)
    av_channel_layout_default(&known, std::max(1, layout.nb_channels));
  else
    av_channel_layout_copy(&known, &layout);
  char text[128] = {};
  av_channel_layout_describe(&known, text, sizeof text);
  av_channel_layout_uninit(&known);
  return text;
}

}  // namespace

int frameDurationIn600ths(double frameRate) {
  if (std::isfinite(frameRate) && frameRate > 0 && frameRate <= 120)
    return static_cast<int>(std::max(1L, roundHalfAway(600.0 / frameRate)));
  return 20;
}

QSize transcodeSize(int displayWidth, int displayHeight, int maxSide) {
  const double longer = std::max(displayWidth, displayHeight);
  const double scale = std::min(1.0, maxSide / longer);
  const auto side = [&](int display) {
    long value = std::min<long>(roundHalfAway(display * scale), maxSide);
    value -= value % 2;
    return static_cast<int>(value <= 2 ? 2 : value);
  };
  return {side(displayWidth), side(displayHeight)};
}

int aacSampleRate(int sourceRate) {
  if (sourceRate <= 0) return 48000;
  return sourceRate % 11025 == 0 ? 44100 : 48000;
}

std::int64_t aacBitrate(std::int64_t requested) {
  return std::clamp<std::int64_t>(requested, 64000, 320000);
}

std::int64_t audioVideoBitrate(QSize frame) {
  return std::max<std::int64_t>(2LL * frame.width() * frame.height(), 500000);
}

std::int64_t framesVideoBitrate(QSize frame, int frameRate) {
  const std::int64_t p = static_cast<std::int64_t>(frame.width()) * frame.height() * frameRate;
  if (p < 8000000) return 1000000;
  return std::min<std::int64_t>(p / 8, 12000000);
}

std::string uprightFilters(int rotation) {
  switch (rotation) {
    case 90:
      return "transpose=clock,";
    case 180:
      return "hflip,vflip,";
    case 270:
      return "transpose=cclock,";
    default:
      return "";
  }
}

namespace {

double pictureBytes(QSize size) {
  return size.isEmpty() ? 0 : 1.5 * size.width() * size.height();
}

}  // namespace

double mediaJobMemory(QSize source, QSize output, MediaThreads threads) {
  const double decoded = pictureBytes(source);
  const double encoded = 2.3 * pictureBytes(output);  // a picture with x264's copies of it
  double bytes = 30e6 + (kH264Lookahead + 26) * encoded + (threads.encoder - 1) * 4.5 * encoded;
  if (decoded > 0)
    bytes += 7 * decoded + (threads.decoder - 1) * (2 * decoded + 8e6) +
             static_cast<double>(kMediaFramesAhead) * pictureBytes(output);
  return bytes;
}

MediaThreads mediaThreads(QSize source, QSize output, unsigned cores) {
  const int most = std::clamp(static_cast<int>(cores), 1, kMediaMaxCodecThreads);
  MediaThreads threads;
  for (bool grown = true; grown;) {
    grown = false;
    for (int MediaThreads::*codec : {&MediaThreads::encoder, &MediaThreads::decoder}) {
      if (codec == &MediaThreads::decoder && source.isEmpty()) continue;
      MediaThreads more = threads;
      ++(more.*codec);
      if (more.*codec > most || mediaJobMemory(source, output, more) > kMediaJobMemory) continue;
      threads = more;
      grown = true;
    }
  }
  return threads;
}

MediaThreads mediaThreads(QSize source, QSize output) {
  return mediaThreads(source, output, std::max(1U, std::thread::hardware_concurrency()));
}

// ---- The writer.

MediaOutput::MediaOutput(std::string path, bool soundOnly, std::shared_ptr<MediaCancel> cancel)
    : path_(std::move(path)),
      partPath_(path_ + ".part"),
      cancel_(std::move(cancel)),
      format_(nullptr, &closeOutput),
      packet_(av_packet_alloc()) {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  std::filesystem::remove(partPath_, ignored);
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, soundOnly ? "ipod" : "mp4",
                                     partPath_.c_str()) < 0 ||
      !format || !packet_)
    throw CompositionError(kCannotWrite);
  format_.reset(format);
}

MediaOutput::~MediaOutput() {
  if (begun_) discard();
}

MediaEncoder& MediaOutput::addH264(QSize size, std::int64_t bitrate, AVRational frameDuration,
                                   std::optional<int> keyFrameInterval, int threads) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  auto encoder = std::make_unique<MediaEncoder>();
  encoder->codec.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
  AVCodecContext* c = encoder->codec.get();
  if (!c) throw CompositionError("This video size cannot be encoded on this device.");
  c->width = size.width();
  c->height = size.height();
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = frameDuration;
  c->framerate = AVRational{frameDuration.den, frameDuration.num};
  c->sample_aspect_ratio = AVRational{1, 1};
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_range = AVCOL_RANGE_MPEG;
  if (bitrate > 0)
    c->bit_rate = bitrate;
  else
    av_opt_set(c->priv_data, "crf", "18", 0);
  if (keyFrameInterval) c->gop_size = *keyFrameInterval;
  av_opt_set(c->priv_data, "profile", "high", 0);
  // Frame threads, as many as the caller's memory allows: libx264 otherwise starts one and a
  // half per core, each holding pictures in flight.
  c->thread_count = std::max(1, threads);
  c->thread_type = FF_THREAD_FRAME;
  av_opt_set_int(c->priv_data, "rc-lookahead", kH264Lookahead, 0);
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c, codec, nullptr) < 0)
    throw CompositionError("This video size cannot be encoded on this device.");
  encoder->stream = avformat_new_stream(format_.get(), nullptr);
  if (!encoder->stream || avcodec_parameters_from_context(encoder->stream->codecpar, c) < 0)
    throw CompositionError("The new file cannot take a video.");
  encoder->stream->time_base = c->time_base;
  encoders_.push_back(std::move(encoder));
  return *encoders_.back();
}

MediaEncoder& MediaOutput::addAac(int sampleRate, std::int64_t bitrate) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  auto encoder = std::make_unique<MediaEncoder>();
  encoder->codec.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
  AVCodecContext* c = encoder->codec.get();
  if (!c) throw CompositionError("This sound cannot be encoded on this device.");
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->sample_rate = sampleRate;
  const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&c->ch_layout, &stereo);
  c->bit_rate = bitrate;
  c->time_base = AVRational{1, sampleRate};
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c, codec, nullptr) < 0)
    throw CompositionError("This sound cannot be encoded on this device.");
  encoder->stream = avformat_new_stream(format_.get(), nullptr);
  if (!encoder->stream || avcodec_parameters_from_context(encoder->stream->codecpar, c) < 0)
    throw CompositionError("The new file cannot take sound.");
  encoder->stream->time_base = c->time_base;
  encoders_.push_back(std::move(encoder));
  return *encoders_.back();
}

void MediaOutput::begin() {
  AVFormatContext* format = format_.get();
  const AVIOInterruptCB interrupt = cancel_->interrupt();
  begun_ = true;
  // Opened as the input is: a local file, whatever the name looks like.
  FfmpegOptions protocols;
  av_dict_set(&protocols.entries, "protocol_whitelist", "file", 0);
  if (avio_open2(&format->pb, ("file:" + partPath_).c_str(), AVIO_FLAG_WRITE, &interrupt,
                 &protocols.entries) < 0)
    failWith(kCannotWrite, *cancel_);
  // The index goes to the start of the file, so that a network can play it while it loads.
  FfmpegOptions options;
  av_dict_set(&options.entries, "movflags", "+faststart", 0);
  if (avformat_write_header(format, &options.entries) < 0) failWith(kCannotWrite, *cancel_);
}

std::optional<double> MediaOutput::encode(MediaEncoder& encoder, AVFrame* frame) {
  std::optional<double> at;
  if (frame) {
    at = frame->pts * av_q2d(encoder.codec->time_base);
    // A picture or sound timed past the budget: a lying header or a jump in the timestamps
    // would otherwise be filled until the disk is full.
    if (frame->pts != AV_NOPTS_VALUE && *at > budget_) throw CompositionError(kMediaTimingDamaged);
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    ++encoder.frames;
  }
  if (avcodec_send_frame(encoder.codec.get(), frame) < 0) failWith(kCannotWrite, *cancel_);
  writePackets(encoder);
  return at;
}

void MediaOutput::writePackets(MediaEncoder& encoder) {
  for (;;) {
    const int received = avcodec_receive_packet(encoder.codec.get(), packet_.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    if (received < 0) failWith(kCannotWrite, *cancel_);
    av_packet_rescale_ts(packet_.get(), encoder.codec->time_base, encoder.stream->time_base);
    packet_->stream_index = encoder.stream->index;
    // The muxer takes the packet's reference, also on failure.
    if (av_interleaved_write_frame(format_.get(), packet_.get()) < 0 ||
        (format_->pb && format_->pb->error < 0))
      failWith(kCannotWrite, *cancel_);
  }
}

void MediaOutput::finish() {
  AVFormatContext* format = format_.get();
  if (av_interleaved_write_frame(format, nullptr) < 0) failWith(kCannotFinish, *cancel_);
  if (av_write_trailer(format) < 0 || format->pb->error < 0) failWith(kCannotFinish, *cancel_);
  if (avio_closep(&format->pb) < 0) failWith(kCannotFinish, *cancel_);
  std::error_code error;
  const auto size = std::filesystem::file_size(partPath_, error);
  if (error || size == 0) throw CompositionError(kCannotFinish);
  // On the disk before it takes its name, and the name on the disk before the post names it: a
  // power cut must not leave a stored post pointing at a short or empty file.
  if (!synced(partPath_, false)) throw CompositionError(kCannotFinish);
  std::filesystem::rename(partPath_, path_, error);
  if (error) throw CompositionError(kCannotFinish);
  begun_ = false;
  // The file is complete under its name by now; a folder that cannot be flushed (some file
  // systems refuse) does not make it a failure.
  const auto folder = std::filesystem::path(path_).parent_path();
  (void)synced(folder.empty() ? std::string(".") : folder.string(), true);
}

void MediaOutput::discard() {
  if (format_ && format_->pb) avio_closep(&format_->pb);
  std::error_code ignored;
  std::filesystem::remove(partPath_, ignored);
  begun_ = false;
}

// ---- A source.

MediaSource::MediaSource(const std::string& path, std::shared_ptr<MediaCancel> cancel)
    : path_(path),
      cancel_(std::move(cancel)),
      packet_(av_packet_alloc()),
      frame_(av_frame_alloc()),
      filtered_(av_frame_alloc()) {
  const AVIOInterruptCB interrupt = cancel_->interrupt();
  input_ = openFfmpegFile(path, &interrupt);
  if (!input_ || !packet_ || !frame_ || !filtered_) throw CompositionError(kCannotRead);
  openedSize_ = input_->pb ? avio_size(input_->pb) : -1;
  if (input_->start_time != AV_NOPTS_VALUE) startTime_ = input_->start_time;
}

MediaSource::~MediaSource() = default;

AVStream* MediaSource::videoStream() const {
  return ffmpegVideoStream(*input_);
}

std::vector<AVStream*> MediaSource::soundStreams() const {
  std::vector<AVStream*> streams;
  for (unsigned i = 0; i < input_->nb_streams; ++i)
    if (input_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
      streams.push_back(input_->streams[i]);
  return streams;
}

double MediaSource::duration() const {
  if (input_->duration != AV_NOPTS_VALUE && input_->duration > 0)
    return input_->duration / static_cast<double>(AV_TIME_BASE);
  double longest = 0;
  for (unsigned i = 0; i < input_->nb_streams; ++i) {
    const AVStream* stream = input_->streams[i];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
      longest = std::max(longest, stream->duration * av_q2d(stream->time_base));
  }
  return longest;
}

double MediaSource::outputBudget() const {
  const double declared = duration();
  if (!(declared > 0) || input_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
    return kMediaJobMaxSeconds;
  return std::min(kMediaJobMaxSeconds, declared + std::max(10.0, declared / 4));
}

void MediaSource::useVideo(AVStream* stream, int threads) {
  const AVCodecParameters& parameters = *stream->codecpar;
  // Refused from the header alone: decoding a picture this large would take the machine's memory.
  if (!ffmpegPictureWithinBudget(parameters.width, parameters.height))
    throw CompositionError("This video's picture is too large.");
  const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
  auto decoding = std::make_unique<Decoding>();
  decoding->stream = stream;
  decoding->codec.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
  AVCodecContext* c = decoding->codec.get();
  if (!c || avcodec_parameters_to_context(c, &parameters) < 0)
    throw CompositionError("This video cannot be read.");
  c->max_pixels = kFfmpegMaxPixels;
  // Frame threads each hold full-size pictures and tables more (about 33 MB at 4K): as many as
  // the caller's memory allows. With one, slices of a frame may still decode side by side.
  if (threads > 1) {
    c->thread_count = threads;
    c->thread_type = FF_THREAD_FRAME;
  } else {
    c->thread_count = 2;
    c->thread_type = FF_THREAD_SLICE;
  }
  c->pkt_timebase = stream->time_base;
  if (avcodec_open2(c, codec, nullptr) < 0 || c->pix_fmt == AV_PIX_FMT_NONE)
    throw CompositionError("This video cannot be read.");
  byStream_[stream->index] = decoding.get();
  decodings_.push_back(std::move(decoding));
}

const AVCodecContext* MediaSource::videoDecoder() const {
  for (const auto& decoding : decodings_)
    if (decoding->codec->codec_type == AVMEDIA_TYPE_VIDEO) return decoding->codec.get();
  return nullptr;
}

void MediaSource::useSound(const std::vector<AVStream*>& streams) {
  for (AVStream* stream : streams) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    auto decoding = std::make_unique<Decoding>();
    decoding->stream = stream;
    decoding->codec.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    AVCodecContext* c = decoding->codec.get();
    if (!c || avcodec_parameters_to_context(c, stream->codecpar) < 0)
      throw CompositionError("This sound cannot be read.");
    c->pkt_timebase = stream->time_base;
    if (avcodec_open2(c, codec, nullptr) < 0 || c->sample_rate <= 0 ||
        c->sample_fmt == AV_SAMPLE_FMT_NONE)
      throw CompositionError("This sound cannot be read.");
    byStream_[stream->index] = decoding.get();
    decodings_.push_back(std::move(decoding));
  }
}

void MediaSource::buildGraph(const std::string& description, MediaEncoder* videoOut,
                             MediaEncoder* soundOut, const QImage* caption) {
  const char* cannot = videoOut ? "This video cannot be read." : "This sound cannot be read.";
  graph_.reset(avfilter_graph_alloc());
  if (!graph_) throw CompositionError(cannot);
  videoOut_ = videoOut;
  soundOut_ = soundOut;

  struct InOutFreer {
    void operator()(AVFilterInOut* list) const { avfilter_inout_free(&list); }
  };
  std::unique_ptr<AVFilterInOut, InOutFreer> outputs;  // the graph's sources, by label
  std::unique_ptr<AVFilterInOut, InOutFreer> inputs;   // its sinks
  const auto link = [](std::unique_ptr<AVFilterInOut, InOutFreer>& list, const std::string& label,
                       AVFilterContext* filter) {
    AVFilterInOut* entry = avfilter_inout_alloc();
    if (!entry) return false;
    entry->name = av_strdup(label.c_str());
    entry->filter_ctx = filter;
    entry->pad_idx = 0;
    entry->next = list.release();
    list.reset(entry);
    return true;
  };
  const auto create = [&](const char* kind, const std::string& name, const std::string& args) {
    AVFilterContext* filter = nullptr;
    if (avfilter_graph_create_filter(&filter, avfilter_get_by_name(kind), name.c_str(),
                                     args.empty() ? nullptr : args.c_str(), nullptr,
                                     graph_.get()) < 0)
      throw CompositionError(cannot);
    return filter;
  };

  int soundIndex = 0;
  for (auto& decoding : decodings_) {
    const AVCodecContext& c = *decoding->codec;
    std::string label;
    std::string args;
    if (c.codec_type == AVMEDIA_TYPE_VIDEO) {
      label = "v";
      const AVRational aspect =
          c.sample_aspect_ratio.num > 0 ? c.sample_aspect_ratio : AVRational{1, 1};
      args = "video_size=" + std::to_string(c.width) + "x" + std::to_string(c.height) +
             ":pix_fmt=" + std::to_string(c.pix_fmt) +
             ":time_base=" + std::to_string(decoding->stream->time_base.num) + "/" +
             std::to_string(decoding->stream->time_base.den) +
             ":pixel_aspect=" + std::to_string(aspect.num) + "/" + std::to_string(aspect.den);
      decoding->source = create("buffer", label, args);
    } else {
      label = "a" + std::to_string(soundIndex++);
      args = "time_base=1/" + std::to_string(c.sample_rate) +
             ":sample_rate=" + std::to_string(c.sample_rate) +
             ":sample_fmt=" + av_get_sample_fmt_name(c.sample_fmt) +
             ":channel_layout=" + channelLayoutText(c.ch_layout);
      decoding->source = create("abuffer", label, args);
    }
    if (!link(outputs, label, decoding->source)) throw CompositionError(cannot);
  }
  AVFilterContext* captionSource = nullptr;
  QImage captionPicture;
  if (caption) {
    captionPicture = caption->convertToFormat(QImage::Format_RGBA8888);
    if (captionPicture.isNull()) throw CompositionError("The caption image could not be read.");
    captionSource = create("buffer", "caption",
                           "video_size=" + std::to_string(captionPicture.width()) + "x" +
                               std::to_string(captionPicture.height()) +
                               ":pix_fmt=" + std::to_string(AV_PIX_FMT_RGBA) +
                               ":time_base=1/600:pixel_aspect=1/1");
    if (!link(outputs, "caption", captionSource)) throw CompositionError(cannot);
  }
  if (videoOut) {
    videoSink_ = create("buffersink", "vout", "");
    if (!link(inputs, "vout", videoSink_)) throw CompositionError(cannot);
  }
  if (soundOut) {
    soundSink_ = create("abuffersink", "aout", "");
    if (!link(inputs, "aout", soundSink_)) throw CompositionError(cannot);
  }
  AVFilterInOut* in = inputs.release();
  AVFilterInOut* out = outputs.release();
  const int parsed =
      avfilter_graph_parse_ptr(graph_.get(), description.c_str(), &in, &out, nullptr);
  avfilter_inout_free(&in);
  avfilter_inout_free(&out);
  if (parsed < 0 || avfilter_graph_config(graph_.get(), nullptr) < 0)
    throw CompositionError(cannot);
  if (soundSink_ && soundOut->codec->frame_size > 0)
    av_buffersink_set_frame_size(soundSink_, static_cast<unsigned>(soundOut->codec->frame_size));

  if (captionSource) {
    const FfmpegFrame picture(av_frame_alloc());
    if (!picture) throw CompositionError(cannot);
    picture->format = AV_PIX_FMT_RGBA;
    picture->width = captionPicture.width();
    picture->height = captionPicture.height();
    if (av_frame_get_buffer(picture.get(), 0) < 0) throw CompositionError(cannot);
    for (int y = 0; y < captionPicture.height(); ++y)
      std::copy_n(captionPicture.constScanLine(y), captionPicture.width() * 4,
                  picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0]);
    picture->pts = 0;
    // One picture for the whole video: the overlay keeps showing it after this end.
    if (av_buffersrc_add_frame(captionSource, picture.get()) < 0 ||
        av_buffersrc_add_frame(captionSource, nullptr) < 0)
      throw CompositionError(cannot);
  }
}

std::optional<double> MediaSource::step(MediaOutput& output) {
  if (failure_) throw *failure_;
  if (ended_) return std::nullopt;
  try {
    if (readAhead_) return stepAhead(output);
    const Deliver encodeNow = [&](HandedFrame::Kind kind, AVFrame* frame, AVRational timeBase) {
      encode(output, kind, frame, timeBase);
    };
    if (advance(encodeNow)) return written_;
    finishEncoding(output);
    ended_ = true;
    return std::nullopt;
  } catch (const CompositionError& error) {
    // The reading thread stops at once and lets go of its frames, rather than when the job goes.
    reader_.reset();
    failure_ = error;
    throw;
  } catch (...) {
    reader_.reset();
    failure_ = CompositionError(kCannotRead);
    throw;
  }
}

std::optional<double> MediaSource::stepAhead(MediaOutput& output) {
  if (!reader_) {
    reader_ =
        std::make_unique<MediaReadAhead>(kMediaFramesAhead, cancel_, [this](MediaReadAhead& queue) {
          // Each frame goes into the queue as it comes out of the graph: a new frame takes over
          // its buffers, so that the graph's frame is free again for the next.
          return advance([&queue](HandedFrame::Kind kind, AVFrame* frame, AVRational timeBase) {
            FfmpegFrame handed(av_frame_alloc());
            if (!handed) throw CompositionError(kCannotRead);
            av_frame_move_ref(handed.get(), frame);
            queue.put(HandedFrame{kind, std::move(handed), timeBase});
          });
        });
  }
  auto handed = reader_->take();
  if (!handed) {
    finishEncoding(output);
    ended_ = true;
    return std::nullopt;
  }
  encode(output, handed->kind, handed->frame.get(), handed->timeBase);
  return written_;
}

std::size_t MediaSource::framesAhead() const {
  return reader_ ? reader_->waiting() : 0;
}

std::size_t MediaSource::mostFramesAhead() const {
  return reader_ ? reader_->mostWaiting() : 0;
}

bool MediaSource::advance(const Deliver& deliver) {
  const int read = av_read_frame(input_.get(), packet_.get());
  if (read < 0) {
    if (cancel_->requested()) throw CompositionError("The video could not be made.", true);
    if (read != AVERROR_EOF) throw CompositionError(kCannotRead);
    // A file cut short while it was read ends early: that is a failure, not a shorter video.
    std::error_code error;
    const auto size = std::filesystem::file_size(path_, error);
    if (!error && openedSize_ > 0 && static_cast<std::int64_t>(size) < openedSize_)
      throw CompositionError(kCannotRead);
    finishDecoding(deliver);
    return false;
  }
  const auto found = byStream_.find(packet_->stream_index);
  if (found != byStream_.end()) decodeInto(*found->second, packet_.get());
  av_packet_unref(packet_.get());
  drainSinks(deliver);
  return true;
}

void MediaSource::decodeInto(Decoding& decoding, const AVPacket* packet) {
  // A damaged packet is skipped as players skip it; a file of nothing but damage is caught at
  // the end, when no frame came out.
  avcodec_send_packet(decoding.codec.get(), packet);
  for (;;) {
    const int received = avcodec_receive_frame(decoding.codec.get(), frame_.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    if (received < 0) throw CompositionError(kCannotRead);
    std::int64_t pts = frame_->best_effort_timestamp;
    if (pts != AV_NOPTS_VALUE)
      pts -= av_rescale_q(startTime_, AVRational{1, AV_TIME_BASE}, decoding.stream->time_base);
    if (decoding.codec->codec_type == AVMEDIA_TYPE_AUDIO && pts != AV_NOPTS_VALUE) {
      // The sound source counts in samples.
      pts =
          av_rescale_q(pts, decoding.stream->time_base, AVRational{1, decoding.codec->sample_rate});
    }
    frame_->pts = pts;
    if (pts != AV_NOPTS_VALUE) {
      const double at = decoding.codec->codec_type == AVMEDIA_TYPE_AUDIO
                            ? static_cast<double>(pts) / decoding.codec->sample_rate
                            : pts * av_q2d(decoding.stream->time_base);
      if (at > decoding.lastAt + kMediaMaxTimestampGap) {
        av_frame_unref(frame_.get());
        throw CompositionError(kMediaTimingDamaged);
      }
      decoding.lastAt = std::max(decoding.lastAt, at);
    }
    if (av_buffersrc_add_frame(decoding.source, frame_.get()) < 0) {
      av_frame_unref(frame_.get());
      throw CompositionError(kCannotRead);
    }
  }
}

void MediaSource::drainSinks(const Deliver& deliver) {
  const auto drain = [&](AVFilterContext* sink, HandedFrame::Kind kind) {
    if (!sink) return;
    const AVRational timeBase = av_buffersink_get_time_base(sink);
    for (;;) {
      const int got = av_buffersink_get_frame(sink, filtered_.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      if (got < 0) throw CompositionError(kCannotRead);
      ++(kind == HandedFrame::Kind::picture ? deliveredPictures_ : deliveredSounds_);
      deliver(kind, filtered_.get(), timeBase);
    }
  };
  drain(videoSink_, HandedFrame::Kind::picture);
  drain(soundSink_, HandedFrame::Kind::sound);
}

void MediaSource::finishDecoding(const Deliver& deliver) {
  for (auto& decoding : decodings_) decodeInto(*decoding, nullptr);
  for (auto& decoding : decodings_)
    if (av_buffersrc_add_frame(decoding->source, nullptr) < 0) throw CompositionError(kCannotRead);
  drainSinks(deliver);
  // Nothing decodable at all: a damaged file, not an empty video.
  if (videoSink_ && deliveredPictures_ == 0) throw CompositionError(kCannotRead);
  if (soundSink_ && deliveredSounds_ == 0 && !videoSink_) throw CompositionError(kCannotRead);
}

void MediaSource::encode(MediaOutput& output, HandedFrame::Kind kind, AVFrame* frame,
                         AVRational timeBase) {
  MediaEncoder& encoder = *(kind == HandedFrame::Kind::picture ? videoOut_ : soundOut_);
  if (frame->pts != AV_NOPTS_VALUE)
    frame->pts = av_rescale_q(frame->pts, timeBase, encoder.codec->time_base);
  const auto at = output.encode(encoder, frame);
  av_frame_unref(frame);
  if (at) written_ = std::max(written_, *at);
}

void MediaSource::finishEncoding(MediaOutput& output) {
  if (videoOut_) output.encode(*videoOut_, nullptr);
  if (soundOut_) output.encode(*soundOut_, nullptr);
}

// ---- Pictures.

QImage preparedPicture(const QImage& picture, QSize size) {
  QImage prepared(size, QImage::Format_RGBA8888);
  if (prepared.isNull() || picture.isNull())
    throw CompositionError("The picture could not be prepared.");
  prepared.fill(Qt::black);
  QPainter painter(&prepared);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(QPoint(0, 0), size), picture);
  painter.end();
  return prepared;
}

FfmpegFrame yuvFrame(const QImage& picture) {
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  FfmpegFrame frame(av_frame_alloc());
  if (!frame || rgba.isNull()) throw CompositionError("The picture could not be prepared.");
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = rgba.width();
  frame->height = rgba.height();
  frame->color_primaries = AVCOL_PRI_BT709;
  frame->color_trc = AVCOL_TRC_BT709;
  frame->colorspace = AVCOL_SPC_BT709;
  frame->color_range = AVCOL_RANGE_MPEG;
  const FfmpegScaler scaler(sws_getContext(rgba.width(), rgba.height(), AV_PIX_FMT_RGBA,
                                           rgba.width(), rgba.height(), AV_PIX_FMT_YUV420P,
                                           SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler || av_frame_get_buffer(frame.get(), 0) < 0)
    throw CompositionError("The picture could not be prepared.");
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  const std::uint8_t* source[4] = {rgba.constBits(), nullptr, nullptr, nullptr};
  const int stride[4] = {static_cast<int>(rgba.bytesPerLine()), 0, 0, 0};
  if (sws_scale(scaler.get(), source, stride, 0, rgba.height(), frame->data, frame->linesize) <= 0)
    throw CompositionError("The picture could not be prepared.");
  return frame;
}

}  // namespace tolvara

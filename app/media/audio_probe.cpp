#include "media/audio_probe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "model/audio_format.h"

namespace tolvara {

namespace {

constexpr std::int64_t kMp3SearchWindow = 65'536;
constexpr std::int64_t kOggLastPageWindow = 27 + 255 + 255 * 255;

// Whole milliseconds (or hertz) from a floating value, halves away from zero; nothing for a
// value no file could mean (a broken header can make the divisor tiny).
std::optional<std::int64_t> roundedOrNone(double value) {
  if (!std::isfinite(value) || std::abs(value) > 9.0e15) return std::nullopt;
  return static_cast<std::int64_t>(std::llround(value));
}

std::optional<std::int64_t> durationOf(double units, double perSecond) {
  if (perSecond <= 0) return std::nullopt;
  return roundedOrNone(units * 1000.0 / perSecond);
}

std::uint64_t u64le(const ByteReader& in, std::int64_t at) {
  return static_cast<std::uint64_t>(in.u32le(at + 4)) << 32 | in.u32le(at);
}

std::string lowerExtension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string extension = name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// ---- WAV

AudioProbe readWav(const ByteReader& in) {
  std::optional<std::uint32_t> format;
  std::int64_t channels = 0, rate = 0, byteRate = 0;
  std::optional<std::int64_t> dataSize;
  std::int64_t pos = 12;
  while (true) {
    const std::int64_t body = pos + 8;
    if (body > in.size()) break;
    const std::string id = in.ascii(pos, 4);
    const std::int64_t size = in.u32le(pos + 4);
    if (id == "fmt " && size >= 16) {
      format = in.u16le(body);
      channels = in.u16le(body + 2);
      rate = in.u32le(body + 4);
      byteRate = in.u32le(body + 8);
      if (*format == 0xFFFE && size >= 40) format = in.u16le(body + 24);
    } else if (id == "data") {
      dataSize = size == 0 || body + size > in.size() ? in.size() - body : size;
      break;
    }
    pos = body + size + (size & 1);
  }
  AudioProbe probe{"audio/wav"};
  if (format) {
    if (*format == 1 || *format == 3)
      probe.codec = "pcm";
    else if (*format == 0x55)
      probe.codec = "mp3";
    else if (*format == 0xF1AC)
      probe.codec = "flac";
    else
      probe.codec = "other";
    probe.sampleRate = rate;
    probe.channels = channels;
  }
  if (byteRate > 0 && dataSize) {
    probe.durationMs = durationOf(static_cast<double>(*dataSize), static_cast<double>(byteRate));
  }
  return probe;
}

// ---- AIFF and AIFC

// An 80-bit IEEE extended float (the AIFF sample rate); the sign is ignored.
double extendedFloat(const ByteReader& in, std::int64_t at) {
  const int exponent = static_cast<int>(in.u16be(at) & 0x7FFF);
  const std::uint64_t mantissa = in.u64be(at + 2);
  if (exponent == 0 && mantissa == 0) return 0;
  return static_cast<double>(std::ldexp(static_cast<long double>(mantissa), exponent - 16383 - 63));
}

AudioProbe readAiff(const ByteReader& in) {
  const bool aifc = in.hasAt(8, "AIFC");
  AudioProbe probe{"audio/aiff", "pcm"};
  std::int64_t pos = 12;
  while (true) {
    const std::int64_t body = pos + 8;
    if (body > in.size()) break;
    const std::int64_t size = in.u32be(pos + 4);
    if (in.hasAt(pos, "COMM") && size >= 18 && body + 18 <= in.size()) {
      probe.channels = in.u16be(body);
      const double frames = in.u32be(body + 2);
      const double rate = extendedFloat(in, body + 8);
      if (aifc && size >= 22) {
        static constexpr std::array<std::string_view, 10> kPcm{
            "NONE", "sowt", "twos", "raw ", "in24", "in32", "fl32", "fl64", "FL32", "FL64"};
        const std::string type = in.ascii(body + 18, 4);
        probe.codec = std::find(kPcm.begin(), kPcm.end(), type) != kPcm.end() ? "pcm" : "other";
      }
      if (rate > 0) probe.durationMs = durationOf(frames, rate);
      probe.sampleRate = roundedOrNone(rate);
      break;
    }
    pos = body + size + (size & 1);
  }
  return probe;
}

// ---- FLAC

struct StreamInfo {
  std::int64_t rate = 0;
  std::int64_t channels = 0;
  std::int64_t samples = 0;
};

std::optional<StreamInfo> streamInfoAt(const ByteReader& in, std::int64_t at) {
  if (at + 18 > in.size()) return std::nullopt;
  StreamInfo info;
  info.rate = in.at(at + 10) << 12 | in.at(at + 11) << 4 | in.at(at + 12) >> 4;
  info.channels = ((in.at(at + 12) >> 1) & 7) + 1;
  info.samples = static_cast<std::int64_t>(in.at(at + 13) & 0x0F) << 32 | in.u32be(at + 14);
  return info;
}

AudioProbe readFlac(const ByteReader& in, std::int64_t metadata) {
  AudioProbe probe{"audio/flac", "flac"};
  if (metadata + 4 > in.size() || (in.at(metadata) & 0x7F) != 0) return probe;
  const auto info = streamInfoAt(in, metadata + 4);
  if (!info) return probe;
  if (info->samples > 0 && info->rate > 0) {
    probe.durationMs =
        durationOf(static_cast<double>(info->samples), static_cast<double>(info->rate));
  }
  probe.sampleRate = info->rate;
  probe.channels = info->channels;
  return probe;
}

// ---- Ogg

AudioProbe readOgg(const ByteReader& in) {
  AudioProbe probe{"audio/ogg"};
  const std::int64_t packet = 27 + (in.size() > 26 ? in.at(26) : 0);
  std::int64_t preSkip = 0;
  if (in.hasAt(packet, "OpusHead")) {
    probe.codec = "opus";
    probe.channels = in.at(packet + 9);
    preSkip = in.u16le(packet + 10);
    probe.sampleRate = 48'000;
  } else if (in.size() > packet + 16 && in.at(packet) == 1 && in.hasAt(packet + 1, "vorbis")) {
    probe.codec = "vorbis";
    probe.channels = in.at(packet + 11);
    probe.sampleRate = in.u32le(packet + 12);
  } else if (in.at(packet) == 0x7F && in.hasAt(packet + 1, "FLAC")) {
    probe.codec = "flac";
    if (const auto info = streamInfoAt(in, packet + 17)) {
      probe.sampleRate = info->rate;
      probe.channels = info->channels;
    }
  }
  const std::int64_t lowest = std::max<std::int64_t>(0, in.size() - kOggLastPageWindow);
  for (std::int64_t i = in.size() - 27; i >= lowest; --i) {
    if (in.at(i) != 'O' || !in.hasAt(i, "OggS")) continue;
    // Signed: a granule of -1 marks a page where no packet ends.
    const auto granule = static_cast<std::int64_t>(u64le(in, i + 6));
    if (probe.sampleRate && *probe.sampleRate > 0 && granule > preSkip) {
      probe.durationMs = durationOf(static_cast<double>(granule - preSkip),
                                    static_cast<double>(*probe.sampleRate));
    }
    break;
  }
  return probe;
}

// ---- MP4 and M4A

struct Range {
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

std::optional<Range> findBox(const ByteReader& in, Range range, std::string_view type) {
  std::int64_t pos = range.begin;
  while (range.end - pos >= 8) {
    const std::uint64_t size32 = in.u32be(pos);
    std::int64_t header = 8;
    std::uint64_t size = size32;
    if (size32 == 1 && range.end - pos >= 16) {
      size = in.u64be(pos + 8);
      header = 16;
    } else if (size32 == 0) {
      size = static_cast<std::uint64_t>(range.end - pos);
    }
    if (size < static_cast<std::uint64_t>(header)) return std::nullopt;
    const std::int64_t boxEnd = std::min(addOffset(pos, size), range.end);
    if (in.hasAt(pos + 4, type)) return Range{pos + header, boxEnd};
    pos = boxEnd;
  }
  return std::nullopt;
}

std::optional<AudioProbe> readMp4(const ByteReader& in) {
  AudioProbe probe{"audio/mp4"};
  const auto moov = findBox(in, {0, in.size()}, "moov");
  if (!moov) return probe;
  if (const auto mvhd = findBox(in, *moov, "mvhd")) {
    const bool wide = in.at(mvhd->begin) == 1;
    const double timescale = in.u32be(mvhd->begin + (wide ? 20 : 12));
    const double duration = wide ? static_cast<double>(in.u64be(mvhd->begin + 24))
                                 : static_cast<double>(in.u32be(mvhd->begin + 16));
    if (timescale > 0) probe.durationMs = durationOf(duration, timescale);
  }
  bool hasVideo = false;
  std::int64_t from = moov->begin;
  while (const auto trak = findBox(in, {from, moov->end}, "trak")) {
    from = trak->end;
    const auto mdia = findBox(in, *trak, "mdia");
    if (!mdia) continue;
    const auto hdlr = findBox(in, *mdia, "hdlr");
    const std::string handler = hdlr ? in.ascii(hdlr->begin + 8, 4) : std::string();
    if (handler == "vide") hasVideo = true;
    if (handler != "soun" || probe.codec) continue;
    const auto minf = findBox(in, *mdia, "minf");
    const auto stbl = minf ? findBox(in, *minf, "stbl") : std::nullopt;
    const auto stsd = stbl ? findBox(in, *stbl, "stsd") : std::nullopt;
    if (!stsd) continue;
    const std::int64_t entry = stsd->begin + 8;
    const std::string format = in.ascii(entry + 4, 4);
    probe.codec = format == "mp4a"   ? "aac"
                  : format == "alac" ? "alac"
                  : format == "fLaC" ? "flac"
                  : format == "Opus" ? "opus"
                  : format == ".mp3" ? "mp3"
                                     : "other";
    if (entry + 36 <= in.size()) {
      probe.channels = in.u16be(entry + 24);
      probe.sampleRate = in.u16be(entry + 32);
    }
  }
  if (hasVideo) return std::nullopt;
  return probe;
}

// ---- MP3

struct MpegFrame {
  int version = 1;  // 25 stands for the unofficial MPEG 2.5
  int layer = 3;
  std::int64_t bitRate = 0;  // bit/s
  std::int64_t sampleRate = 0;
  bool mono = false;
  std::int64_t length = 0;  // bytes
};

std::optional<MpegFrame> mpegFrameAt(const ByteReader& in, std::int64_t i) {
  if (i + 4 > in.size() || in.at(i) != 0xFF || (in.at(i + 1) & 0xE0) != 0xE0) return std::nullopt;
  const int versionBits = (in.at(i + 1) >> 3) & 3;
  const int layerBits = (in.at(i + 1) >> 1) & 3;
  const int bitRateIndex = in.at(i + 2) >> 4;
  const int rateIndex = (in.at(i + 2) >> 2) & 3;
  if (versionBits == 1 || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 ||
      rateIndex == 3) {
    return std::nullopt;
  }
  static constexpr int kMpeg1[3][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
  static constexpr int kMpeg2[2][15] = {
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
  static constexpr int kRates[3] = {44'100, 48'000, 32'000};
  MpegFrame frame;
  frame.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
  frame.layer = 4 - layerBits;
  const int kbps = frame.version == 1 ? kMpeg1[frame.layer - 1][bitRateIndex]
                                      : kMpeg2[frame.layer == 1 ? 0 : 1][bitRateIndex];
  frame.bitRate = static_cast<std::int64_t>(kbps) * 1000;
  frame.sampleRate = kRates[rateIndex] / (frame.version == 1 ? 1 : frame.version == 2 ? 2 : 4);
  const int padding = (in.at(i + 2) >> 1) & 1;
  frame.mono = (in.at(i + 3) >> 6) == 3;
  if (frame.layer == 1) {
    frame.length = (12 * frame.bitRate / frame.sampleRate + padding) * 4;
  } else {
    const int coefficient = frame.layer == 3 && frame.version != 1 ? 72 : 144;
    frame.length = coefficient * frame.bitRate / frame.sampleRate + padding;
  }
  return frame;
}

// The shortest frame the stream's version, layer and rate allow: the lowest bit rate, no padding.
std::int64_t shortestFrame(const MpegFrame& frame) {
  const std::int64_t lowest = frame.version == 1 || frame.layer == 1 ? 32'000 : 8'000;
  if (frame.layer == 1) return std::max<std::int64_t>(4, (12 * lowest / frame.sampleRate) * 4);
  const int coefficient = frame.layer == 3 && frame.version != 1 ? 72 : 144;
  return std::max<std::int64_t>(1, coefficient * lowest / frame.sampleRate);
}

std::optional<AudioProbe> readMp3(const ByteReader& in, std::int64_t start) {
  const std::int64_t limit = std::min(start + kMp3SearchWindow, in.size());
  std::optional<MpegFrame> frame;
  std::int64_t pos = start;
  for (; pos + 4 <= limit; ++pos) {
    const auto found = mpegFrameAt(in, pos);
    if (!found || found->length <= 0) continue;
    const std::int64_t next = pos + found->length;
    if (next + 4 > in.size() || mpegFrameAt(in, next)) {
      frame = found;
      break;
    }
  }
  if (!frame) return std::nullopt;

  const int samplesPerFrame =
      frame->layer == 1 ? 384 : (frame->layer == 3 && frame->version != 1 ? 576 : 1152);
  const auto framesDuration = [&](std::uint32_t frames) {
    return durationOf(static_cast<double>(frames) * samplesPerFrame,
                      static_cast<double>(frame->sampleRate));
  };
  AudioProbe probe{"audio/mpeg", "mp3"};
  const std::int64_t sideInfo =
      frame->version == 1 ? (frame->mono ? 17 : 32) : (frame->mono ? 9 : 17);
  const std::int64_t xing = pos + 4 + sideInfo;
  const std::int64_t vbri = pos + 36;
  std::uint32_t frames = 0;
  if (in.hasAt(xing, "Xing") || in.hasAt(xing, "Info")) {
    if (in.u32be(xing + 4) & 1) frames = in.u32be(xing + 8);
  } else if (in.hasAt(vbri, "VBRI")) {
    frames = in.u32be(vbri + 14);
  }
  std::int64_t audioBytes = in.size() - pos;
  if (in.size() >= 128 && in.hasAt(in.size() - 128, "TAG")) audioBytes -= 128;
  // A frame inside the closing tag itself has no sound after it.
  audioBytes = std::max<std::int64_t>(0, audioBytes);
  // A count of more frames than the file could hold, even at the lowest bit rate, is a lie (a
  // few kilobytes claiming years): the length is then measured from the bytes, as without one.
  if (frames > 0 && static_cast<std::int64_t>(frames) > audioBytes / shortestFrame(*frame))
    frames = 0;
  if (frames > 0) {
    probe.durationMs = framesDuration(frames);
  } else {
    probe.durationMs =
        durationOf(static_cast<double>(audioBytes) * 8, static_cast<double>(frame->bitRate));
  }
  probe.sampleRate = frame->sampleRate;
  probe.channels = frame->mono ? 1 : 2;
  return probe;
}

}  // namespace

std::optional<AudioProbe> probeAudio(ByteSpan bytes, const std::string& name,
                                     const std::optional<std::string>& mimeHint) {
  const ByteReader in(bytes);
  if (in.empty()) return std::nullopt;
  if (in.hasAt(0, "RIFF") && in.hasAt(8, "WAVE")) return readWav(in);
  if (in.hasAt(0, "FORM") && (in.hasAt(8, "AIFF") || in.hasAt(8, "AIFC"))) return readAiff(in);
  std::int64_t start = 0;
  if (in.hasAt(0, "ID3") && in.size() >= 10) {
    start = 10 + ((in.at(6) & 0x7F) << 21 | (in.at(7) & 0x7F) << 14 | (in.at(8) & 0x7F) << 7 |
                  (in.at(9) & 0x7F));
    if (in.at(5) & 0x10) start += 10;
  }
  if (in.hasAt(start, "fLaC")) return readFlac(in, start + 4);
  if (in.hasAt(0, "OggS")) return readOgg(in);
  if (in.hasAt(4, "ftyp")) return readMp4(in);
  const bool mp3 = start > 0 || lowerExtension(name) == "mp3" ||
                   (mimeHint && canonicalAudioMimeType(*mimeHint) == "audio/mpeg") ||
                   mpegFrameAt(in, 0).has_value();
  if (!mp3) return std::nullopt;
  return readMp3(in, start);
}

}  // namespace tolvara

#include "media/waveform_levels.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace tolvara {
namespace {

std::uint32_t byteAt(const QByteArray& bytes, qsizetype i) {
  return i >= 0 && i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0U;
}

std::uint32_t u16le(const QByteArray& b, qsizetype i) {
  return byteAt(b, i) | byteAt(b, i + 1) << 8;
}
std::uint32_t u16be(const QByteArray& b, qsizetype i) {
  return byteAt(b, i) << 8 | byteAt(b, i + 1);
}
std::uint32_t u32le(const QByteArray& b, qsizetype i) {
  return u16le(b, i) | u16le(b, i + 2) << 16;
}
std::uint32_t u32be(const QByteArray& b, qsizetype i) {
  return u16be(b, i) << 16 | u16be(b, i + 2);
}

QByteArray tagAt(const QByteArray& bytes, qsizetype i) {
  return bytes.mid(i, 4);
}

struct Chunk {
  QByteArray id;
  std::int64_t size = 0;
  std::int64_t body = 0;
};

// The chunk header at `pos`; nothing when its body would begin past the end or the header is
// cut short.
std::optional<Chunk> chunkAt(PcmSource& source, std::int64_t pos, bool bigEndian) {
  if (pos + 8 > source.length()) return std::nullopt;
  const QByteArray header = source.read(pos, 8);
  if (header.size() < 8) return std::nullopt;
  const std::uint32_t size = bigEndian ? u32be(header, 4) : u32le(header, 4);
  return Chunk{tagAt(header, 0), static_cast<std::int64_t>(size), pos + 8};
}

std::int64_t nextChunk(const Chunk& chunk) {
  return chunk.body + chunk.size + (chunk.size & 1);
}

std::optional<PcmLayout> wavLayout(PcmSource& source) {
  bool haveFormat = false;
  std::uint32_t tag = 0;
  int channels = 0;
  int bits = 0;
  for (std::int64_t pos = 12;;) {
    const auto chunk = chunkAt(source, pos, false);
    if (!chunk) return std::nullopt;
    if (chunk->id == "fmt ") {
      const QByteArray body = source.read(chunk->body, std::min<std::int64_t>(chunk->size, 40));
      if (body.size() >= 16) {
        haveFormat = true;
        tag = u16le(body, 0);
        channels = static_cast<int>(u16le(body, 2));
        bits = static_cast<int>(u16le(body, 14));
        // The extensible form names its sample format at the start of the sub-format id.
        if (tag == 0xFFFE && chunk->size >= 26 && body.size() >= 26) tag = u16le(body, 24);
      }
    } else if (chunk->id == "data") {
      if (!haveFormat || channels == 0) return std::nullopt;
      if (tag != 1 && tag != 3) return std::nullopt;
      const int bytesPerSample = (bits + 7) / 8;
      if (bytesPerSample < 1 || bytesPerSample > 8) return std::nullopt;
      if (tag == 3 && bytesPerSample != 4 && bytesPerSample != 8) return std::nullopt;
      const std::int64_t dataBytes =
          std::min(chunk->size, std::max<std::int64_t>(0, source.length() - chunk->body));
      return PcmLayout{chunk->body, dataBytes / (channels * bytesPerSample),
                       channels,    bytesPerSample,
                       tag == 3,    false};
    }
    pos = nextChunk(*chunk);
  }
}

std::optional<PcmLayout> aiffLayout(PcmSource& source, bool aifc) {
  bool haveCommon = false;
  int channels = 0;
  int bits = 0;
  bool isFloat = false;
  bool bigEndian = true;
  for (std::int64_t pos = 12;;) {
    const auto chunk = chunkAt(source, pos, true);
    if (!chunk) return std::nullopt;
    if (chunk->id == "COMM") {
      const QByteArray body = source.read(chunk->body, std::min<std::int64_t>(chunk->size, 22));
      if (body.size() >= 18) {
        haveCommon = true;
        channels = static_cast<int>(u16be(body, 0));
        bits = static_cast<int>(u16be(body, 6));
        if (aifc && body.size() >= 22) {
          const QByteArray compression = tagAt(body, 18);
          if (compression == "sowt") {
            bigEndian = false;
          } else if (compression == "fl32" || compression == "FL32") {
            isFloat = true;
            bits = 32;
          } else if (compression == "fl64" || compression == "FL64") {
            isFloat = true;
            bits = 64;
          } else if (compression != "NONE" && compression != "twos") {
            return std::nullopt;
          }
        }
      }
    } else if (chunk->id == "SSND") {
      const QByteArray body = source.read(chunk->body, std::min<std::int64_t>(chunk->size, 22));
      if (body.size() >= 8) {
        if (!haveCommon || channels == 0) return std::nullopt;
        const std::int64_t offset = u32be(body, 0);
        const std::int64_t first = chunk->body + 8 + offset;
        const int bytesPerSample = (bits + 7) / 8;
        if (bytesPerSample < 1 || bytesPerSample > 8) return std::nullopt;
        const std::int64_t dataBytes =
            std::max<std::int64_t>(0, std::min(chunk->size - 8 - offset, source.length() - first));
        return PcmLayout{first,    dataBytes / (channels * bytesPerSample),
                         channels, bytesPerSample,
                         isFloat,  bigEndian};
      }
    }
    pos = nextChunk(*chunk);
  }
}

}  // namespace

QByteArray MemoryPcmSource::read(std::int64_t offset, std::int64_t length) {
  if (length <= 0 || offset < 0 || offset >= bytes_.size()) return {};
  return bytes_.mid(offset, std::min<std::int64_t>(length, bytes_.size() - offset));
}

std::optional<PcmLayout> PcmLayout::read(PcmSource& source) {
  const QByteArray head = source.read(0, 12);
  if (head.size() < 12) return std::nullopt;
  const QByteArray form = tagAt(head, 0);
  const QByteArray kind = tagAt(head, 8);
  if (form == "RIFF" && kind == "WAVE") return wavLayout(source);
  if (form == "FORM" && (kind == "AIFF" || kind == "AIFC"))
    return aiffLayout(source, kind == "AIFC");
  return std::nullopt;
}

double PcmLayout::sample(const QByteArray& bytes, qsizetype offset) const {
  // The sample's first `count` bytes as an unsigned number in the layout's byte order.
  const auto assemble = [&](int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
      const std::uint64_t b = byteAt(bytes, offset + i);
      value |= bigEndian ? b << (8 * (count - 1 - i)) : b << (8 * i);
    }
    return value;
  };
  if (isFloat && bytesPerSample == 8) return std::bit_cast<double>(assemble(8));
  if (isFloat) return std::bit_cast<float>(static_cast<std::uint32_t>(assemble(4)));
  switch (bytesPerSample) {
    case 1: {
      const auto b = static_cast<int>(assemble(1));
      return bigEndian ? static_cast<std::int8_t>(b) / 128.0 : (b - 128) / 128.0;
    }
    case 2:
      return static_cast<std::int16_t>(assemble(2)) / 32768.0;
    case 3: {
      auto v = static_cast<std::int32_t>(assemble(3));
      if (v & 0x800000) v -= 0x1000000;
      return v / 8388608.0;
    }
    default:
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(assemble(4))) / 2147483648.0;
  }
}

std::optional<std::vector<double>> measurePcmSource(PcmSource& source) {
  const auto layout = PcmLayout::read(source);
  if (!layout || layout->frames <= 0) return std::nullopt;
  const std::int64_t frameSize = std::int64_t{layout->channels} * layout->bytesPerSample;
  const std::int64_t block = std::clamp<std::int64_t>(2048 / frameSize, 1, 256);
  const double framesPerBar = static_cast<double>(layout->frames) / kWaveformBars;
  std::array<double, kWaveformBars> sums{};
  std::array<std::int32_t, kWaveformBars> counts{};

  const auto take = [&](int bar, std::int64_t first, std::int64_t count) {
    const QByteArray bytes = source.read(layout->dataOffset + first * frameSize, count * frameSize);
    const std::int64_t whole = bytes.size() / frameSize;
    for (std::int64_t f = 0; f < whole; ++f) {
      for (int c = 0; c < layout->channels; ++c) {
        const double v =
            layout->sample(bytes, f * frameSize + std::int64_t{c} * layout->bytesPerSample);
        sums[bar] += v * v;
        ++counts[bar];
      }
    }
  };

  for (int bar = 0; bar < kWaveformBars; ++bar) {
    const auto start = static_cast<std::int64_t>(std::floor(bar * framesPerBar));
    const std::int64_t end =
        std::min(static_cast<std::int64_t>(std::floor((bar + 1) * framesPerBar)), layout->frames);
    const std::int64_t barFrames = end - start;
    if (barFrames <= 0) continue;
    if (barFrames <= 16 * block) {
      take(bar, start, barFrames);
      continue;
    }
    // Sixteen evenly spread blocks from the bar's first block to its last.
    for (int b = 0; b < 16; ++b) {
      const auto at = start + static_cast<std::int64_t>(
                                  std::floor(b * static_cast<double>(barFrames - block) / 15.0));
      take(bar, at, block);
    }
  }

  std::vector<double> levels(kWaveformBars, 0.0);
  for (int bar = 0; bar < kWaveformBars; ++bar)
    if (counts[bar] > 0) levels[bar] = std::sqrt(sums[bar] / counts[bar]);
  const double largest = *std::max_element(levels.begin(), levels.end());
  if (largest == 0) return levels;
  for (double& level : levels) level = std::clamp(level / largest, 0.0, 1.0);
  return levels;
}

std::optional<std::vector<double>> measurePcmFile(const QString& path) {
  class FilePcmSource final : public PcmSource {
   public:
    explicit FilePcmSource(const QString& path) : file_(path) {
      if (!file_.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not open the sound file: " +
                                 file_.errorString().toStdString());
    }
    QByteArray read(std::int64_t offset, std::int64_t length) override {
      if (length <= 0 || offset < 0 || offset >= file_.size()) return {};
      if (!file_.seek(offset))
        throw std::runtime_error("Could not read the sound file: " +
                                 file_.errorString().toStdString());
      return file_.read(std::min<std::int64_t>(length, file_.size() - offset));
    }
    std::int64_t length() override { return file_.size(); }

   private:
    QFile file_;
  };
  FilePcmSource source(path);
  return measurePcmSource(source);
}

std::vector<double> decorativeWaveform(std::int64_t seed) {
  std::uint32_t state = static_cast<std::uint32_t>(seed) & 0x7FFFFFFFU;
  if (state == 0) state = 0x2545F491U;
  const auto draw = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state / 4294967295.0;
  };
  constexpr double kTurn = 2 * std::numbers::pi;
  const double phase1 = draw() * kTurn;
  const double phase2 = draw() * kTurn;
  // The last two phases shape nothing but keep the sequence of draws.
  (void)draw();
  (void)draw();
  std::vector<double> levels(kWaveformBars);
  for (int i = 0; i < kWaveformBars; ++i) {
    const double t = static_cast<double>(i) / kWaveformBars;
    const double a = t * std::numbers::pi;
    const double shape = 0.55 + 0.25 * std::sin(3 * a + phase1) + 0.15 * std::sin(7 * a + phase2);
    const double noise = 0.6 + 0.4 * draw();
    const double envelope = std::min(1.0, std::min(t, 1 - t) * 14 + 0.15);
    levels[i] = std::clamp(shape * noise * envelope, 0.05, 1.0);
  }
  const double largest = *std::max_element(levels.begin(), levels.end());
  for (double& level : levels) level /= largest;
  return levels;
}

std::vector<double> resampleLevels(const std::vector<double>& levels, int bars) {
  const auto n = static_cast<std::int64_t>(levels.size());
  std::vector<double> out(static_cast<std::size_t>(std::max(bars, 0)), 0.0);
  if (n == 0 || bars <= 0) return out;
  for (std::int64_t i = 0; i < bars; ++i) {
    const std::int64_t start = i * n / bars;
    const std::int64_t end = std::max(start + 1, (i + 1) * n / bars);
    double peak = 0;
    for (std::int64_t j = start; j < std::min(end, n); ++j) peak = std::max(peak, levels[j]);
    out[i] = peak;
  }
  return out;
}

}  // namespace tolvara

// The loudness bars of a sound's waveform: measured from the samples of a WAV or AIFF file
// (a bounded number of small reads, however long the recording), or made up from a seed for
// every other sound, and stretched or shrunk to a design's bar count.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tolvara {

// How many bars a measured or made-up waveform has.
inline constexpr int kWaveformBars = 256;

struct WaveformLevels {
  std::vector<double> levels{};  // 0..1, one per bar
  bool operator==(const WaveformLevels&) const = default;
};

// Random access to the bytes of a sound file.
class PcmSource {
 public:
  virtual ~PcmSource() = default;
  // As many bytes at `offset` as exist, up to `length`; empty outside the source or for a
  // length that is not positive.
  [[nodiscard]] virtual QByteArray read(std::int64_t offset, std::int64_t length) = 0;
  [[nodiscard]] virtual std::int64_t length() = 0;
};

// Bytes held in memory.
class MemoryPcmSource final : public PcmSource {
 public:
  explicit MemoryPcmSource(QByteArray bytes) : bytes_(std::move(bytes)) {}
  [[nodiscard]] QByteArray read(std::int64_t offset, std::int64_t length) override;
  [[nodiscard]] std::int64_t length() override { return bytes_.size(); }

 private:
  QByteArray bytes_;
};

// Where the samples of an uncompressed sound file lie and how they are stored.
struct PcmLayout {
  std::int64_t dataOffset = 0;
  std::int64_t frames = 0;
  int channels = 0;
  int bytesPerSample = 0;
  bool isFloat = false;
  bool bigEndian = false;
  bool operator==(const PcmLayout&) const = default;

  // Nothing when the source is no WAV or AIFF/AIFC file with PCM samples this reads.
  [[nodiscard]] static std::optional<PcmLayout> read(PcmSource& source);
  // One sample at `offset` of `bytes` as −1..1 (the bytes must hold the whole sample).
  [[nodiscard]] double sample(const QByteArray& bytes, qsizetype offset) const;
};

// 256 levels scaled so the loudest bar is 1 (all 0 for silence); nothing when the source is not
// a readable WAV or AIFF PCM file or holds no frames.
[[nodiscard]] std::optional<std::vector<double>> measurePcmSource(PcmSource& source);

// Opens the file, measures it and closes it. Throws std::runtime_error when the file cannot be
// opened or read.
[[nodiscard]] std::optional<std::vector<double>> measurePcmFile(const QString& path);

// 256 smooth levels that are the same for the same seed; the largest is exactly 1.
[[nodiscard]] std::vector<double> decorativeWaveform(std::int64_t seed);

// `bars` levels: every output bar takes the peak of the input values it covers.
[[nodiscard]] std::vector<double> resampleLevels(const std::vector<double>& levels, int bars);

}  // namespace tolvara

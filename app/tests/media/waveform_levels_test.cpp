// Waveform levels: the sample layout of WAV and AIFF files built byte by byte, loudness measured
// from them and from files ffmpeg writes, the bounded reading of a long recording, the made-up
// waveform and the resampling to a design's bar count.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <functional>

#include "media/waveform_levels.h"
#include "media_fixtures.h"
#include "support/ffmpeg_files.h"

namespace tolvara {
namespace {

using namespace media_fixtures;

QByteArray tag(const char* four) {
  return QByteArray(four, 4);
}

// "fmt " body: tag, channels, rate, byte rate, block align, bits; `extensibleTag` adds the
// extensible tail whose sub-format starts with that tag.
QByteArray fmtChunk(std::uint32_t formatTag, int channels, int bits, int extensibleTag = -1) {
  QByteArray body;
  le16(body, formatTag);
  le16(body, static_cast<std::uint32_t>(channels));
  le32(body, 8000);
  le32(body, 8000U * static_cast<std::uint32_t>(channels * ((bits + 7) / 8)));
  le16(body, static_cast<std::uint32_t>(channels * ((bits + 7) / 8)));
  le16(body, static_cast<std::uint32_t>(bits));
  if (extensibleTag >= 0) {
    le16(body, 22);
    le16(body, static_cast<std::uint32_t>(bits));
    le32(body, 3);
    le16(body, static_cast<std::uint32_t>(extensibleTag));
    body.append(QByteArray(14, '\x01'));
  }
  QByteArray chunk = tag("fmt ");
  le32(chunk, static_cast<std::uint32_t>(body.size()));
  return chunk + body;
}

QByteArray wav(const QByteArray& fmt, const QByteArray& samples) {
  QByteArray chunks = fmt + tag("data");
  le32(chunks, static_cast<std::uint32_t>(samples.size()));
  chunks += samples;
  if (samples.size() % 2) chunks += '\0';
  QByteArray out = tag("RIFF");
  le32(out, static_cast<std::uint32_t>(chunks.size() + 4));
  return out + tag("WAVE") + chunks;
}

QByteArray commChunk(int channels, int bits, const char* compression = nullptr) {
  QByteArray body;
  be16(body, static_cast<std::uint32_t>(channels));
  be32(body, 0);  // frames: not read
  be16(body, static_cast<std::uint32_t>(bits));
  body.append(QByteArray(10, '\0'));  // 80-bit rate
  if (compression) body += tag(compression) + QByteArray(2, '\0');
  QByteArray chunk = tag("COMM");
  be32(chunk, static_cast<std::uint32_t>(body.size()));
  return chunk + body;
}

QByteArray ssndChunk(const QByteArray& samples, std::uint32_t offset = 0) {
  QByteArray chunk = tag("SSND");
  be32(chunk, static_cast<std::uint32_t>(8 + offset + samples.size()));
  be32(chunk, offset);
  be32(chunk, 0);
  chunk += QByteArray(static_cast<qsizetype>(offset), '\x7F') + samples;
  if (chunk.size() % 2) chunk += '\0';
  return chunk;
}

QByteArray aiff(const char* kind, const QByteArray& chunks) {
  QByteArray out = tag("FORM");
  be32(out, static_cast<std::uint32_t>(chunks.size() + 4));
  return out + tag(kind) + chunks;
}

QByteArray repeated(const QByteArray& frame, int count) {
  return frame.repeated(count);
}

std::optional<PcmLayout> layoutOf(const QByteArray& bytes) {
  MemoryPcmSource source(bytes);
  return PcmLayout::read(source);
}

std::optional<std::vector<double>> measure(const QByteArray& bytes) {
  MemoryPcmSource source(bytes);
  return measurePcmSource(source);
}

TEST(PcmLayoutTest, ReadsWavAndAiffHeadersAndRefusesWhatItCannotMeasure) {
  QByteArray le16Stereo;
  le16(le16Stereo, 0x1234);
  le16(le16Stereo, 0x5678);
  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<PcmLayout> layout;
  };
  const QByteArray junk = tag("LIST") + QByteArray("\x03\0\0\0abc\0", 8);
  const QByteArray sixteen = repeated(le16Stereo, 10);  // 10 stereo frames
  const Case cases[] = {
      {"16-bit stereo WAV", wav(fmtChunk(1, 2, 16), sixteen),
       PcmLayout{44, 10, 2, 2, false, false}},
      // An odd-sized chunk before "fmt " is skipped with its pad byte.
      {"WAV with an odd chunk first",
       [&] {
         QByteArray w = wav(fmtChunk(1, 2, 16), sixteen);
         w.insert(12, junk);
         return w;
       }(),
       PcmLayout{56, 10, 2, 2, false, false}},
      {"extensible 32-bit float", wav(fmtChunk(0xFFFE, 1, 32, 3), QByteArray(40, '\0')),
       PcmLayout{68, 10, 1, 4, true, false}},
      {"extensible 24-bit float", wav(fmtChunk(0xFFFE, 1, 24, 3), QByteArray(30, '\0')),
       std::nullopt},
      {"extensible integer 24-bit", wav(fmtChunk(0xFFFE, 2, 24, 1), QByteArray(60, '\0')),
       PcmLayout{68, 10, 2, 3, false, false}},
      {"compressed WAV (tag 2)", wav(fmtChunk(2, 1, 4), QByteArray(10, '\0')), std::nullopt},
      {"zero channels", wav(fmtChunk(1, 0, 16), QByteArray(10, '\0')), std::nullopt},
      {"64-bit float", wav(fmtChunk(3, 1, 64), QByteArray(80, '\0')),
       PcmLayout{44, 10, 1, 8, true, false}},
      {"WAV without data chunk", wav(fmtChunk(1, 1, 16), {}).left(36), std::nullopt},
      {"data before fmt",
       [] {
         QByteArray chunks = tag("data");
         le32(chunks, 4);
         chunks += QByteArray(4, '\0') + fmtChunk(1, 1, 16);
         QByteArray out = tag("RIFF");
         le32(out, static_cast<std::uint32_t>(chunks.size() + 4));
         return out + tag("WAVE") + chunks;
       }(),
       std::nullopt},
      // A data chunk claiming more than the file holds counts only what is there.
      {"cut-off WAV", wav(fmtChunk(1, 2, 16), sixteen).left(44 + 17),
       PcmLayout{44, 4, 2, 2, false, false}},
      {"AIFF 16-bit mono", aiff("AIFF", commChunk(1, 16) + ssndChunk(QByteArray(20, '\0'))),
       PcmLayout{12 + 26 + 16, 10, 1, 2, false, true}},
      {"AIFF with a sample offset",
       aiff("AIFF", commChunk(1, 8) + ssndChunk(QByteArray(6, '\0'), 4)),
       PcmLayout{12 + 26 + 16 + 4, 6, 1, 1, false, true}},
      {"AIFC sowt", aiff("AIFC", commChunk(2, 16, "sowt") + ssndChunk(sixteen)),
       PcmLayout{12 + 32 + 16, 10, 2, 2, false, false}},
      {"AIFC twos", aiff("AIFC", commChunk(2, 16, "twos") + ssndChunk(sixteen)),
       PcmLayout{12 + 32 + 16, 10, 2, 2, false, true}},
      {"AIFC fl32", aiff("AIFC", commChunk(1, 32, "fl32") + ssndChunk(QByteArray(40, '\0'))),
       PcmLayout{12 + 32 + 16, 10, 1, 4, true, true}},
      {"AIFC ima4", aiff("AIFC", commChunk(1, 16, "ima4") + ssndChunk(sixteen)), std::nullopt},
      {"SSND before COMM", aiff("AIFF", ssndChunk(sixteen) + commChunk(1, 16)), std::nullopt},
      {"not a sound", QByteArray("%PDF-1.4 not a sound file at all"), std::nullopt},
      {"eleven bytes", QByteArray("RIFF\0\0\0\0WAV", 11), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto layout = layoutOf(c.bytes);
    EXPECT_EQ(layout.has_value(), c.layout.has_value());
    if (layout && c.layout) {
      EXPECT_EQ(*layout, *c.layout);
    }
  }
}

TEST(PcmLayoutTest, SamplesReadInTheLayoutsByteOrderAndScale) {
  struct Case {
    const char* name;
    PcmLayout layout;
    QByteArray bytes;
    double value;
  };
  const auto bytes = [](std::initializer_list<int> list) {
    QByteArray out;
    for (int b : list) out += static_cast<char>(b);
    return out;
  };
  const Case cases[] = {
      {"8-bit WAV silence", {0, 1, 1, 1, false, false}, bytes({128}), 0.0},
      {"8-bit WAV lowest", {0, 1, 1, 1, false, false}, bytes({0}), -1.0},
      {"8-bit AIFF silence", {0, 1, 1, 1, false, true}, bytes({0}), 0.0},
      {"8-bit AIFF lowest", {0, 1, 1, 1, false, true}, bytes({0x80}), -1.0},
      {"16-bit little", {0, 1, 1, 2, false, false}, bytes({0x00, 0x40}), 0.5},
      {"16-bit big", {0, 1, 1, 2, false, true}, bytes({0xC0, 0x00}), -0.5},
      {"24-bit little negative", {0, 1, 1, 3, false, false}, bytes({0, 0, 0x80}), -1.0},
      {"24-bit big", {0, 1, 1, 3, false, true}, bytes({0x40, 0, 0}), 0.5},
      {"32-bit little", {0, 1, 1, 4, false, false}, bytes({0, 0, 0, 0xC0}), -0.5},
      {"32-bit float little", {0, 1, 1, 4, true, false}, bytes({0, 0, 0x40, 0xBF}), -0.75},
      {"64-bit float big", {0, 1, 1, 8, true, true}, bytes({0x3F, 0xD0, 0, 0, 0, 0, 0, 0}), 0.25},
      {"6-byte integer: its first four bytes",
       {0, 1, 1, 6, false, true},
       bytes({0x40, 0, 0, 0, 0x7F, 0x7F}),
       0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(c.layout.sample(c.bytes, 0), c.value);
  }
  // The offset selects the sample.
  const PcmLayout sixteen{0, 2, 1, 2, false, false};
  EXPECT_DOUBLE_EQ(sixteen.sample(bytes({0, 0, 0x00, 0x20}), 2), 0.25);
}

TEST(MeasurePcmTest, FullScaleIsOneEverywhereAndSilenceIsZero) {
  QByteArray fullFrame;
  le16(fullFrame, 0x8000);  // −1 on the left
  le16(fullFrame, 0x8000);
  const auto full = measure(wav(fmtChunk(1, 2, 16), repeated(fullFrame, 256 * 40)));
  ASSERT_TRUE(full.has_value());
  ASSERT_EQ(full->size(), 256U);
  for (const double level : *full) EXPECT_DOUBLE_EQ(level, 1.0);

  const auto silence = measure(wav(fmtChunk(1, 1, 8), QByteArray(3000, '\x80')));
  ASSERT_TRUE(silence.has_value());
  EXPECT_EQ(*silence, std::vector<double>(256, 0.0));

  // A header with no frames measures nothing.
  EXPECT_FALSE(measure(wav(fmtChunk(1, 2, 16), {})).has_value());
  EXPECT_FALSE(measure(QByteArray("junk")).has_value());
}

TEST(MeasurePcmTest, LevelsAreRmsRelativeToTheLoudestBar) {
  // 512 mono frames of AIFC "sowt": bars of two frames; the first half at 0.5 on every sample,
  // the second half alternating +0.25 and −0.25, the last bar silent.
  QByteArray samples;
  for (int i = 0; i < 512; ++i) {
    const int value = i >= 510 ? 0 : (i < 256 ? 0x4000 : (i % 2 ? -0x2000 : 0x2000));
    le16(samples, static_cast<std::uint16_t>(value));
  }
  const auto levels = measure(aiff("AIFC", commChunk(1, 16, "sowt") + ssndChunk(samples)));
  ASSERT_TRUE(levels.has_value());
  EXPECT_DOUBLE_EQ((*levels)[0], 1.0);
  EXPECT_DOUBLE_EQ((*levels)[127], 1.0);
  EXPECT_DOUBLE_EQ((*levels)[128], 0.5);
  EXPECT_DOUBLE_EQ((*levels)[254], 0.5);
  EXPECT_DOUBLE_EQ((*levels)[255], 0.0);

  // Fewer frames than bars: the bars that get no frame stay 0.
  QByteArray few;
  for (int i = 0; i < 100; ++i) le16(few, 0x7000);
  const auto sparse = measure(wav(fmtChunk(1, 1, 16), few));
  ASSERT_TRUE(sparse.has_value());
  int empty = 0;
  for (const double level : *sparse) empty += level == 0.0 ? 1 : 0;
  EXPECT_EQ(empty, 156);
  EXPECT_DOUBLE_EQ((*sparse)[255], 1.0);
  EXPECT_DOUBLE_EQ((*sparse)[0], 0.0);
}

// A WAV of 24-bit stereo samples as long as asked, made on demand and counting what is read.
class LongRecording final : public PcmSource {
 public:
  explicit LongRecording(std::int64_t frames) : frames_(frames) {
    header_ = wav(fmtChunk(1, 2, 24), {});
    const auto dataBytes = static_cast<std::uint32_t>(frames * 6);
    header_[40] = static_cast<char>(dataBytes & 0xFF);
    header_[41] = static_cast<char>(dataBytes >> 8 & 0xFF);
    header_[42] = static_cast<char>(dataBytes >> 16 & 0xFF);
    header_[43] = static_cast<char>(dataBytes >> 24 & 0xFF);
  }
  QByteArray read(std::int64_t offset, std::int64_t count) override {
    ++reads;
    const std::int64_t total = length();
    const std::int64_t end = std::min(offset + std::max<std::int64_t>(count, 0), total);
    if (offset < 0 || offset >= end) return {};
    bytesRead += end - offset;
    QByteArray out(end - offset, '\0');
    const qsizetype headerSize = header_.size();
    for (std::int64_t i = offset; i < end; ++i) {
      char& b = out[static_cast<qsizetype>(i - offset)];
      if (i < headerSize) {
        b = header_[static_cast<qsizetype>(i)];
      } else if ((i - headerSize) % 3 == 2) {
        // Samples louder towards the end: only the top byte of each sample is set.
        b = static_cast<char>((i - headerSize) * 64 / total);
      }
    }
    return out;
  }
  std::int64_t length() override { return header_.size() + frames_ * 6; }

  std::int64_t reads = 0;
  std::int64_t bytesRead = 0;

 private:
  std::int64_t frames_;
  QByteArray header_;
};

TEST(MeasurePcmTest, ALongRecordingIsSampledNotReadWhole) {
  // Three hours of 48 kHz stereo 24-bit: about 3 GiB were it read whole.
  LongRecording recording(std::int64_t{48000} * 3600 * 3);
  const auto levels = measurePcmSource(recording);
  ASSERT_TRUE(levels.has_value());
  EXPECT_LE(recording.reads, 4096 + 16);
  EXPECT_LE(recording.bytesRead, 8 * 1024 * 1024 + 1024);
  EXPECT_DOUBLE_EQ(levels->back(), 1.0);
  EXPECT_LT(levels->front(), 0.05);
  EXPECT_LT((*levels)[64], (*levels)[192]);
}

TEST(MeasurePcmTest, FilesWrittenByFfmpegMeasureTheirLoudness) {
  if (!testing_support::ffmpegInstalled()) GTEST_SKIP() << "the ffmpeg command is not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // One second of tone, then one of silence.
  const QStringList toneThenSilence{"-f",  "lavfi",         "-i", "sine=frequency=440:duration=1",
                                    "-af", "apad=pad_dur=1"};
  for (const auto& [name, codec] :
       {std::pair{"tone.wav", "pcm_s16le"}, std::pair{"tone.aiff", "pcm_s24be"},
        std::pair{"float.wav", "pcm_f32le"}}) {
    SCOPED_TRACE(name);
    const QString path = testing_support::makeWithFfmpeg(
        dir.path(), name, toneThenSilence + QStringList{"-c:a", codec});
    ASSERT_FALSE(path.isEmpty());
    const auto levels = measurePcmFile(path);
    ASSERT_TRUE(levels.has_value());
    // A steady tone: every bar of the first half is (nearly) the loudest.
    for (int bar = 2; bar < 126; ++bar) EXPECT_NEAR((*levels)[bar], 1.0, 0.03) << bar;
    for (int bar = 130; bar < 256; ++bar) EXPECT_EQ((*levels)[bar], 0.0) << bar;
  }
  const QString mp3 = testing_support::makeWithFfmpeg(
      dir.path(), "tone.mp3", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame"});
  ASSERT_FALSE(mp3.isEmpty());
  EXPECT_FALSE(measurePcmFile(mp3).has_value());
  EXPECT_THROW((void)measurePcmFile(dir.filePath("missing.wav")), std::runtime_error);
}

TEST(DecorativeWaveformTest, TheSameSeedGivesTheSameSmoothLevels) {
  const auto levels = decorativeWaveform(12345);
  ASSERT_EQ(levels.size(), 256U);
  EXPECT_EQ(levels, decorativeWaveform(12345));
  EXPECT_NE(levels, decorativeWaveform(12346));
  // Values of the generator computed independently.
  EXPECT_NEAR(levels[0], 0.05746908918796245, 1e-12);
  EXPECT_NEAR(levels[100], 0.6637646716095625, 1e-12);
  EXPECT_NEAR(levels[255], 0.15766720690574068, 1e-12);
  EXPECT_NEAR(decorativeWaveform(-7)[128], 0.7809966732347505, 1e-12);
  // Only the low 31 bits count; a zero state takes the fixed start.
  EXPECT_EQ(decorativeWaveform(0), decorativeWaveform(0x2545F491));
  EXPECT_EQ(decorativeWaveform(5), decorativeWaveform(5 + (std::int64_t{1} << 31)));
  EXPECT_DOUBLE_EQ(*std::max_element(levels.begin(), levels.end()), 1.0);
  EXPECT_GE(*std::min_element(levels.begin(), levels.end()), 0.05);
}

TEST(ResampleLevelsTest, StretchesRepeatAndShrinksKeepPeaks) {
  struct Case {
    std::vector<double> in;
    int bars;
    std::vector<double> out;
  };
  const Case cases[] = {
      {{0.2, 0.9, 0.4}, 2, {0.2, 0.9}},
      {{0.2, 0.9, 0.4}, 6, {0.2, 0.2, 0.9, 0.9, 0.4, 0.4}},
      {{0.2, 0.9, 0.4}, 3, {0.2, 0.9, 0.4}},
      {{0.1, 0.5, 0.3, 0.8}, 1, {0.8}},
      {{}, 3, {0, 0, 0}},
      {{0.5}, 0, {}},
      {{0.5}, -2, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(resampleLevels(c.in, c.bars), c.out);
}

}  // namespace
}  // namespace tolvara

// Sound files made by the real ffmpeg command, probed from their bytes: type, codec and length;
// a video and bytes of no sound format give nothing.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "media/audio_probe.h"
#include "support/ffmpeg_files.h"

namespace tolvara {
namespace {

class AudioProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::ffmpegInstalled())
      GTEST_SKIP() << "the ffmpeg command is not installed: no test sounds can be made";
    ASSERT_TRUE(dir_.isValid());
  }

  // The bytes ffmpeg writes for the arguments (empty on failure).
  QByteArray ffmpeg(const QString& name, const QStringList& arguments) {
    QFile file(testing_support::makeWithFfmpeg(dir_.path(), name, arguments));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }

  static std::optional<AudioProbeResult> probe(const QByteArray& bytes) {
    return probeAudio(
        ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()));
  }

  QTemporaryDir dir_;
};

TEST_F(AudioProbeTest, SoundFilesTellTheirTypeCodecAndLength) {
  const QStringList tone{"-f", "lavfi", "-i", "sine=frequency=440:duration=2.5"};
  struct Case {
    const char* name;
    QStringList encode;
    const char* mimeType;
    const char* codec;
  };
  for (const Case& c :
       {Case{"tone.mp3", {"-c:a", "libmp3lame"}, "audio/mpeg", "mp3"},
        Case{"tone.wav", {}, "audio/wav", "pcm"}, Case{"tone.flac", {}, "audio/flac", "flac"},
        Case{"tone.m4a", {"-c:a", "aac"}, "audio/mp4", "aac"},
        Case{"tone.ogg", {"-c:a", "libopus"}, "audio/ogg", "opus"},
        Case{"tone.aiff", {}, "audio/aiff", "pcm"}}) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = ffmpeg(c.name, tone + c.encode);
    ASSERT_FALSE(bytes.isEmpty());
    const auto probed = probe(bytes);
    ASSERT_TRUE(probed.has_value());
    EXPECT_EQ(probed->mimeType, c.mimeType);
    EXPECT_EQ(probed->codec, std::optional<std::string>(c.codec));
    ASSERT_TRUE(probed->durationMs.has_value());
    // Encoders pad a few milliseconds; the length is the tone's within a tenth of a second.
    EXPECT_NEAR(static_cast<double>(*probed->durationMs), 2500.0, 100.0);
  }
}

TEST_F(AudioProbeTest, VideosAndOtherBytesAreNoSound) {
  const QByteArray video =
      ffmpeg("clip.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x48:duration=1", "-f", "lavfi", "-i",
                          "sine=duration=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"});
  ASSERT_FALSE(video.isEmpty());
  EXPECT_FALSE(probe(video).has_value());
  EXPECT_FALSE(probe(QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n")).has_value());
  EXPECT_FALSE(probe(QByteArray()).has_value());
  // A cut-off file gives what can be read, or nothing, and never reads past its end.
  const QByteArray mp3 =
      ffmpeg("cut.mp3", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame"});
  for (const int keep : {4, 100, 1000}) (void)probe(mp3.left(keep));
}

}  // namespace
}  // namespace tolvara

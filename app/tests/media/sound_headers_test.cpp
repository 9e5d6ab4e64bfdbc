// The sound probe over hand-built container headers: the cases where a header says little,
// says something odd or lies, and files that are cut short, empty or no sound at all.
#include <gtest/gtest.h>

#include <QByteArray>

#include "media/audio_probe.h"
#include "media/media_fixtures.h"

namespace tolvara {
namespace {

using namespace media_fixtures;

std::optional<AudioProbe> probe(const QByteArray& bytes, const std::string& name = {},
                                const std::optional<std::string>& hint = std::nullopt) {
  return probeAudio(ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             static_cast<std::size_t>(bytes.size())),
                    name, hint);
}

QByteArray wav(std::uint32_t format, std::uint32_t fmtSize, std::uint32_t dataDeclared,
               int dataBytes, std::uint32_t subFormat = 0) {
  QByteArray out("RIFF");
  le32(out, 0);
  out.append("WAVE");
  out.append("fmt ");
  le32(out, fmtSize);
  QByteArray body;
  le16(body, format);
  le16(body, 2);       // channels
  le32(body, 8000);    // rate
  le32(body, 32'000);  // byte rate
  le16(body, 4);
  le16(body, 16);
  if (fmtSize >= 40) {
    le16(body, 22);
    le16(body, 16);
    le32(body, 3);
    le16(body, subFormat);
    body.append(QByteArray(14, '\0'));
  }
  body.resize(fmtSize);
  out.append(body);
  out.append("data");
  le32(out, dataDeclared);
  out.append(QByteArray(dataBytes, '\0'));
  return out;
}

QByteArray aiff(const char* form, std::optional<const char*> compression, bool withComm = true) {
  QByteArray out("FORM");
  be32(out, 0);
  out.append(form);
  if (withComm) {
    out.append("COMM");
    be32(out, compression ? 22 : 18);
    be16(out, 1);       // channels
    be32(out, 22'050);  // frames
    be16(out, 16);      // bits per sample
    // 22,050 Hz as an 80-bit extended float.
    out.append(QByteArray("\x40\x0D\xAC\x44\x00\x00\x00\x00\x00\x00", 10));
    if (compression) out.append(*compression, 4);
  }
  out.append("SSND");
  be32(out, 8);
  out.append(QByteArray(8, '\0'));
  return out;
}

QByteArray streamInfo(std::uint32_t rate, int channels, std::uint64_t samples) {
  QByteArray info(18, '\0');
  info[10] = static_cast<char>(rate >> 12);
  info[11] = static_cast<char>((rate >> 4) & 0xFF);
  info[12] = static_cast<char>(((rate & 0x0F) << 4) | ((channels - 1) << 1));
  info[13] = static_cast<char>((samples >> 32) & 0x0F);
  QByteArray low;
  be32(low, static_cast<std::uint32_t>(samples));
  info.replace(14, 4, low);
  return info;
}

QByteArray id3(std::uint32_t size, bool footer) {
  QByteArray out("ID3\x04\x00", 5);
  out.append(static_cast<char>(footer ? 0x10 : 0x00));
  for (const int shift : {21, 14, 7, 0}) out.append(static_cast<char>((size >> shift) & 0x7F));
  out.append(QByteArray(static_cast<int>(size) + (footer ? 10 : 0), '\0'));
  return out;
}

QByteArray flac(std::uint8_t firstBlock = 0) {
  QByteArray out("fLaC");
  out.append(static_cast<char>(0x80 | firstBlock));
  out.append(QByteArray("\x00\x00\x22", 3));
  out.append(streamInfo(44'100, 2, 88'200));
  out.append(QByteArray(16, '\0'));
  return out;
}

QByteArray oggPage(std::int64_t granule, const QByteArray& packet) {
  QByteArray out("OggS");
  out.append('\0');
  out.append('\0');
  le32(out, static_cast<std::uint32_t>(granule));
  le32(out, static_cast<std::uint32_t>(static_cast<std::uint64_t>(granule) >> 32));
  out.append(QByteArray(12, '\0'));
  out.append('\x01');
  out.append(static_cast<char>(packet.size()));
  out.append(packet);
  return out;
}

QByteArray opus(int preSkip, std::int64_t lastGranule) {
  QByteArray head("OpusHead\x01\x02", 10);
  le16(head, static_cast<std::uint32_t>(preSkip));
  le32(head, 48'000);
  head.append(QByteArray(3, '\0'));
  return oggPage(0, head) + oggPage(lastGranule, QByteArray(40, 'x'));
}

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo: 417 bytes per frame.
QByteArray mp3Frame(const QByteArray& inside = {}) {
  QByteArray frame("\xFF\xFB\x90\x00", 4);
  frame.append(inside);
  frame.resize(417);
  return frame;
}

QByteArray box(const char* type, const QByteArray& body) {
  QByteArray out;
  be32(out, static_cast<std::uint32_t>(8 + body.size()));
  out.append(type, 4);
  out.append(body);
  return out;
}

QByteArray track(const char* handler, const char* format) {
  QByteArray hdlr(8, '\0');
  hdlr.append(handler, 4);
  hdlr.append(QByteArray(12, '\0'));
  QByteArray entry;
  be32(entry, 36);
  entry.append(format, 4);
  entry.append(QByteArray(16, '\0'));
  be16(entry, 2);  // channels at entry 24
  be16(entry, 16);
  be32(entry, 0);
  be16(entry, 44'100);  // rate at entry 32
  be16(entry, 0);
  QByteArray stsd(8, '\0');
  stsd.append(entry);
  const QByteArray stbl = box("stbl", box("stsd", stsd));
  return box("trak", box("mdia", box("hdlr", hdlr) + box("minf", stbl)));
}

QByteArray mp4(const QByteArray& tracks) {
  QByteArray mvhd(12, '\0');
  be32(mvhd, 1000);   // timescale
  be32(mvhd, 2'500);  // duration
  mvhd.append(QByteArray(80, '\0'));
  QByteArray ftyp("M4A ");
  be32(ftyp, 0);
  return box("ftyp", ftyp) + box("moov", box("mvhd", mvhd) + tracks);
}

TEST(SoundHeaders, ContainersReadFromTheirHeaders) {
  QByteArray xing = mp3Frame(QByteArray(32, '\0') + QByteArray("Xing\x00\x00\x00\x01", 8) +
                             QByteArray("\x00\x00\x03\xE8", 4));
  // 1000 frames need at least 104,000 bytes at the lowest bit rate (32 kbit/s): 251 frames of
  // 417 bytes hold them, and measured from their bytes they would last 6.5 s, not 26.1 s.
  QByteArray xingFile = xing;
  for (int i = 0; i < 250; ++i) xingFile.append(mp3Frame());
  // A few kilobytes claiming 4,294,967,295 frames (3.5 years): measured from the bytes instead.
  QByteArray lyingXing = mp3Frame(QByteArray(32, '\0') + QByteArray("Xing\x00\x00\x00\x01", 8) +
                                  QByteArray("\xFF\xFF\xFF\xFF", 4));
  for (int i = 0; i < 9; ++i) lyingXing.append(mp3Frame());
  QByteArray cbr = id3(20, false);
  for (int i = 0; i < 383; ++i) cbr.append(mp3Frame());
  cbr.append(QByteArray(160'000 - 383 * 417, '\0'));  // 160,000 bytes from the first frame
  cbr.append("TAG");
  cbr.append(QByteArray(125, '\0'));
  struct Case {
    const char* what;
    QByteArray bytes;
    std::string name;
    std::optional<AudioProbe> probe;
  } const cases[] = {
      {"WAV whose data chunk declares 0 bytes", wav(1, 16, 0, 16'000), "",
       AudioProbe{"audio/wav", "pcm", 500, 8000, 2}},
      {"WAV data declared past the end", wav(1, 16, 1'000'000, 3'200), "",
       AudioProbe{"audio/wav", "pcm", 100, 8000, 2}},
      {"extensible PCM", wav(0xFFFE, 40, 32'000, 32'000, 1), "",
       AudioProbe{"audio/wav", "pcm", 1000, 8000, 2}},
      {"extensible float", wav(0xFFFE, 40, 32'000, 32'000, 3), "",
       AudioProbe{"audio/wav", "pcm", 1000, 8000, 2}},
      {"extensible MP3", wav(0xFFFE, 40, 32'000, 32'000, 0x55), "",
       AudioProbe{"audio/wav", "mp3", 1000, 8000, 2}},
      {"other WAV format", wav(2, 16, 32'000, 32'000), "",
       AudioProbe{"audio/wav", "other", 1000, 8000, 2}},
      {"AIFF", aiff("AIFF", std::nullopt), "", AudioProbe{"audio/aiff", "pcm", 1000, 22'050, 1}},
      {"AIFF without COMM", aiff("AIFF", std::nullopt, false), "", AudioProbe{"audio/aiff", "pcm"}},
      {"AIFC sowt", aiff("AIFC", "sowt"), "", AudioProbe{"audio/aiff", "pcm", 1000, 22'050, 1}},
      {"AIFC unknown compression", aiff("AIFC", "ima4"), "",
       AudioProbe{"audio/aiff", "other", 1000, 22'050, 1}},
      {"FLAC", flac(), "", AudioProbe{"audio/flac", "flac", 2000, 44'100, 2}},
      {"FLAC after ID3", id3(100, false) + flac(), "",
       AudioProbe{"audio/flac", "flac", 2000, 44'100, 2}},
      {"FLAC after ID3 with a footer", id3(100, true) + flac(), "",
       AudioProbe{"audio/flac", "flac", 2000, 44'100, 2}},
      {"FLAC whose first block is not STREAMINFO", flac(4), "", AudioProbe{"audio/flac", "flac"}},
      {"Opus with pre-skip", opus(312, 48'312), "",
       AudioProbe{"audio/ogg", "opus", 1000, 48'000, 2}},
      {"Opus whose last granule is -1", opus(312, -1), "",
       AudioProbe{"audio/ogg", "opus", std::nullopt, 48'000, 2}},
      {"M4A with ALAC", mp4(track("soun", "alac")), "",
       AudioProbe{"audio/mp4", "alac", 2500, 44'100, 2}},
      {"MP4 with a video track", mp4(track("vide", "avc1") + track("soun", "mp4a")), "",
       std::nullopt},
      {"MP4 without moov", box("ftyp", QByteArray("M4A \0\0\0\0", 8)), "", AudioProbe{"audio/mp4"}},
      {"MP3 with a Xing frame count", xingFile, "",
       AudioProbe{"audio/mpeg", "mp3", 26'122, 44'100, 2}},
      {"MP3 whose Xing count the file cannot hold", lyingXing, "",
       AudioProbe{"audio/mpeg", "mp3", 261, 44'100, 2}},
      {"constant bit rate MP3 with ID3v1", cbr, "",
       AudioProbe{"audio/mpeg", "mp3", 10'000, 44'100, 2}},
      {"a frame inside the closing ID3v1 tag",
       QByteArray("TAG") + QByteArray(60, '\0') + QByteArray("\xFF\xFB\x90\x00", 4) +
           QByteArray(61, '\0'),
       "x.mp3", AudioProbe{"audio/mpeg", "mp3", 0, 44'100, 2}},
      {"named .mp3 without a frame", QByteArray(70'000, '\x11'), "song.MP3", std::nullopt},
      {"empty", QByteArray(), "song.mp3", std::nullopt},
      {"not media", QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"), "doc.pdf", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto probed = probe(c.bytes, c.name);
    EXPECT_EQ(probed, c.probe) << c.what << ": " << (probed ? probed->toString() : "nothing");
  }
  EXPECT_EQ(probe(QByteArray(), "", std::string("audio/mpeg")), std::nullopt);
}

TEST(SoundHeaders, CutAndLyingFilesNeverFail) {
  const QByteArray files[] = {
      wav(1, 16, 32'000, 32'000), aiff("AIFC", "sowt"),       flac(),
      opus(312, 48'312),          mp4(track("soun", "mp4a")), mp3Frame() + mp3Frame()};
  for (const QByteArray& file : files) {
    for (qsizetype keep = 0; keep <= file.size(); ++keep) {
      const auto probed = probe(file.left(keep), "cut.mp3");
      if (probed) {
        EXPECT_FALSE(probed->mimeType.empty());
      }
    }
  }
  // A COMM chunk whose rate is enormous: no length, no failure.
  QByteArray huge = aiff("AIFF", std::nullopt);
  huge.replace(huge.indexOf("COMM") + 16, 2, QByteArray("\x7F\xFE", 2));
  const auto probed = probe(huge);
  ASSERT_TRUE(probed);
  EXPECT_EQ(probed->durationMs, std::optional<std::int64_t>(0));
  EXPECT_EQ(probed->sampleRate, std::nullopt);
  // A chunk size near 4 GiB does not wrap the walk.
  QByteArray lying = wav(1, 16, 32'000, 100);
  lying.replace(16, 4, QByteArray("\xF0\xFF\xFF\xFF", 4));
  EXPECT_TRUE(probe(lying));
  EXPECT_EQ(AudioProbe({"audio/flac", "flac"}).toString(),
            "AudioProbe(audio/flac, flac, nullms, nullHz, nullch)");
  EXPECT_EQ((AudioProbe{"audio/wav", "pcm", 2500, 44'100, 2}).toString(),
            "AudioProbe(audio/wav, pcm, 2500ms, 44100Hz, 2ch)");
}

}  // namespace
}  // namespace tolvara

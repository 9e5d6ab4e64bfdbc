#include "model/media_attachment.h"

#include <gtest/gtest.h>

#include "model/audio_format.h"

namespace tolvara {
namespace {

MediaAttachment withType(std::string mimeType, std::optional<std::string> codec = {}) {
  MediaAttachment m;
  m.id = "m1";
  m.path = "/media/m1";
  m.mimeType = std::move(mimeType);
  m.sizeBytes = 10;
  m.audioCodec = std::move(codec);
  return m;
}

TEST(MediaAttachmentKind, DerivedExactlyFromTheMimeType) {
  struct Case {
    const char* mimeType;
    MediaKind kind;
    std::string_view noun;
  };
  const Case cases[] = {
      {"image/gif", MediaKind::gif, "image"},
      {"image/png", MediaKind::image, "image"},
      {"video/quicktime", MediaKind::video, "video"},
      {"audio/x-wav", MediaKind::audio, "sound file"},
      {"application/octet-stream", MediaKind::image, "image"},
      {"IMAGE/GIF", MediaKind::image, "image"},
      {"", MediaKind::image, "image"},
  };
  for (const auto& c : cases) {
    const auto m = withType(c.mimeType);
    EXPECT_EQ(m.kind(), c.kind) << c.mimeType;
    EXPECT_EQ(m.noun(), c.noun) << c.mimeType;
    EXPECT_EQ(m.isImage(), c.kind == MediaKind::image || c.kind == MediaKind::gif);
    EXPECT_EQ(m.isVideo(), c.kind == MediaKind::video);
    EXPECT_EQ(m.isAudio(), c.kind == MediaKind::audio);
  }
}

TEST(AudioFormats, CanonicalMimeType) {
  struct Case {
    std::optional<std::string_view> input;
    std::optional<std::string> canonical;
  };
  const Case cases[] = {
      {"Audio/X-M4A; codecs=\"mp4a.40.2\"", "audio/mp4"},
      {"  audio/mp3 ", "audio/mpeg"},
      {"audio/x-pn-wav", "audio/wav"},
      {"audio/x-aifc", "audio/aiff"},
      {"audio/opus", "audio/ogg"},
      {"audio/x-flac", "audio/flac"},
      {"audio/webm", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonicalAudioMimeType(c.input), c.canonical) << c.input.value_or("(none)");
  }
}

TEST(AudioFormats, ExtensionsOnlyForCanonicalTypes) {
  EXPECT_EQ(audioExtensionFor("audio/mpeg"), "mp3");
  EXPECT_EQ(audioExtensionFor("audio/mp4"), "m4a");
  EXPECT_EQ(audioExtensionFor("audio/aiff"), "aiff");
  EXPECT_EQ(audioExtensionFor("audio/x-flac"), "bin");
  EXPECT_EQ(audioExtensionFor(""), "bin");
}

TEST(MediaAttachmentAudio, FormatLabel) {
  EXPECT_EQ(withType("audio/mp4", "alac").audioFormatLabel(), "Apple Lossless");
  EXPECT_EQ(withType("audio/ogg", "opus").audioFormatLabel(), "Opus");
  EXPECT_EQ(withType("audio/ogg").audioFormatLabel(), "Ogg");
  EXPECT_EQ(withType("audio/x-wav").audioFormatLabel(), "audio/x-wav");
  EXPECT_EQ(withType("audio/flac", "flac").audioFormatLabel(), "FLAC");
}

TEST(MediaAttachmentAudio, LosslessAndMp3) {
  struct Case {
    const char* mimeType;
    std::optional<std::string> codec;
    bool lossless;
    bool mp3;
  };
  const Case cases[] = {
      {"audio/wav", std::nullopt, true, false},  {"audio/x-wav", std::nullopt, false, false},
      {"audio/mp4", "alac", true, false},        {"audio/mp4", "aac", false, false},
      {"audio/wav", "aac", false, false},  // the codec, when known, decides
      {"audio/mpeg", std::nullopt, false, true}, {"video/mp4", "alac", false, false},
      {"audio/mp3", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    const auto m = withType(c.mimeType, c.codec);
    EXPECT_EQ(m.isLosslessAudio(), c.lossless) << c.mimeType << " " << c.codec.value_or("-");
    EXPECT_EQ(m.isMp3(), c.mp3) << c.mimeType;
  }
}

TEST(MediaAttachmentJson, MinimalAndFullRoundTrips) {
  const auto minimal = withType("image/png");
  EXPECT_EQ(minimal.toJson().dump(),
            R"({"id":"m1","path":"/media/m1","mimeType":"image/png","sizeBytes":10})");
  EXPECT_EQ(MediaAttachment::fromJson(minimal.toJson()), minimal);

  MediaAttachment full = withType("audio/mp4", "alac");
  full.width = 640;
  full.height = 480;
  full.durationMs = 61000;
  full.altText = "A song";
  full.fileName = "song.m4a";
  full.generated = true;
  full.derivedFrom = "m0";
  full.fitKey = "crop|0.8|1.91";
  full.renderParameters = Json::parse(R"({"z":1,"a":[true]})");
  full.audioTags = AudioTags{.title = "Song"};
  EXPECT_EQ(full.toJson().dump(),
            Json::parse(R"({"id":"m1","path":"/media/m1","mimeType":"audio/mp4",
              "sizeBytes":10,"width":640,"height":480,"durationMs":61000,"altText":"A song",
              "fileName":"song.m4a","generated":true,"derivedFrom":"m0",
              "fitKey":"crop|0.8|1.91","renderParameters":{"z":1,"a":[true]},
              "audioCodec":"alac","audioTags":{"title":"Song"}})")
                .dump());
  EXPECT_EQ(MediaAttachment::fromJson(full.toJson()), full);
}

TEST(MediaAttachmentJson, ReadRules) {
  const auto read = MediaAttachment::fromJson(Json::parse(
      R"({"id":"a","path":"p","mimeType":"image/png","sizeBytes":1,"generated":null,
          "audioTags":null,"renderParameters":null,"unknown":{"x":1}})"));
  EXPECT_FALSE(read.generated);
  EXPECT_FALSE(read.audioTags);
  EXPECT_FALSE(read.renderParameters);

  const char* failing[] = {
      R"({"id":"a","path":"p","mimeType":"image/png"})",
      R"({"id":"a","path":"p","mimeType":"image/png","sizeBytes":1.5})",
      R"({"id":"a","path":"p","mimeType":"image/png","sizeBytes":"1"})",
      R"({"path":"p","mimeType":"image/png","sizeBytes":1})",
      R"({"id":"a","path":"p","mimeType":"image/png","sizeBytes":1,"width":"9"})",
      R"({"id":"a","path":"p","mimeType":"image/png","sizeBytes":1,"generated":"yes"})",
      R"({"id":"a","path":"p","mimeType":"image/png","sizeBytes":1,"renderParameters":[]})",
      R"({"id":"a","path":"p","mimeType":"image/png","sizeBytes":1,"audioTags":"t"})",
      R"({"id":"a","path":"p","mimeType":"image/png","sizeBytes":1,"altText":3})",
      R"("not an object")",
  };
  for (const char* text : failing) {
    EXPECT_THROW(MediaAttachment::fromJson(Json::parse(text)), JsonReadError) << text;
  }
}

TEST(MediaAttachment, CopyWithClearFlagsWin) {
  MediaAttachment m = withType("audio/mpeg");
  m.altText = "old";
  m.audioTags = AudioTags{.title = "T"};
  EXPECT_EQ(m.copyWith({.altText = "new"}).altText, "new");
  EXPECT_FALSE(m.copyWith({.altText = "new", .clearAltText = true}).altText);
  EXPECT_FALSE(m.copyWith({.audioTags = AudioTags{}, .clearAudioTags = true}).audioTags);
  const auto kept = m.copyWith({});
  EXPECT_EQ(kept, m);
}

}  // namespace
}  // namespace tolvara

#include <gtest/gtest.h>

#include "audio/audio_tag_effects.h"

namespace tolvara {
namespace {

MediaAttachment file(const char* id, const char* mimeType) {
  return MediaAttachment{.id = id, .path = id, .mimeType = mimeType, .sizeBytes = 1};
}

TEST(AudioCaption, IsTheArtistAndTitleLine) {
  MediaAttachment sound = file("a", "audio/mpeg");
  EXPECT_EQ(audioCaption(sound), std::nullopt);
  sound.audioTags = AudioTags{.title = " Song ", .artist = "Ann"};
  EXPECT_EQ(audioCaption(sound), "Ann \u2013 Song");
  sound.audioTags = AudioTags{.album = "Only album"};
  EXPECT_EQ(audioCaption(sound), std::nullopt);
}

TEST(EffectiveAudioTags, PostDetailsOverrideTheFileAndReachRenditions) {
  MediaAttachment sound = file("a", "audio/mpeg");
  sound.audioTags = AudioTags{.title = "Old", .artist = "Ann", .year = 2020};
  MediaAttachment copy = file("a-copy", "audio/mp4");
  copy.generated = true;
  copy.derivedFrom = "a";
  MediaAttachment clip = file("v", "video/mp4");
  clip.derivedFrom = "a";  // a sound-as-video rendition
  MediaAttachment orphan = file("o", "audio/mpeg");
  orphan.derivedFrom = "missing";
  MediaAttachment cleared = file("c", "audio/mpeg");
  cleared.audioTags = AudioTags{.title = "Gone"};
  const MediaAttachment photo = file("p", "image/png");

  Post post;
  post.media = {sound, photo, cleared};
  post.audioDetails = {{"a", AudioTags{.title = "New", .artist = ""}},
                       {"c", AudioTags{.title = ""}}};

  const AudioTags expected{.title = "New", .year = 2020};
  EXPECT_EQ(effectiveAudioTagsOf(post, sound), expected);
  EXPECT_EQ(effectiveAudioTagsOf(post, copy), expected);
  EXPECT_EQ(effectiveAudioTagsOf(post, clip), expected);
  EXPECT_EQ(effectiveAudioTagsOf(post, orphan), std::nullopt);
  EXPECT_EQ(effectiveAudioTagsOf(post, photo), std::nullopt);
  EXPECT_EQ(effectiveAudioTagsOf(post, cleared), std::nullopt);

  const auto out = withEffectiveAudioTags(post, {sound, copy, photo, cleared, orphan});
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].audioTags, expected);
  EXPECT_EQ(out[1].audioTags, expected);
  EXPECT_EQ(out[1].derivedFrom, "a");  // every other field stays
  EXPECT_EQ(out[2], photo);
  EXPECT_EQ(out[3].audioTags, std::nullopt);
  EXPECT_EQ(out[4], orphan);
}

TEST(EffectiveAudioTags, ACoverTypeAloneIsNoTag) {
  MediaAttachment sound = file("a", "audio/mpeg");
  sound.audioTags = AudioTags{.coverMimeType = "image/png"};
  Post post;
  post.media = {sound};
  EXPECT_EQ(effectiveAudioTagsOf(post, sound), std::nullopt);
  EXPECT_EQ(withEffectiveAudioTags(post, {sound})[0].audioTags, std::nullopt);
}

}  // namespace
}  // namespace tolvara

// Copies made for each network: their keys, file names and families, which decide whether the
// next save reuses a copy, makes it again, or takes it out.
#include "media/rendition_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/render_parameters.h"

namespace tolvara {
namespace {

MediaAttachment entry(std::string id, bool generated, std::optional<std::string> derivedFrom,
                      std::optional<std::string> fitKey, std::optional<Json> parameters) {
  MediaAttachment a;
  a.id = std::move(id);
  a.path = "/media/" + a.id;
  a.mimeType = "image/jpeg";
  a.generated = generated;
  a.derivedFrom = std::move(derivedFrom);
  a.fitKey = std::move(fitKey);
  a.renderParameters = std::move(parameters);
  return a;
}

TEST(RenditionKeys, FormsAreExactlyTheStoredOnes) {
  const Json params = Json::parse(R"({"kind":"caption","size":12})");
  PhotoFit rule;
  rule.label = "Square";
  rule.minAspect = 1.0;
  rule.maxAspect = 1.0;
  const std::string ruleKey = rule.keyFor(PhotoFitMode::pad);

  EXPECT_EQ(fittedPhotoKey(rule, PhotoFitMode::pad), ruleKey);
  EXPECT_EQ(ruleKey.substr(0, 4), "pad|");
  EXPECT_EQ(gifVideoKey(rule, PhotoFitMode::pad), "gifVideo|" + ruleKey + "|v1");
  EXPECT_EQ(legacyCaptionKey("mastodon", "p1", "abc"), "caption|mastodon|p1|1a47e90b");
  EXPECT_EQ(
      captionKey("mastodon", "p1", "abc", params),
      "caption|mastodon|p1|1a47e90b|" + stableHash(std::string(R"({"kind":"caption","size":12})")));
  EXPECT_EQ(captionKey(kStoryCaptionPlatform, "p1", "abc", params).substr(0, 24),
            "caption|instagram-story|");
  EXPECT_EQ(shrunkVideoKey("v1", 41943040), "shrunk|v1|41943040");
  EXPECT_EQ(audioRenditionKey("s1", Json::object()), "audio|s1|" + stableHash(std::string("{}")));
  EXPECT_EQ(stableHash(std::string("{}")), "5465b825");  // pinned: stored keys depend on it
}

TEST(RenditionKeys, WhatChangesAKeyAndWhatDoesNot) {
  const Json params = Json::parse(R"({"kind":"caption","style":{"size":12}})");
  const std::string base = captionKey("mastodon", "p1", "Hello", params);
  struct Case {
    const char* what;
    std::string key;
    bool changes;
  };
  const Case cases[] = {
      {"same inputs", captionKey("mastodon", "p1", "Hello", Json::parse(params.dump())), false},
      {"other network", captionKey("bluesky", "p1", "Hello", params), true},
      {"other photo", captionKey("mastodon", "p2", "Hello", params), true},
      {"one word changed", captionKey("mastodon", "p1", "Hello!", params), true},
      {"letter case of the words", captionKey("mastodon", "p1", "hello", params), true},
      {"a parameter changed",
       captionKey("mastodon", "p1", "Hello",
                  Json::parse(R"({"kind":"caption","style":{"size":13}})")),
       true},
      {"parameters in another order",
       captionKey("mastodon", "p1", "Hello",
                  Json::parse(R"({"style":{"size":12},"kind":"caption"})")),
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.key != base, c.changes) << c.what;

  PhotoFit rule;
  rule.maxAspect = 1.91;
  PhotoFit other = rule;
  other.label = "renamed";  // the label is for people, not part of the rule
  EXPECT_EQ(fittedPhotoKey(rule, PhotoFitMode::crop), fittedPhotoKey(other, PhotoFitMode::crop));
  EXPECT_NE(fittedPhotoKey(rule, PhotoFitMode::crop), fittedPhotoKey(rule, PhotoFitMode::pad));
  other.maxBytes = 1000;
  EXPECT_NE(gifVideoKey(rule, PhotoFitMode::crop), gifVideoKey(other, PhotoFitMode::crop));

  EXPECT_NE(shrunkVideoKey("v1", 1000), shrunkVideoKey("v1", 1001));
  EXPECT_NE(shrunkVideoKey("v1", 1000), shrunkVideoKey("v2", 1000));
  EXPECT_NE(audioRenditionKey("s1", Json{{"format", "mp3"}}),
            audioRenditionKey("s1", Json{{"format", "m4a"}}));
}

TEST(RenditionFileNames, StemDropsOnlyARealExtension) {
  struct Case {
    std::optional<std::string> fileName;
    const char* fitted;
    const char* captionedVideo;
  };
  const Case cases[] = {
      {"Beach.final.png", "Beach.final (fitted).jpg", "Beach.final (captioned).mp4"},
      {".hidden", ".hidden (fitted).jpg", ".hidden (captioned).mp4"},
      {"noext", "noext (fitted).jpg", "noext (captioned).mp4"},
      {std::nullopt, "id-7 (fitted).jpg", "id-7 (captioned).mp4"},  // no name: the id
  };
  for (const auto& c : cases) {
    MediaAttachment source = entry("id-7", false, std::nullopt, std::nullopt, std::nullopt);
    source.fileName = c.fileName;
    EXPECT_EQ(fittedPhotoFileName(source, false), c.fitted);
    EXPECT_EQ(captionedFileName(source, true), c.captionedVideo);
  }
  MediaAttachment clip = entry("c", false, std::nullopt, std::nullopt, std::nullopt);
  clip.fileName = "clip.mov";
  EXPECT_EQ(fittedPhotoFileName(clip, true), "clip (fitted).png");
  EXPECT_EQ(gifVideoFileName(clip), "clip (video).mp4");
  EXPECT_EQ(captionedFileName(clip, false), "clip (captioned).jpg");
  EXPECT_EQ(shrunkVideoFileName(clip), "clip (smaller).mp4");
}

TEST(RenditionFamilies, EachEntryBelongsToExactlyOneFamily) {
  struct Case {
    const char* what;
    MediaAttachment attachment;
    bool postLevel, background, textCard, captioned, shrunk, audio, fitted;
  };
  const Case cases[] = {
      {"own photo", entry("a", false, std::nullopt, std::nullopt, std::nullopt), false, false,
       false, false, false, false, false},
      {"text card", entry("b", true, std::nullopt, std::nullopt, Json{{"kind", "textCard"}}), true,
       false, true, false, false, false, false},
      {"card background copy",
       entry("c", true, std::nullopt, std::nullopt, Json{{"kind", "textCardBackground"}}), true,
       true, false, false, false, false, false},
      {"fitted photo", entry("d", true, "a", "pad||||||", std::nullopt), false, false, false, false,
       false, false, true},
      {"GIF video", entry("e", true, "a", "gifVideo|pad||||||v1", Json{{"kind", "gifVideo"}}),
       false, false, false, false, false, false, true},
      {"captioned photo", entry("f", true, "a", "caption|x|a|1", Json{{"kind", "caption"}}), false,
       false, false, true, false, false, false},
      {"shrunk video", entry("g", true, "a", "shrunk|a|10", Json{{"kind", "shrunkVideo"}}), false,
       false, false, false, true, false, false},
      {"sound copy", entry("h", true, "a", "audio|a|1", Json{{"kind", "audioTranscode"}}), false,
       false, false, false, false, true, false},
      {"sound video", entry("i", true, "a", "audio|a|1", Json{{"kind", "audioVideo"}}), false,
       false, false, false, false, true, false},
      // A caption key without a source is not a derived copy at all.
      {"caption key, no source",
       entry("j", true, std::nullopt, "caption|x|a|1", Json{{"kind", "caption"}}), true, false,
       true, false, false, false, false},
      // The GIF stand-in the composer shows is never a generated picture.
      {"GIF preview stand-in", entry("k", false, "k", std::nullopt, std::nullopt), false, false,
       false, false, false, false, true},
  };
  for (const auto& c : cases) {
    const auto& a = c.attachment;
    EXPECT_EQ(isPostLevelGeneratedPicture(a), c.postLevel) << c.what;
    EXPECT_EQ(isTextCardBackground(a), c.background) << c.what;
    EXPECT_EQ(isRenderedTextCard(a), c.textCard) << c.what;
    EXPECT_EQ(isCaptionedCopy(a), c.captioned) << c.what;
    EXPECT_EQ(isShrunkCopy(a), c.shrunk) << c.what;
    EXPECT_EQ(isAudioRendition(a), c.audio) << c.what;
    EXPECT_EQ(isFittedCopy(a), c.fitted) << c.what;
  }
  EXPECT_EQ(fittedCopyLookupKey(cases[3].attachment), "a|pad||||||");
}

TEST(RenditionTargetLists, AbsentListMeansOwnMediaAndReplacementKeepsPosition) {
  Post post;
  post.media = {entry("a", false, std::nullopt, std::nullopt, std::nullopt),
                entry("card", true, std::nullopt, std::nullopt, Json{{"kind", "textCard"}}),
                entry("b", false, std::nullopt, std::nullopt, std::nullopt),
                entry("fa", true, "a", "pad||||||", std::nullopt)};
  PostTarget plain;
  PostTarget listed;
  listed.overrides.mediaIds = std::vector<std::string>{"b"};
  EXPECT_EQ(targetMediaIds(post, plain), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(targetMediaIds(post, listed), (std::vector<std::string>{"b"}));
  EXPECT_EQ(withRenditionInPlace({"a", "b", "a"}, "a", "fa"),
            (std::vector<std::string>{"fa", "b", "fa"}));
  EXPECT_EQ(withRenditionInPlace({"b"}, "a", "fa"), (std::vector<std::string>{"b"}));
}

}  // namespace
}  // namespace tolvara

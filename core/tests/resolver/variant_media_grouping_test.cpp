#include "resolver/variant_media_grouping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resolver_test_media.h"

namespace tolvara {
namespace {

using testing::ids;
using testing::medium;
using testing::photo;
using testing::sound;
using testing::video;

PlatformDescriptor mediaNetwork() {
  PlatformDescriptor d;
  d.id = "net";
  d.displayName = "Net";
  d.media.maxImages = 4;
  d.media.maxVideos = 1;
  d.media.imageTypes = {"image/jpeg", "image/png"};
  d.media.videoTypes = {"video/mp4"};
  return d;
}

using Ids = std::vector<std::vector<std::string>>;

std::vector<std::string> messages(const std::vector<ValidationIssue>& notes) {
  std::vector<std::string> out;
  for (const auto& n : notes) out.push_back(n.code + ": " + n.message);
  return out;
}

TEST(VariantMediaGroupingTest, SoundFilesSharingAPost) {
  PlatformDescriptor d = mediaNetwork();
  d.media.maxAudio = 1;
  d.media.audioWithMedia = true;
  std::vector<ValidationIssue> notes;
  EXPECT_EQ(
      ids(VariantMediaGrouping::mediaGroups({photo("p"), sound("s1"), sound("s2")}, d, notes)),
      (Ids{{"p", "s1"}}));
  EXPECT_EQ(messages(notes),
            std::vector<std::string>{
                "media.audio_dropped: 1 sound file(s) left out: Net takes 1 per post"});

  d.media.audioWithMedia = false;
  notes.clear();
  EXPECT_EQ(
      ids(VariantMediaGrouping::mediaGroups({sound("s1"), sound("s2"), photo("p")}, d, notes)),
      (Ids{{"s1"}}));
  EXPECT_EQ(
      messages(notes),
      (std::vector<std::string>{
          "media.audio_dropped: 1 sound file(s) left out: Net takes 1 per post",
          "media.audio_alone: Net takes a sound file on its own; 1 photo(s)/video(s) left out"}));

  PlatformDescriptor none = mediaNetwork();
  notes.clear();
  EXPECT_EQ(ids(VariantMediaGrouping::mediaGroups({sound("s")}, none, notes)), Ids{});
  EXPECT_EQ(messages(notes),
            std::vector<std::string>{"media.audio_dropped: Net takes no sound files; 1 left out"});
}

TEST(VariantMediaGroupingTest, SoundAsVideoTakesTheFirstPhotoAsCover) {
  PlatformDescriptor d = mediaNetwork();
  d.media.audioAsVideo = true;
  d.media.maxVideos = 1;
  MediaAttachment card = photo("card");
  card.generated = true;  // a text card is never the cover
  std::vector<ValidationIssue> notes;
  EXPECT_EQ(ids(VariantMediaGrouping::mediaGroups({card, sound("s"), photo("p1"), photo("p2")}, d,
                                                  notes)),
            (Ids{{"card"}, {"s", "p1"}, {"p2"}}));
  EXPECT_TRUE(notes.empty());
}

TEST(VariantMediaGroupingTest, VisualGroupsDropWhatTheNetworkCannotTake) {
  PlatformDescriptor photosOnly = mediaNetwork();
  photosOnly.media.maxVideos = 0;
  std::vector<ValidationIssue> notes;
  EXPECT_TRUE(
      VariantMediaGrouping::visualGroups({video("a"), video("b"), video("c")}, photosOnly, notes, 4)
          .empty());
  EXPECT_EQ(messages(notes),
            std::vector<std::string>{
                "media.dropped: 3 file(s) dropped from part 4: Net takes no videos"});

  // A GIF without "image/gif" among the types is dropped; a HEIC photo stays for the validator.
  notes.clear();
  EXPECT_EQ(ids(VariantMediaGrouping::visualGroups(
                {medium("g", "image/gif"), medium("h", "image/heic"), medium("m", "video/avi")},
                mediaNetwork(), notes)),
            (Ids{{"h"}}));
  EXPECT_EQ(messages(notes),
            std::vector<std::string>{
                "media.dropped: 2 file(s) dropped: Net does not take that type of video"});

  PlatformDescriptor nothing = mediaNetwork();
  nothing.media.maxImages = 0;
  nothing.media.maxVideos = 0;
  notes.clear();
  EXPECT_TRUE(VariantMediaGrouping::visualGroups({photo("p")}, nothing, notes).empty());
  EXPECT_EQ(messages(notes),
            std::vector<std::string>{"media.dropped: Net takes no media; 1 file(s) dropped"});
}

TEST(VariantMediaGroupingTest, ExtraPostsBecomeMediaOnlyParts) {
  PlatformDescriptor d = mediaNetwork();
  d.text.counting = CountingRule::codePoints;
  d.text.maxLength = 100;
  const std::map<size_t, std::vector<MediaPost>> posts{
      {0, {{photo("1"), photo("2")}, {photo("3")}, {photo("4")}}}};
  std::vector<ValidationIssue> notes{{IssueSeverity::info, "text.threaded", "old", "text"}};

  ResolverOptions plainOptions;
  plainOptions.threadNumbering = false;
  const ThreadPlacement plain =
      VariantMediaGrouping::placeInThread({"Hello"}, {0}, posts, d, plainOptions, notes);
  EXPECT_EQ(plain.parts, (std::vector<std::string>{"Hello", "", ""}));
  EXPECT_EQ(plain.partIndexes, (std::vector<std::int64_t>{0, 0, 1, 2}));
  EXPECT_EQ(messages(notes),
            (std::vector<std::string>{
                "text.threaded: Published as a 3-part thread on Net",
                "media.threaded: Net takes 4 photos or 1 video per post: the rest go in 2 more "
                "posts of the thread"}));

  notes.clear();
  const ThreadPlacement numbered =
      VariantMediaGrouping::placeInThread({"Hello"}, {0}, posts, d, ResolverOptions{}, notes);
  EXPECT_EQ(numbered.parts, (std::vector<std::string>{"Hello (1/3)", "(2/3)", "(3/3)"}));

  // Nothing added: the parts come back as they were, without notes.
  notes.clear();
  const ThreadPlacement same = VariantMediaGrouping::placeInThread(
      {"a (1/2)", "b (2/2)"}, {0}, {{0, {{photo("1")}, {photo("2")}}}}, d, ResolverOptions{},
      notes);
  EXPECT_EQ(same.parts, (std::vector<std::string>{"a (1/2)", "b (2/2)"}));
  EXPECT_EQ(same.partIndexes, (std::vector<std::int64_t>{0, 1}));
  EXPECT_TRUE(notes.empty());
}

TEST(VariantMediaGroupingTest, LongerLabelsSplitTheSourceAgain) {
  PlatformDescriptor d = mediaNetwork();
  d.text.counting = CountingRule::codePoints;
  d.text.maxLength = 16;
  // Two parts labelled " (1/2)" fit; with a third part of media the labels still fit, but a
  // part that filled the limit with the old label must be split again.
  const std::string source = "aaaa bbbb cccc dd";
  const std::vector<std::string> parts{"aaaa bbbb (1/2)", "cccc dd (2/2)"};
  const std::map<size_t, std::vector<MediaPost>> posts{
      {0, {{photo("1")}, {photo("2")}, {photo("3")}}}};
  std::vector<ValidationIssue> notes;
  const ThreadPlacement placed = VariantMediaGrouping::placeInThread(
      parts, {0}, posts, d, ResolverOptions{}, notes, std::vector<std::string>{source});
  for (const std::string& part : placed.parts) EXPECT_LE(part.size(), 16u) << part;
  EXPECT_EQ(placed.parts.front(), "aaaa bbbb (1/3)");
  EXPECT_EQ(placed.parts.size(), 3u);

  // With overflow "error" nothing is split again.
  ResolverOptions noSplit;
  noSplit.overflow = OverflowStrategy::error;
  notes.clear();
  const std::vector<std::string> longParts{"aaaa bbbb cc (1/2)", "dd (2/2)"};
  const ThreadPlacement kept = VariantMediaGrouping::placeInThread(
      longParts, {0}, posts, d, noSplit, notes, std::vector<std::string>{source});
  EXPECT_EQ(kept.parts.front(), "aaaa bbbb cc (1/3)");

  // With a thread overflow the written part is split again with room for the new labels.
  notes.clear();
  const ThreadPlacement resplit =
      VariantMediaGrouping::placeInThread(longParts, {0}, posts, d, ResolverOptions{}, notes,
                                          std::vector<std::string>{"aaaa bbbb cc dd"});
  EXPECT_EQ(resplit.parts, (std::vector<std::string>{"aaaa bbbb (1/3)", "cc dd (2/3)", "(3/3)"}));
  EXPECT_EQ(resplit.partIndexes, (std::vector<std::int64_t>{0, 1, 2}));
}

TEST(VariantMediaGroupingTest, PerPostWording) {
  const auto rules = [](int p, int v, bool mixed) {
    MediaRules r;
    r.maxImages = p;
    r.maxVideos = v;
    r.mixedMedia = mixed;
    return r;
  };
  EXPECT_EQ(VariantMediaGrouping::perPost(rules(4, 1, false)), "4 photos or 1 video");
  EXPECT_EQ(VariantMediaGrouping::perPost(rules(4, 4, true)), "4 photos and videos");
  EXPECT_EQ(VariantMediaGrouping::perPost(rules(1, 1, true)), "1 photos and videos");
  EXPECT_EQ(VariantMediaGrouping::perPost(rules(10, 0, false)), "10 photos");
  EXPECT_EQ(VariantMediaGrouping::perPost(rules(0, 1, false)), "1 video");
  EXPECT_EQ(VariantMediaGrouping::perPost(rules(1, 2, true)), "1 photo and 2 videos");
}

}  // namespace
}  // namespace tolvara

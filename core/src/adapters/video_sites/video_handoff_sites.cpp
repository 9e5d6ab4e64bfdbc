#include "adapters/video_sites/video_handoff_sites.h"

#include "adapters/video_sites/video_site_handoff.h"
#include "model/post_variant.h"

namespace tolvara {

namespace {

constexpr const char* kBitChuteHost = "bitchute.com";
constexpr const char* kBitChuteHome = "https://www.bitchute.com/";
constexpr const char* kRumbleHost = "rumble.com";
constexpr const char* kRumbleHome = "https://rumble.com/";
constexpr const char* kRumbleUpload = "https://rumble.com/upload.php";
constexpr std::size_t kBitChuteTags = 3;

}  // namespace

PlatformDescriptor BitChuteAdapter::makeDescriptor() const {
  PlatformDescriptor d = videoSiteDescriptor("bitchute", "BitChute", kBitChuteHome);
  d.text.maxLength = 3000;
  d.text.maxTitleLength = 100;
  d.text.maxTags = 3;
  d.text.note =
      "Title up to 100 characters, description up to 3,000 (5,000 for members), up to three "
      "search hashtags.";
  d.media.videoTypes = {"video/mp4",        "video/quicktime", "video/webm",
                        "video/x-matroska", "video/x-msvideo", "video/x-ms-wmv",
                        "video/3gpp",       "video/ogg",       "video/x-m4v"};
  d.media.note =
      "One video per upload (MP4, MOV, AVI, WMV, 3GP, OGG, WEBM, MKV, M4V). BitChute asks for a "
      "thumbnail: pick a frame of the video or your own picture.";
  d.requirements = std::string(
                       "A BitChute account with a channel. TOLVARA never signs in to BitChute; "
                       "you upload on ") +
                   kBitChuteHost + ".";
  d.pricing =
      "Free. BitChute uploads only through its website, so TOLVARA prepares the upload and you "
      "publish it there.";
  return d;
}

std::optional<std::string> BitChuteAdapter::connectIntro() const {
  return std::string(
             "**BitChute works by hand-off.** There is nothing to create or sign in to.\n\n"
             "BitChute uploads only through its website. When you publish, TOLVARA opens ") +
         kBitChuteHost +
         ", puts your description on the clipboard, lists the **title** and up to three "
         "**search hashtags** to copy, and saves your video to Downloads. On BitChute, click the "
         "**upload** icon (top right), pick the video, choose a thumbnail and publish.\n\n"
         "Tip: BitChute can also copy your new YouTube videos automatically once its support "
         "team verifies your channel (BitChute help: \"Automatically send your YouTube videos to "
         "BitChute\").";
}

std::optional<HandoffPlan> BitChuteAdapter::buildHandoff(const PostVariant& variant,
                                                         const ConnectedAccount&) const {
  return videoSiteHandoff(
      variant, VideoSite{.name = "BitChute",
                         .platformId = "bitchute",
                         .titleMaximum = 100,
                         .webAddress = kBitChuteHome,
                         .appPackage = std::nullopt,
                         .tagMaximum = kBitChuteTags,
                         .extraStep = "Click the **upload** icon (top right) first if the upload "
                                      "form is not open, and pick a thumbnail."});
}

std::vector<ValidationIssue> BitChuteAdapter::validate(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = HandoffOnlyAdapter::validate(variant, account);
  if (variant.tags.size() > kBitChuteTags) {
    issues.push_back(ValidationIssue::info(
        "bitchute.tags", "BitChute takes up to three search hashtags; the first three are used",
        "tags"));
  }
  return issues;
}

PlatformDescriptor RumbleAdapter::makeDescriptor() const {
  PlatformDescriptor d = videoSiteDescriptor("rumble", "Rumble", kRumbleHome);
  d.text.maxLength = 5000;
  d.text.maxTitleLength = 100;
  d.text.note =
      "The text is the video description; the title goes in its own field (TOLVARA uses the "
      "first line when the post has no title). Rumble does not publish its exact limits.";
  d.media.videoTypes = {"video/mp4",        "video/quicktime", "video/webm",
                        "video/x-matroska", "video/x-msvideo", "video/x-ms-wmv"};
  d.media.note = std::string("One video per upload. You pick the file on ") + kRumbleHost + ".";
  d.requirements =
      std::string("Any Rumble account. TOLVARA never signs in to Rumble; you upload on ") +
      kRumbleHost + ".";
  d.pricing = std::string(
                  "Free. Rumble has no upload API for personal accounts, so TOLVARA prepares the "
                  "upload and you publish it on ") +
              kRumbleHost + ".";
  return d;
}

std::optional<std::string> RumbleAdapter::connectIntro() const {
  return "**Rumble works by hand-off.** There is nothing to create or sign in to.\n\n"
         "Rumble has no upload API that a personal account can use. When you publish, TOLVARA "
         "opens Rumble's upload page, puts your description on the clipboard, lists the "
         "**title** and **tags** to copy, and saves your video to Downloads so you can pick it "
         "in Rumble's file picker. Rumble posts always need a video.";
}

std::optional<HandoffPlan> RumbleAdapter::buildHandoff(const PostVariant& variant,
                                                       const ConnectedAccount&) const {
  return videoSiteHandoff(
      variant,
      VideoSite{.name = "Rumble",
                .platformId = "rumble",
                .titleMaximum = 100,
                .webAddress = kRumbleUpload,
                .appPackage = "com.rumble.battles",
                .tagMaximum = std::nullopt,
                .extraStep = "Choose a category, the licence and the visibility Rumble asks for."});
}

}  // namespace tolvara

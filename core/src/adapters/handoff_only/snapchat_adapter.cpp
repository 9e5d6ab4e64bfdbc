#include "adapters/handoff_only/handoff_only_networks.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"

namespace tolvara {

namespace {

constexpr const char* kSnapchatHome = "https://www.snapchat.com/";
constexpr const char* kSnapchatWeb = "https://www.snapchat.com/web/";

// Width over height; a medium without both sizes, or with no height, counts as 0.
double aspectOf(const MediaAttachment& media) {
  if (!media.width || !media.height || *media.height == 0) return 0;
  return static_cast<double>(*media.width) / static_cast<double>(*media.height);
}

}  // namespace

PlatformDescriptor SnapchatAdapter::makeDescriptor() const {
  PlatformDescriptor d = handoffOnlyDescriptor("snapchat", "Snapchat", kSnapchatHome);
  d.text.maxLength = 250;
  d.text.note =
      "The caption is pasted by you inside Snapchat (Snapchat ignores shared text). 250 "
      "characters is the Creative Kit caption limit; Snapchat does not say how it counts.";
  d.media.maxImages = 1;
  d.media.maxVideos = 1;
  d.media.maxMedia = 1;
  d.media.mediaRequired = true;
  d.media.imageMaxBytes = 314'572'800;
  d.media.videoMaxBytes = 314'572'800;
  d.media.maxVideoSeconds = 300;
  d.media.imageTypes = {"image/jpeg", "image/png"};
  d.media.videoTypes = {"video/mp4", "video/quicktime"};
  d.media.note =
      "One photo or video per Snap. PNG/JPEG or MP4/MOV, up to 300 MB; videos up to 5 minutes "
      "are split into 10-second Snaps. Use 9:16 (vertical) for best results.";
  d.requirements =
      "Any Snapchat account and Snapchat's mobile app, from which Snapchat has you post. "
      "TOLVARA never signs in to Snapchat.";
  d.pricing =
      "Free. Snapchat's posting API is only for approved partners posting for brands and "
      "creators, so TOLVARA saves your photo or video and copies your caption for you to post "
      "in Snapchat.";
  return d;
}

std::optional<std::string> SnapchatAdapter::connectIntro() const {
  return "**Snapchat works by hand-off only.** There is nothing to create or sign in to.\n\n"
         "Snapchat's posting API (the *Public Profile API*, part of the Snap Marketing API) is "
         "only for approved partners that post on behalf of brands and creators. It is not open "
         "to personal accounts. Snap's *Creative Kit* only opens Snapchat's own editor and needs "
         "an app registered and reviewed by Snap.\n\n"
         "When you publish, TOLVARA saves your **photo or video** for you to move to Snapchat's "
         "mobile app and copies your caption to the clipboard (Snapchat ignores shared text). "
         "You add the caption there, choose **My Story**, **Spotlight** or friends, and send. "
         "Snapchat posts always need a photo or video.";
}

std::optional<HandoffPlan> SnapchatAdapter::buildHandoff(const PostVariant& variant,
                                                         const ConnectedAccount&) const {
  const std::string description = handoffDescription(variant);
  const bool media = variant.hasMedia();
  HandoffPlan plan;
  plan.platformId = "snapchat";
  plan.method = media ? HandoffMethod::shareSheet : HandoffMethod::manual;
  plan.steps =
      media ? "1. Use **Save media to Downloads** and open your photo or video in Snapchat.\n"
              "2. Choose the caption tool (**T**) and paste: your text is on the clipboard.\n"
              "3. Choose **Send To**, then **My Story**, **Spotlight** or friends, and send."
            : "1. Snapchat posts need a photo or video: add one in TOLVARA, or take one in "
              "Snapchat.\n"
              "2. Your text is on the clipboard: paste it with the caption tool (**T**).\n"
              "3. Choose **Send To**, then **My Story**, **Spotlight** or friends.";
  if (!description.empty()) plan.text = description;
  plan.media = variant.media;
  plan.appPackage = "com.snapchat.android";
  plan.appScheme = "snapchat://";
  plan.webAddress = kSnapchatWeb;
  plan.note =
      "Only the photo or video can be handed to Snapchat; it ignores shared text, so your "
      "caption is on the clipboard. Posting a Story from a computer is limited; use Snapchat's "
      "mobile app.";
  return plan;
}

std::vector<ValidationIssue> SnapchatAdapter::validate(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = HandoffOnlyAdapter::validate(variant, account);
  for (const MediaAttachment& media : variant.media) {
    if (aspectOf(media) > 0.75) {
      issues.push_back(ValidationIssue::info(
          "snapchat.aspect_ratio",
          "Snapchat is made for vertical 9:16 photos and videos; wider ones are cropped or shown "
          "with bars",
          "media"));
      break;
    }
  }
  return issues;
}

}  // namespace tolvara

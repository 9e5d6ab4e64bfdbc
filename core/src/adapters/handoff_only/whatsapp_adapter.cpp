#include "adapters/handoff_only/handoff_only_networks.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "util/percent_encoding.h"

namespace tolvara {

namespace {

constexpr const char* kWhatsAppHome = "https://www.whatsapp.com/";
constexpr const char* kWhatsAppWeb = "https://web.whatsapp.com/";
constexpr const char* kWhatsAppChat = "https://wa.me/";

}  // namespace

PlatformDescriptor WhatsAppAdapter::makeDescriptor() const {
  PlatformDescriptor d = handoffOnlyDescriptor("whatsapp", "WhatsApp", kWhatsAppHome);
  d.text.note =
      "WhatsApp publishes no text limit for messages. TOLVARA prefills a message; you choose a "
      "chat, My status or a Channel inside WhatsApp.";
  d.media.maxImages = 100;
  d.media.maxVideos = 100;
  d.media.mixedMedia = true;
  d.media.imageTypes = {"image/jpeg", "image/png", "image/webp", "image/gif"};
  d.media.videoTypes = {"video/mp4", "video/quicktime", "video/3gpp"};
  d.media.note =
      "Attached by you in WhatsApp; WhatsApp compresses photos and videos. Status shows one "
      "photo or video per update.";
  d.requirements =
      "Any WhatsApp account, used here through WhatsApp Web (linked to WhatsApp's mobile app, "
      "which every account needs). TOLVARA never signs in to WhatsApp.";
  d.pricing =
      "Free. WhatsApp has no API for Status or Channels, and its paid Business Platform only "
      "sends messages to customers, so TOLVARA opens WhatsApp for you and you click Send.";
  return d;
}

std::optional<std::string> WhatsAppAdapter::connectIntro() const {
  return "**WhatsApp works by hand-off only.** There is nothing to create or sign in to.\n\n"
         "WhatsApp has no public API for posting to **Status** or **Channels**. The WhatsApp "
         "Business Platform (Cloud API) is a paid service for businesses to message their "
         "customers; it needs a Meta business portfolio and a dedicated phone number, and it "
         "cannot post Status or Channel updates either.\n\n"
         "When you publish, TOLVARA opens WhatsApp Web with your text already filled in; you "
         "attach any photos and videos there. You then pick a chat, **My status** or one of your "
         "**Channels**, and click **Send**.";
}

std::string WhatsAppAdapter::webIntentFor(const std::string& text) {
  return std::string(kWhatsAppChat) + "?text=" + percentEncodeComponent(text);
}

std::optional<HandoffPlan> WhatsAppAdapter::buildHandoff(const PostVariant& variant,
                                                         const ConnectedAccount&) const {
  const std::string description = handoffDescription(variant);
  const bool media = variant.hasMedia();
  HandoffPlan plan;
  plan.platformId = "whatsapp";
  plan.method = media ? HandoffMethod::shareSheet : HandoffMethod::webIntent;
  if (!description.empty()) plan.intentUri = webIntentFor(description);
  plan.steps =
      media ? "1. Open WhatsApp Web and attach the files (use **Save media to Downloads**).\n"
              "2. Choose **My status**, one of your **Channels**, or a chat.\n"
              "3. Your text is on the clipboard; paste it as the caption if it is not there "
              "already.\n"
              "4. Click **Send**."
            : "1. WhatsApp opens with your text filled in.\n"
              "2. Choose a chat or one of your **Channels** and click **Send**.\n"
              "3. For a text **Status**: open **Status**, click the pencil, paste the text (it is "
              "on the clipboard) and send.";
  if (!description.empty()) {
    plan.text = description;
    plan.clipboardText = description;
  }
  plan.media = variant.media;
  plan.appPackage = "com.whatsapp";
  plan.appScheme = "whatsapp://";
  plan.webAddress = kWhatsAppWeb;
  plan.note =
      "WhatsApp decides where the post goes: TOLVARA cannot preselect Status or a Channel. Your "
      "text is also on the clipboard in case WhatsApp drops it.";
  plan.desktopUri = plan.intentUri.value_or(kWhatsAppWeb);
  const std::string adds =
      media ? (description.empty() ? "your files" : "your text and files") : "your text";
  plan.desktopSteps =
      "1. WhatsApp Web opens (if WhatsApp offers its desktop app, choose **use WhatsApp Web**; "
      "link it to WhatsApp's mobile app if asked).\n"
      "2. Choose a chat or one of your **Channels**.\n"
      "3. The TOLVARA browser extension adds " +
      adds +
      ". If it did so before the chat was open, click **Fill in again** in its panel.\n"
      "4. Check it and select **Send**.";
  return plan;
}

std::vector<ValidationIssue> WhatsAppAdapter::validate(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = HandoffOnlyAdapter::validate(variant, account);
  for (const MediaAttachment& media : variant.media) {
    if (media.isVideo() && media.durationMs.value_or(0) > 60'000) {
      issues.push_back(ValidationIssue::info(
          "whatsapp.status_video_length",
          "WhatsApp Status may cut videos longer than about 60 seconds; chats and Channels take "
          "longer ones",
          "media"));
      break;
    }
  }
  if (variant.media.size() > 1) {
    issues.push_back(ValidationIssue::info("whatsapp.status_multiple",
                                           "On Status every photo or video becomes its own update",
                                           "media"));
  }
  return issues;
}

}  // namespace tolvara

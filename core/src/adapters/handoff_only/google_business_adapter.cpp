#include <unicode/uchar.h>

#include "adapters/handoff_only/handoff_only_networks.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "text/icu_pattern.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr const char* kGoogleHost = "business.google.com";
constexpr const char* kGoogleHome = "https://business.google.com/";

}  // namespace

PlatformDescriptor GoogleBusinessAdapter::makeDescriptor() const {
  PlatformDescriptor d =
      handoffOnlyDescriptor("google_business", "Google Business Profile", kGoogleHome);
  d.shortName = "Google Business";
  d.text.maxLength = 1500;
  d.text.note =
      "Updates allow about 1,500 characters (widely cited; Google does not publish the number). "
      "Event and offer posts also have a title, which you type in Google.";
  d.media.maxImages = 1;
  d.media.maxVideos = 1;
  d.media.imageMaxBytes = 5'242'880;
  d.media.videoMaxBytes = 78'643'200;
  d.media.maxVideoSeconds = 30;
  d.media.imageTypes = {"image/jpeg", "image/png"};
  d.media.videoTypes = {"video/mp4", "video/quicktime"};
  d.media.note =
      "Photos JPG/PNG, 10 KB to 5 MB, at least 250 x 250 px (720 x 720 recommended). Videos up "
      "to 30 seconds and 75 MB, 720p or higher.";
  d.requirements =
      std::string(
          "You must be an owner or manager of a verified Google Business Profile. TOLVARA never "
          "signs in to Google; you add the update on ") +
      kGoogleHost + " or in Google Maps.";
  d.pricing =
      "Free. Google's Business Profile API only works after Google approves a separate access "
      "request for your own Google Cloud project, so TOLVARA uses hand-off: it copies your text "
      "and opens Google.";
  return d;
}

std::optional<std::string> GoogleBusinessAdapter::connectIntro() const {
  return std::string(
             "**Google Business Profile works by hand-off only.** There is nothing to create or "
             "sign in to.\n\n"
             "Google does have a Business Profile API, but every new Google Cloud project starts "
             "with a quota of **0 requests** until Google approves an *Application for Basic API "
             "Access*. To apply you must manage a profile that has been verified and active for "
             "60+ days and have a website for the business. TOLVARA is a free, open-source app "
             "and cannot share one approved project between its users, so it does not use the "
             "API.\n\n"
             "When you publish, TOLVARA copies your text and opens [") +
         kGoogleHost + "](" + kGoogleHome +
         "). Choose **Posts** > **Add "
         "post** > **Update**, paste, add your photo and select **Post**. You need to be an owner "
         "or manager of a verified Business Profile.";
}

std::optional<HandoffPlan> GoogleBusinessAdapter::buildHandoff(const PostVariant& variant,
                                                               const ConnectedAccount&) const {
  const std::string description = handoffDescription(variant);
  const bool media = variant.hasMedia();
  const std::string link = trimSpace(variant.link.value_or(""));
  std::vector<std::string> steps{std::string("Open your profile on **") + kGoogleHost +
                                 "**, choose **Posts** > **Add "
                                 "post** and pick **Update**."};
  steps.push_back(media ? "Paste your text (it is on the clipboard) and add your photo or video."
                        : "Paste your text: it is on the clipboard.");
  if (!link.empty()) steps.push_back("Under **Button**, pick **Learn more** and enter " + link);
  steps.push_back("Select **Post**.");

  HandoffPlan plan;
  plan.platformId = "google_business";
  plan.steps = numberedSteps(steps);
  plan.text = description;
  plan.media = variant.media;
  plan.appPackage = "com.google.android.apps.maps";
  plan.appScheme = "comgooglemaps://";
  plan.webAddress = kGoogleHome;
  plan.method = HandoffMethod::manual;
  plan.note = std::string(
                  "Google has no link that opens a prefilled update, so your text is on the "
                  "clipboard") +
              (media ? " and you add the photo or video yourself" : "") + ".";
  return plan;
}

bool GoogleBusinessAdapter::hasPhoneNumber(const std::string& text) {
  // A number needs nine digits: a text with fewer has none, and is checked at every pause in
  // typing without the costly search.
  std::size_t digitsInText = 0;
  for (std::size_t at = 0; at < text.size() && digitsInText < 9;) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      digitsInText += byte >= '0' && byte <= '9' ? 1 : 0;
      ++at;
    } else if (u_isdigit(static_cast<UChar32>(decodeUtf8At(text, at)))) {
      ++digitsInText;
    }
  }
  if (digitsInText < 9) return false;
  static const IcuPattern pattern(
      "(?<![\\w/.])\\+?\\(?\\d{1,4}\\)?(?:[\\s.-]?\\d{2,4}){2,4}(?![\\w/])");
  const std::u16string utf16 = toUtf16(text);
  bool found = false;
  pattern.forEachMatch(utf16, [&](std::size_t start, std::size_t end) {
    std::size_t digits = 0;
    for (std::size_t i = start; i < end;) {
      if (u_isdigit(static_cast<UChar32>(decodeUtf16At(utf16, i)))) ++digits;
    }
    if (digits >= 9) found = true;
  });
  return found;
}

std::vector<ValidationIssue> GoogleBusinessAdapter::validate(
    const PostVariant& variant, const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = HandoffOnlyAdapter::validate(variant, account);
  if (hasPhoneNumber(variant.text)) {
    issues.push_back(ValidationIssue::warning(
        "google_business.phone_in_text",
        "Google may remove posts with unverified contact details; add a \"Call now\" button "
        "instead of a phone number",
        "text"));
  }
  return issues;
}

}  // namespace tolvara

#include "adapters/video_sites/video_site_handoff.h"

#include "adapters/handoff_only/handoff_only_adapter.h"
#include "model/post_variant.h"
#include "util/joined.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

std::string videoTitle(const PostVariant& variant, std::size_t maximum) {
  std::string title = trimSpace(variant.title.value_or(""));
  if (title.empty()) {
    const std::string text = trimSpace(variant.text);
    title = trimSpace(text.substr(0, text.find('\n')));
  }
  std::u16string units = toUtf16(title);
  if (units.size() <= maximum || maximum == 0) return title;
  units.resize(maximum - 1);
  // Never leave half of a surrogate pair behind.
  if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
  return trimSpaceEnd(toUtf8(units)) + "…";
}

HandoffPlan videoSiteHandoff(const PostVariant& variant, const VideoSite& site) {
  const std::string title = videoTitle(variant, site.titleMaximum);
  const std::string description = handoffDescription(variant);
  std::vector<std::string> tags = variant.tags;
  if (site.tagMaximum && tags.size() > *site.tagMaximum) tags.resize(*site.tagMaximum);

  std::vector<std::string> steps{site.name + "'s upload page opens (sign in if asked)."};
  steps.push_back(variant.hasMedia()
                      ? "Choose your video: click **Save media to Downloads** here, then pick it "
                        "in " +
                            site.name + "'s file picker (or drag it in)."
                      : site.name + " needs a video: add one in TOLVARA first, or pick it on " +
                            site.name + ".");
  steps.push_back(
      "Copy the **Title** into the title field and paste the description (it is on the "
      "clipboard).");
  if (!tags.empty()) steps.push_back("Copy the **Tags** into the tags field.");
  if (!site.extraStep.empty()) steps.push_back(site.extraStep);
  steps.push_back("Publish on " + site.name + ".");

  HandoffPlan plan;
  plan.platformId = site.platformId;
  plan.steps = numberedSteps(steps);
  if (!description.empty()) plan.text = description;
  plan.media = variant.media;
  plan.appPackage = site.appPackage;
  plan.webAddress = site.webAddress;
  plan.method = HandoffMethod::manual;
  plan.note = site.name +
              " has no upload API that TOLVARA can use, so you upload the video on its website "
              "yourself; TOLVARA prepares the title, description and tags.";
  if (!title.empty()) plan.snippets.push_back({"Title", title});
  if (!tags.empty()) plan.snippets.push_back({"Tags", joined(tags, ", ")});
  return plan;
}

PlatformDescriptor videoSiteDescriptor(const std::string& id, const std::string& displayName,
                                       const std::string& homepage) {
  PlatformDescriptor d;
  d.id = id;
  d.displayName = displayName;
  d.iconKey = id;
  d.homepage = homepage;
  d.tiers = {PlatformTier::handoff};
  d.defaultTier = PlatformTier::handoff;
  d.categories = {PlatformCategory::video};
  d.docsPath = "docs/platforms/" + id + ".md";
  d.personalAccounts = true;
  d.supportsScheduling = false;
  d.linkField = false;
  d.text.counting = CountingRule::utf16;
  d.text.titleRequired = true;
  d.text.title = true;
  d.text.hashtags = true;
  d.text.tagField = true;
  d.text.countFullMentions = true;
  d.text.linkInText = true;
  d.media.maxImages = 0;
  d.media.maxVideos = 1;
  d.media.mediaRequired = true;
  d.media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp"};
  d.media.audioAsVideo = true;
  d.media.paragraphMediaStyle = ParagraphMediaStyle::none;
  return d;
}

}  // namespace tolvara

#include "adapters/art/artwork_handoff.h"

#include "adapters/art/artwork_text.h"
#include "util/joined.h"

namespace tolvara {

HandoffPlan artworkHandoff(const PostVariant& variant, const std::string& finalStep,
                           const std::string& name, const std::string& platformId,
                           const std::vector<std::string>& extraSteps, const std::string& uploadUrl,
                           const ArtworkHandoffOptions& options) {
  const std::string title = artworkTitle(variant, options.titleMax);
  const std::string description = artworkDescription(variant);
  std::vector<std::string> tags = variant.tags;
  if (options.maxTags && tags.size() > *options.maxTags) tags.resize(*options.maxTags);

  const std::size_t count = variant.media.size();
  bool anyVideo = false;
  for (const MediaAttachment& media : variant.media) anyVideo = anyVideo || media.isVideo();
  const std::string mediaWord = anyVideo ? "files" : "images";

  std::vector<std::string> steps;
  steps.push_back(options.openStep.empty() ? name + "'s upload page opens (sign in if asked)."
                                           : options.openStep);
  if (count == 0) {
    steps.push_back(name + " needs an image: add one in TOLVARA first, or pick it on " + name +
                    ".");
  } else {
    const std::string what = count == 1 ? (variant.media.front().isVideo() ? "video" : "image")
                                        : std::to_string(count) + " files";
    const std::string pronoun = count == 1 ? "it" : "them";
    steps.push_back("Add your " + what + ": click **Save media to Downloads** here, then pick " +
                    pronoun + " in " + name + "'s file picker (or drag " + pronoun + " in).");
  }
  if (!title.empty()) steps.push_back("Copy the **Title** into the title field.");
  if (!description.empty()) {
    steps.push_back(options.descriptionStep.empty()
                        ? "Paste the description (it is on the clipboard)."
                        : options.descriptionStep);
  }
  if (!options.continueStep.empty()) steps.push_back(options.continueStep);
  if (!tags.empty()) steps.push_back("Copy the **Tags** into the tags field.");
  for (const std::string& step : extraSteps) steps.push_back(step);
  steps.push_back(finalStep.empty() ? "Publish on " + name + "." : finalStep);

  std::vector<std::string> numbered;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    numbered.push_back(std::to_string(i + 1) + ". " + steps[i]);
  }

  HandoffPlan plan;
  plan.platformId = platformId;
  plan.steps = joined(numbered, "\n");
  if (!description.empty()) {
    plan.text = description;
    plan.clipboardText = description;
  }
  plan.media = variant.media;
  plan.appPackage = options.androidPackage;
  plan.webAddress = uploadUrl;
  plan.method = options.hasApp && count > 0 ? HandoffMethod::shareSheet : HandoffMethod::manual;
  if (count > 0) {
    plan.note = options.hasApp
                    ? "Upload the " + mediaWord + " on " + name +
                          "'s website: TOLVARA prepares the title, description and tags."
                    : name + " has no app to share to, so you upload the " + mediaWord +
                          " on its website; TOLVARA prepares the title, description and tags.";
  }
  if (!title.empty()) plan.snippets.push_back(HandoffSnippet{.label = "Title", .text = title});
  if (!tags.empty()) {
    plan.snippets.push_back(
        HandoffSnippet{.label = "Tags", .text = joined(tags, options.tagSeparator)});
  }
  if (options.browserExtensionFills) {
    std::vector<std::string> lines{
        "1. " + name +
        "'s upload page opens in your browser and the TOLVARA extension fills in the images, "
        "title, description and tags."};
    for (std::size_t i = 0; i < extraSteps.size(); ++i) {
      lines.push_back(std::to_string(i + 2) + ". " + extraSteps[i]);
    }
    lines.push_back(std::to_string(extraSteps.size() + 2) + ". Check everything, then publish on " +
                    name + ".");
    plan.desktopUri = uploadUrl;
    plan.desktopSteps = joined(lines, "\n");
  }
  return plan;
}

}  // namespace tolvara

#include "adapters/art/art_handoff_adapter.h"

#include <cstdio>

#include "adapters/art/artwork_checks.h"
#include "adapters/art/artwork_text.h"
#include "model/post_variant.h"
#include "util/joined.h"
#include "util/whitespace.h"

namespace tolvara {

std::optional<std::string> ArtHandoffAdapter::androidPackage() const {
  return std::nullopt;
}

std::string ArtHandoffAdapter::tagSeparator() const {
  return ", ";
}

std::vector<std::string> ArtHandoffAdapter::artworkTags(const ArtworkDetails&) const {
  return {};
}

std::vector<HandoffSnippet> ArtHandoffAdapter::extraSnippets(const PostVariant&) const {
  return {};
}

std::string ArtHandoffAdapter::mediaNote() const {
  return descriptor().displayName + " has no upload API that TOLVARA can use, so you upload the " +
         "work on its website yourself; TOLVARA prepares the title, description and tags.";
}

std::vector<std::string> ArtHandoffAdapter::tagsFor(const PostVariant& variant) const {
  std::vector<std::string> tags;
  if (variant.artwork) tags = artworkTags(*variant.artwork);
  for (const std::string& tag : variant.tags) {
    if (!tag.empty()) tags.push_back(tag);
  }
  if (const auto limit = descriptor().text.maxTags;
      limit && tags.size() > static_cast<std::size_t>(*limit)) {
    tags.resize(static_cast<std::size_t>(*limit));
  }
  return tags;
}

ArtUploadStep ArtHandoffAdapter::filesStep(const PostVariant& variant,
                                           const std::string& target) const {
  const std::vector<MediaAttachment> files = artworkFiles(variant);
  if (files.empty()) {
    return {
        .text = descriptor().displayName + " needs your artwork: add an image in TOLVARA first.",
        .byExtension = false};
  }
  bool allImages = true;
  for (const MediaAttachment& file : files) allImages = allImages && file.isImage();
  const std::string noun =
      std::string(allImages ? "image" : "file") + (files.size() == 1 ? "" : "s");
  return {.text = "Click **Save media to Downloads** here, then add the " + noun + " in " + target +
                  " (or drag them in).",
          .byExtension = true};
}

std::optional<ArtUploadStep> ArtHandoffAdapter::titleStep(const PostVariant& variant,
                                                          const std::string& field) const {
  if (artworkTitle(variant).empty()) return std::nullopt;
  return ArtUploadStep{.text = "Copy the **Title** into " + field + ".", .byExtension = true};
}

std::optional<ArtUploadStep> ArtHandoffAdapter::descriptionStep(const PostVariant& variant,
                                                                const std::string& field) const {
  if (artworkDescription(variant).empty()) return std::nullopt;
  return ArtUploadStep{.text = "Paste the description into " + field + " (it is on the clipboard).",
                       .byExtension = true};
}

std::optional<ArtUploadStep> ArtHandoffAdapter::tagsStep(const PostVariant& variant,
                                                         const std::string& field) const {
  if (tagsFor(variant).empty()) return std::nullopt;
  return ArtUploadStep{.text = "Copy the **Tags** into " + field + ".", .byExtension = true};
}

std::optional<HandoffPlan> ArtHandoffAdapter::buildHandoff(const PostVariant& variant,
                                                           const ConnectedAccount&) const {
  const PlatformDescriptor d = descriptor();
  const std::string& name = d.displayName;
  const std::string page = hasUploadPage() ? name + "'s upload page" : name;
  const std::vector<ArtUploadStep> formSteps = uploadSteps(variant);
  const std::vector<MediaAttachment> files = artworkFiles(variant);

  std::vector<std::string> lines{page + " opens (sign in if asked)."};
  for (const ArtUploadStep& step : formSteps) lines.push_back(step.text);
  const auto numbered = [](const std::vector<std::string>& steps) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      out.push_back(std::to_string(i + 1) + ". " + steps[i]);
    }
    return joined(out, "\n");
  };

  HandoffPlan plan;
  plan.platformId = d.id;
  plan.steps = numbered(lines);
  plan.method = sharesToApp() && !files.empty() ? HandoffMethod::shareSheet : HandoffMethod::manual;
  if (const std::string description = artworkDescription(variant); !description.empty()) {
    plan.text = description;
  }
  plan.media = files;
  plan.appPackage = androidPackage();
  plan.webAddress = uploadUrlFor(variant);
  if (const std::string title = artworkTitle(variant); !title.empty()) {
    plan.snippets.push_back(HandoffSnippet{.label = "Title", .text = title});
  }
  if (const std::vector<std::string> tags = tagsFor(variant); !tags.empty()) {
    plan.snippets.push_back(HandoffSnippet{.label = "Tags", .text = joined(tags, tagSeparator())});
  }
  for (HandoffSnippet& snippet : extraSnippets(variant)) plan.snippets.push_back(snippet);
  plan.note = mediaNote();
  if (hasUploadPage()) {
    std::vector<std::string> extension{
        name + "'s upload page opens in your browser (sign in if asked).",
        "The TOLVARA extension adds your files, title, description and tags. Copy anything it "
        "misses from here."};
    for (const ArtUploadStep& step : formSteps) {
      if (!step.byExtension) extension.push_back(step.text);
    }
    plan.desktopUri = *plan.webAddress;
    plan.desktopSteps = numbered(extension);
  }
  return plan;
}

std::vector<ValidationIssue> ArtHandoffAdapter::validate(const PostVariant& variant,
                                                         const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues;
  for (ValidationIssue& issue : HandoffOnlyAdapter::validate(variant, account)) {
    if (issue.code != "media.required") issues.push_back(std::move(issue));
  }
  std::optional<PlatformDescriptor> own;
  const PlatformDescriptor& d = accountDescriptor(account, own);
  const std::string& name = d.displayName;
  if (!variant.artwork) {
    issues.push_back(ValidationIssue::error(
        "art.not_artwork", name + " only takes artwork. Turn on Artwork under Post to.",
        "artwork"));
  }
  if (!hasUsableArtwork(variant, d)) {
    issues.push_back(ValidationIssue::error(
        "art.media_required",
        name + (d.media.maxVideos > 0 ? " needs your artwork: add an image or a video"
                                      : " needs your artwork: add an image"),
        "media"));
  }
  for (ValidationIssue& issue : siteIssues(variant)) issues.push_back(std::move(issue));
  return issues;
}

PlatformDescriptor artHandoffDescriptor(const std::string& id, const std::string& displayName,
                                        const std::string& homepage) {
  PlatformDescriptor d = handoffOnlyDescriptor(id, displayName, homepage);
  d.categories = {PlatformCategory::art};
  d.media.mediaRequired = true;
  return d;
}

std::string artHandoffIntro(const std::string& name, const std::string& paragraph,
                            const std::string& only) {
  return "**" + name + " works by hand-off.** There is nothing to create or sign in to.\n\n" +
         paragraph + " " + (only.empty() ? name + " only receives" : only) +
         " artwork: turn on **Artwork** under **Post to**.";
}

std::string megabytes(std::int64_t bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1'048'576.0);
  return text;
}

}  // namespace tolvara

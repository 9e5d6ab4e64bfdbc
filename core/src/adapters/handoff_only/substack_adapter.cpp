#include "adapters/handoff_only/handoff_only_networks.h"
#include "article/article_render.h"
#include "article/article_renderer.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr const char* kSubstackHost = "substack.com";
constexpr const char* kSubstackHome = "https://substack.com/home";
constexpr const char* kSubstackNotes = "https://substack.com/notes";

HandoffPlan articleHandoff(const PostVariant& variant) {
  const ArticleHandoff rendered =
      ArticleRenderer::handoff(*variant.article, variant.media, "Substack");
  const std::string title = trimSpace(variant.title.value_or(""));
  const std::optional<std::string> subtitle = articleText(variant.article->subtitle);
  const bool media = variant.hasMedia();
  std::vector<std::string> steps{
      "On Substack, open your publication's dashboard and press **Create new** > **Text "
      "post**."};
  if (!title.empty()) {
    steps.push_back(std::string("Copy the title into the title field") +
                    (subtitle ? ", and the subtitle under it" : "") + ".");
  }
  steps.push_back(
      "Click the body and press Ctrl+V (⌘V on a Mac): the article is on the clipboard with its "
      "formatting.");
  if (media) {
    steps.push_back(
        "Replace each [Photo: ...] marker with that file (the image button, after **Save media "
        "to Downloads**).");
  }
  steps.push_back("Press **Continue** and publish.");

  HandoffPlan plan;
  plan.platformId = "substack";
  plan.steps = numberedSteps(steps);
  if (!rendered.markdown.empty()) {
    plan.text = rendered.markdown;
    plan.clipboardText = rendered.markdown;
  }
  if (!rendered.html.empty()) plan.html = rendered.html;
  plan.media = variant.media;
  if (!title.empty()) plan.snippets.push_back({"Title", title});
  if (subtitle) plan.snippets.push_back({"Subtitle", *subtitle});
  plan.appPackage = "com.substack.app";
  plan.webAddress = kSubstackHome;
  plan.method = HandoffMethod::manual;
  plan.note = std::string("Substack has no API for posts, so the article is on the clipboard") +
              (media ? " and you add its photos where the [Photo: ...] markers are" : "") + ".";
  return plan;
}

}  // namespace

PlatformDescriptor SubstackAdapter::makeDescriptor() const {
  PlatformDescriptor d =
      handoffOnlyDescriptor("substack", "Substack Notes", "https://substack.com/");
  d.shortName = "Substack";
  d.articleFormat = ArticleFormat::handoffHtml;
  d.text.note =
      "Substack publishes no character limit for Notes. Bold, italic and @mentions are added in "
      "the composer; a pasted URL becomes a link preview.";
  d.media.maxImages = 6;
  d.media.maxVideos = 1;
  d.media.mixedMedia = false;
  d.media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp"};
  d.media.videoTypes = {"video/mp4", "video/quicktime"};
  d.media.note =
      "Up to 6 images or GIFs per note (GIFs from the web only). Video in notes is newer and "
      "only documented in the app; images and video cannot be mixed.";
  d.requirements = std::string(
                       "Any Substack account (you do not need your own publication). TOLVARA "
                       "never signs in to Substack; you post from ") +
                   kSubstackHost + " or the Substack app.";
  d.pricing =
      "Free. Substack has no API for posting Notes, so TOLVARA copies your text and opens "
      "Substack; you paste it and click Post.";
  return d;
}

std::optional<std::string> SubstackAdapter::connectIntro() const {
  return std::string(
             "**Substack Notes work by hand-off only.** There is nothing to create or sign in "
             "to.\n\n"
             "Substack has **no API for posting**. Its official Developer API only reads public "
             "profile data, and the unofficial tools that post for you use your browser login on "
             "undocumented parts of the site, which Substack's terms of use do not allow. TOLVARA "
             "does not do that.\n\n"
             "When you publish, TOLVARA copies your text and opens [Substack Notes](") +
         kSubstackNotes +
         "). Click **What's on your mind?** at the top (or **Create** > **Note**), press Ctrl+V "
         "(⌘V on a Mac), add your images and click **Post**. Substack has no link that opens the "
         "composer by itself, so that one click is yours.";
}

std::optional<HandoffPlan> SubstackAdapter::buildHandoff(const PostVariant& variant,
                                                         const ConnectedAccount&) const {
  if (variant.article) return articleHandoff(variant);
  const std::string description = handoffDescription(variant);
  const bool media = variant.hasMedia();
  HandoffPlan plan;
  plan.platformId = "substack";
  plan.steps =
      std::string(
          "1. On Substack Notes, click **What's on your mind?** at the top (or **Create** > "
          "**Note**; in the app: the Notes tab, then **+**).\n"
          "2. Press Ctrl+V (⌘V on a Mac): your text is on the clipboard.\n") +
      (media ? "3. Add your images: copy each with its button in TOLVARA and paste it into the "
               "note if the composer takes pasted images, or use the photo icon (after **Save "
               "media to Downloads**).\n4. Click **Post**."
             : "3. Click **Post**.");
  if (!description.empty()) {
    plan.text = description;
    plan.clipboardText = description;
  }
  plan.media = variant.media;
  plan.appPackage = "com.substack.app";
  plan.webAddress = kSubstackNotes;
  plan.method = HandoffMethod::manual;
  plan.note = std::string(
                  "Substack has no link that opens the note composer or fills it in, so your "
                  "text is on the clipboard") +
              (media ? " and you add the media yourself" : "") + ".";
  return plan;
}

std::vector<ValidationIssue> SubstackAdapter::validate(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = HandoffOnlyAdapter::validate(variant, account);
  for (const MediaAttachment& media : variant.media) {
    if (media.mimeType == "image/gif") {
      issues.push_back(ValidationIssue::info(
          "substack.gif_web_only",
          "Substack lets you add GIFs to a note on the web only, not in the app", "media"));
      break;
    }
  }
  return issues;
}

}  // namespace tolvara

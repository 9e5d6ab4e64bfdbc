#include "adapters/art/art_handoff_sites.h"

#include "adapters/art/artwork_checks.h"
#include "model/post_variant.h"
#include "util/joined.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

struct SiteHost {
  const char* web;   // the home page, without a trailing slash
  const char* name;  // the host as the texts name it
};

constexpr SiteHost kArtfol{"https://artfol.app", "artfol.app"};
constexpr SiteHost kArtStation{"https://www.artstation.com", "artstation.com"};
constexpr SiteHost kBehance{"https://www.behance.net", "behance.net"};
constexpr SiteHost kCara{"https://cara.app", "cara.app"};
constexpr SiteHost kFiveHundredPx{"https://500px.com", "500px.com"};
constexpr SiteHost kFurAffinity{"https://www.furaffinity.net", "furaffinity.net"};
constexpr SiteHost kItaku{"https://itaku.ee", "itaku.ee"};
constexpr SiteHost kKofi{"https://ko-fi.com", "ko-fi.com"};
constexpr SiteHost kNewgrounds{"https://www.newgrounds.com", "newgrounds.com"};
constexpr SiteHost kPixiv{"https://www.pixiv.net", "pixiv.net"};
constexpr SiteHost kWeasyl{"https://www.weasyl.com", "weasyl.com"};

const std::set<std::string> kJpegPng{"image/jpeg", "image/png"};
const std::set<std::string> kJpegPngGif{"image/jpeg", "image/png", "image/gif"};
const std::set<std::string> kJpegPngGifWebp{"image/jpeg", "image/png", "image/gif", "image/webp"};
const std::set<std::string> kMp4QuickTime{"video/mp4", "video/quicktime"};

std::string root(const SiteHost& host) {
  return std::string(host.web) + "/";
}

PlatformDescriptor site(const std::string& id, const std::string& name, const SiteHost& host) {
  return artHandoffDescriptor(id, name, root(host));
}

// A title field; `required` when the site refuses a submission without one.
void titleField(TextRules& text, bool required) {
  text.title = true;
  text.titleRequired = required;
}

void tagField(TextRules& text, std::optional<int> limit = std::nullopt) {
  text.tagField = true;
  text.maxTags = limit;
}

void add(std::vector<ArtUploadStep>& steps, std::optional<ArtUploadStep> step) {
  if (step) steps.push_back(std::move(*step));
}

void add(std::vector<ArtUploadStep>& steps, const std::string& text) {
  steps.push_back(ArtUploadStep{.text = text, .byExtension = false});
}

std::vector<MediaAttachment> artworkImages(const PostVariant& variant) {
  std::vector<MediaAttachment> images;
  for (MediaAttachment& file : artworkFiles(variant)) {
    if (file.isImage()) images.push_back(std::move(file));
  }
  return images;
}

std::int64_t totalBytes(const std::vector<MediaAttachment>& files) {
  std::int64_t total = 0;
  for (const MediaAttachment& file : files) total += file.sizeBytes;
  return total;
}

bool matureOrAdult(const PostVariant& variant) {
  return variant.artwork && variant.artwork->maturity != ArtworkMaturity::general;
}

bool adult(const PostVariant& variant) {
  return variant.artwork && variant.artwork->maturity == ArtworkMaturity::adult;
}

bool aiGenerated(const PostVariant& variant) {
  return variant.artwork && variant.artwork->aiGenerated;
}

// The maturity's word on a site's form: general, mature, adult in that order.
std::string byMaturity(const ArtworkDetails& artwork, const char* general, const char* mature,
                       const char* adultWord) {
  switch (artwork.maturity) {
    case ArtworkMaturity::general:
      return general;
    case ArtworkMaturity::mature:
      return mature;
    case ArtworkMaturity::adult:
      return adultWord;
  }
  return general;
}

std::size_t nonBlankTags(const PostVariant& variant) {
  std::size_t count = 0;
  for (const std::string& tag : variant.tags) count += isBlank(tag) ? 0 : 1;
  return count;
}

std::string contentWarning(const PostVariant& variant) {
  return trimSpace(variant.contentWarning.value_or(""));
}

std::string sizeText(const MediaAttachment& image) {
  return image.fileName.value_or("An image") + " is " + std::to_string(*image.width) + " x " +
         std::to_string(*image.height);
}

}  // namespace

// ---- Artfol ----

PlatformDescriptor ArtfolAdapter::makeDescriptor() const {
  PlatformDescriptor d = site("artfol", "Artfol", kArtfol);
  titleField(d.text, false);
  tagField(d.text);
  d.text.note =
      "Artfol does not publish its fields or limits; TOLVARA gives you the title, caption and "
      "tags to copy.";
  d.media.maxImages = 100;
  d.media.imageTypes = kJpegPng;
  d.media.videoTypes = kMp4QuickTime;
  d.media.note = "Artfol publishes no media limits. Older reviews mention one image per post.";
  d.requirements = "Any Artfol account, used in your browser. TOLVARA never signs in to Artfol.";
  d.pricing = "Free. Artfol has no API, so TOLVARA hands your images to the Artfol app (or opens " +
              std::string(kArtfol.name) + ") and you post.";
  return d;
}

std::optional<std::string> ArtfolAdapter::connectIntro() const {
  return artHandoffIntro("Artfol",
                         "Artfol has no API. When you publish artwork, TOLVARA opens " +
                             std::string(kArtfol.name) +
                             ", copies your caption and saves your **images** to Downloads.",
                         "Artfol is AI-free and only receives");
}

std::string ArtfolAdapter::uploadUrlFor(const PostVariant&) const {
  return root(kArtfol);
}

std::vector<ArtUploadStep> ArtfolAdapter::uploadSteps(const PostVariant& variant) const {
  std::vector<ArtUploadStep> steps;
  add(steps, "Start a new post.");
  add(steps, filesStep(variant, "the post"));
  add(steps, titleStep(variant));
  add(steps, descriptionStep(variant, "the caption"));
  add(steps, tagsStep(variant));
  add(steps, "Choose the categories, and a challenge if you are entering one.");
  add(steps, "Post it.");
  return steps;
}

std::vector<ValidationIssue> ArtfolAdapter::siteIssues(const PostVariant& variant) const {
  std::vector<ValidationIssue> issues;
  if (aiGenerated(variant)) {
    issues.push_back(
        ValidationIssue::error("artfol.ai", "Artfol does not accept AI-generated art", "artwork"));
  }
  if (adult(variant)) {
    issues.push_back(ValidationIssue::warning(
        "artfol.adult",
        "Artfol is for a general audience: check its rules before posting explicit work",
        "artwork"));
  }
  return issues;
}

bool ArtfolAdapter::hasUploadPage() const {
  return false;
}

bool ArtfolAdapter::sharesToApp() const {
  return true;
}

// ---- ArtStation ----

PlatformDescriptor ArtStationAdapter::makeDescriptor() const {
  PlatformDescriptor d = site("artstation", "ArtStation", kArtStation);
  titleField(d.text, true);
  tagField(d.text);
  d.text.note =
      "The text is the project description; the title has its own field (TOLVARA uses the first "
      "line when the post has no title). ArtStation publishes no description or tag limit.";
  d.media.maxImages = 100;
  d.media.maxVideos = 100;
  d.media.mixedMedia = true;
  d.media.imageMaxBytes = 10'485'760;
  d.media.videoMaxBytes = 262'144'000;
  d.media.maxVideoSeconds = 60;
  d.media.imageTypes = kJpegPngGif;
  d.media.videoTypes = {"video/mp4"};
  d.media.note =
      "Images larger than 400 x 400 and smaller than 10,000 x 10,000 pixels, under 10 MB "
      "(ArtStation recommends JPEG). MP4 clips up to 1 minute: 25 MB on free accounts, 250 MB "
      "with Premium.";
  d.requirements =
      "Any ArtStation account. TOLVARA never signs in to ArtStation; you publish the "
      "project on " +
      std::string(kArtStation.name) + ".";
  d.pricing =
      "Free. ArtStation has no public API, so TOLVARA prepares the project and you publish it on " +
      std::string(kArtStation.name) + ".";
  return d;
}

std::optional<std::string> ArtStationAdapter::connectIntro() const {
  return artHandoffIntro(
      "ArtStation",
      "ArtStation has no public API and blocks automated tools. When you publish artwork, "
      "TOLVARA opens ArtStation's new project page, puts your description on the clipboard, "
      "lists the **title** and **tags** to copy (with **NoAI** when you ask not to train AI), and "
      "saves your files to Downloads so you can add them.");
}

std::string ArtStationAdapter::uploadUrlFor(const PostVariant&) const {
  return std::string(kArtStation.web) + "/myartstation/projects/new";
}

std::vector<std::string> ArtStationAdapter::artworkTags(const ArtworkDetails& details) const {
  std::vector<std::string> tags;
  if (details.disallowAiTraining) tags.emplace_back("NoAI");
  if (details.aiGenerated) tags.emplace_back("CreatedWithAI");
  return tags;
}

std::vector<ArtUploadStep> ArtStationAdapter::uploadSteps(const PostVariant& variant) const {
  std::vector<ArtUploadStep> steps;
  add(steps, filesStep(variant, "the project (MP4 clips as a **Video Clip**)"));
  add(steps, titleStep(variant));
  add(steps, descriptionStep(variant));
  add(steps, "Crop the cover thumbnail.");
  add(steps,
      "Under **Categorization**, choose the **Mediums** and the **Subject Matter**, then the "
      "**Software Used**.");
  if (!tagsFor(variant).empty()) {
    const std::vector<std::string> added =
        variant.artwork ? artworkTags(*variant.artwork) : std::vector<std::string>{};
    steps.push_back(ArtUploadStep{
        .text = "Copy the **Tags** into the tags field" +
                (added.empty() ? std::string() : " (they include " + joined(added, " and ") + ")") +
                ".",
        .byExtension = true});
  }
  if (matureOrAdult(variant)) {
    add(steps,
        "Tick the **mature content** checkbox. The cover thumbnail must not show mature content.");
  }
  add(steps, "Click **Publish**.");
  return steps;
}

std::vector<ValidationIssue> ArtStationAdapter::siteIssues(const PostVariant& variant) const {
  std::vector<ValidationIssue> issues;
  for (const MediaAttachment& image : artworkImages(variant)) {
    if (!image.width || !image.height) continue;
    if (*image.width <= 400 || *image.height <= 400) {
      issues.push_back(ValidationIssue::error(
          "artstation.image_too_small",
          sizeText(image) + "; ArtStation needs images larger than 400 x 400 pixels", "media"));
    } else if (*image.width >= 10'000 || *image.height >= 10'000) {
      issues.push_back(ValidationIssue::error(
          "artstation.image_too_large",
          sizeText(image) + "; ArtStation takes images smaller than 10,000 x 10,000 pixels",
          "media"));
    }
  }
  for (const MediaAttachment& file : artworkFiles(variant)) {
    if (file.isVideo() && file.sizeBytes > 26'214'400) {
      issues.push_back(ValidationIssue::warning(
          "artstation.video_size", "ArtStation takes clips over 25 MB only with Premium", "media"));
      break;
    }
  }
  if (matureOrAdult(variant)) {
    issues.push_back(ValidationIssue::info(
        "artstation.mature", "Tick the mature content checkbox on ArtStation", "artwork"));
  }
  return issues;
}

bool ArtStationAdapter::hasUploadPage() const {
  return true;
}

bool ArtStationAdapter::sharesToApp() const {
  return false;
}

// ---- Behance ----

PlatformDescriptor BehanceAdapter::makeDescriptor() const {
  PlatformDescriptor d = site("behance", "Behance", kBehance);
  titleField(d.text, true);
  tagField(d.text, 10);
  d.text.note =
      "The text is the project description; the title goes in Project Title (TOLVARA uses the "
      "first line when the post has no title). Up to 10 project tags. Behance publishes no "
      "description limit.";
  d.media.maxImages = 100;
  d.media.maxVideos = 100;
  d.media.mixedMedia = true;
  d.media.imageMaxBytes = 52'428'800;
  d.media.videoMaxBytes = 1'073'741'824;
  d.media.imageTypes = kJpegPngGif;
  d.media.videoTypes = {"video/mp4",       "video/quicktime", "video/mpeg",     "video/x-m4v",
                        "video/x-msvideo", "video/x-flv",     "video/x-ms-wmv", "video/x-ms-asf",
                        "video/3gpp",      "video/3gpp2"};
  d.media.note =
      "JPEG, PNG or GIF images up to 50 MB and 32 megapixels, and videos under 1 GB. Behance sets "
      "no limit on images per project. The cover must be at least 808 x 632 pixels and cannot be "
      "a GIF.";
  d.requirements =
      "Any Behance (Adobe) account. TOLVARA never signs in to Behance; you publish the project "
      "on " +
      std::string(kBehance.name) + ".";
  d.pricing =
      "Free. Behance no longer issues API keys and never offered a way to publish projects "
      "through one, so TOLVARA prepares the project and you publish it on " +
      std::string(kBehance.name) + ".";
  return d;
}

std::optional<std::string> BehanceAdapter::connectIntro() const {
  return artHandoffIntro(
      "Behance",
      "Behance no longer issues API keys, and its API never had a way to publish a project. When "
      "you publish artwork, TOLVARA opens Behance's project editor, puts your description on the "
      "clipboard, lists the **title** and **tags** to copy, and saves your images to Downloads "
      "so you can add them.");
}

std::string BehanceAdapter::uploadUrlFor(const PostVariant&) const {
  return std::string(kBehance.web) + "/portfolio/editor";
}

PhotoFit BehanceAdapter::photoFit(const ConnectedAccount& account) const {
  PhotoFit fit = ArtHandoffAdapter::photoFit(account);
  fit.maxPixels = 32'000'000;
  return fit;
}

std::vector<ArtUploadStep> BehanceAdapter::uploadSteps(const PostVariant& variant) const {
  std::vector<ArtUploadStep> steps;
  add(steps, filesStep(variant, "the project canvas (**Image** in the Add Content panel)"));
  add(steps,
      "Click **Continue** and set the **Cover Image** (at least 808 x 632 pixels, not a GIF).");
  add(steps, titleStep(variant, "**Project Title**"));
  add(steps, "Choose at least one **Creative Field**.");
  add(steps, tagsStep(variant, "**Project Tags**"));
  if (aiGenerated(variant)) {
    add(steps, "List the AI tools you used under **Tools Used** (Behance asks for this).");
  }
  if (matureOrAdult(variant)) add(steps, "Tick **This project contains adult content**.");
  add(steps, descriptionStep(variant, "the description under **Co-owners, Credits, and More**"));
  add(steps, "Click **Publish**. Behance does not save projects on its own.");
  return steps;
}

std::vector<ValidationIssue> BehanceAdapter::siteIssues(const PostVariant& variant) const {
  std::vector<ValidationIssue> issues;
  if (matureOrAdult(variant)) {
    issues.push_back(ValidationIssue::info(
        "behance.adult_content", "Tick \"This project contains adult content\" on Behance",
        "artwork"));
  }
  if (aiGenerated(variant)) {
    issues.push_back(ValidationIssue::info(
        "behance.ai_tools", "Behance asks you to list the AI tools you used under Tools Used",
        "artwork"));
  }
  const std::vector<MediaAttachment> images = artworkImages(variant);
  bool allGifs = !images.empty();
  std::vector<MediaAttachment> stills;
  for (const MediaAttachment& image : images) {
    if (image.mimeType == "image/gif") continue;
    allGifs = false;
    stills.push_back(image);
  }
  if (allGifs) {
    issues.push_back(ValidationIssue::warning(
        "behance.cover_gif", "A Behance cover cannot be a GIF: add a JPEG or PNG for it", "media"));
  }
  bool allSmall = !stills.empty();
  for (const MediaAttachment& image : stills) {
    allSmall =
        allSmall && image.width && image.height && (*image.width < 808 || *image.height < 632);
  }
  if (allSmall) {
    issues.push_back(ValidationIssue::warning(
        "behance.cover_size", "A Behance cover needs an image of at least 808 x 632 pixels",
        "media"));
  }
  return issues;
}

bool BehanceAdapter::hasUploadPage() const {
  return true;
}

bool BehanceAdapter::sharesToApp() const {
  return false;
}

// ---- Cara ----

PlatformDescriptor CaraAdapter::makeDescriptor() const {
  PlatformDescriptor d = site("cara", "Cara", kCara);
  d.text.maxLength = 1200;
  d.text.hashtags = true;
  d.text.note =
      "Post text up to 1,200 characters. Cara has no title field, so tags go into the text as "
      "hashtags.";
  d.media.maxImages = 10;
  d.media.imageTypes = kJpegPngGif;
  d.media.videoTypes = kMp4QuickTime;
  d.media.note =
      "Images and GIFs. Cara publishes no file size or image limit; users report 10 images per "
      "post, so TOLVARA hands over up to 10. Videos only as YouTube or Sketchfab embeds. Images "
      "cannot be changed after posting.";
  d.requirements = "Any Cara account, used in your browser. TOLVARA never signs in to Cara.";
  d.pricing = "Free. Cara has no API, so TOLVARA hands your images to the Cara app (or opens " +
              std::string(kCara.name) + ") and you post.";
  return d;
}

std::optional<std::string> CaraAdapter::connectIntro() const {
  return artHandoffIntro("Cara",
                         "Cara has no API. When you publish artwork, TOLVARA opens " +
                             std::string(kCara.name) +
                             ", copies your text and saves your **images** to Downloads.",
                         "Cara hosts no NSFW work and only receives");
}

std::string CaraAdapter::uploadUrlFor(const PostVariant&) const {
  return root(kCara);
}

std::optional<std::string> CaraAdapter::androidPackage() const {
  return "com.caraproject.app";
}

std::vector<ArtUploadStep> CaraAdapter::uploadSteps(const PostVariant& variant) const {
  std::vector<ArtUploadStep> steps;
  add(steps, "Click **Post** to open the composer.");
  add(steps, filesStep(variant, "the composer"));
  add(steps, descriptionStep(variant, "the post text"));
  add(steps, "Crop the thumbnail.");
  add(steps, aiGenerated(variant)
                 ? "Leave **Add to Portfolio** off and label the post as made with AI: Cara keeps "
                   "AI-generated work out of portfolios."
                 : "Tick **Add to Portfolio** to show the work in your portfolio too (optional).");
  add(steps, "Click **Post**. Cara cannot change the images afterwards, only the text.");
  return steps;
}

std::vector<ValidationIssue> CaraAdapter::siteIssues(const PostVariant& variant) const {
  std::vector<ValidationIssue> issues;
  if (adult(variant)) {
    issues.push_back(
        ValidationIssue::error("cara.adult", "Cara does not host NSFW work", "artwork"));
  } else if (matureOrAdult(variant)) {
    issues.push_back(ValidationIssue::warning(
        "cara.mature", "Cara does not host NSFW work: check that this piece is within its rules",
        "artwork"));
  }
  if (aiGenerated(variant)) {
    issues.push_back(ValidationIssue::warning(
        "cara.ai", "Cara keeps AI-generated work out of portfolios and asks for an AI label",
        "artwork"));
  }
  return issues;
}

bool CaraAdapter::hasUploadPage() const {
  return false;
}

bool CaraAdapter::sharesToApp() const {
  return true;
}

// ---- 500px ----

PlatformDescriptor FiveHundredPxAdapter::makeDescriptor() const {
  PlatformDescriptor d = site("fivehundredpx", "500px", kFiveHundredPx);
  titleField(d.text, false);
  tagField(d.text);
  d.text.note = "The text is the photo description; the title and keywords have their own fields.";
  d.media.maxImages = 30;
  d.media.imageTypes = {"image/jpeg"};
  d.media.videoTypes = kMp4QuickTime;
  d.media.note =
      "Up to 30 photos per upload; 500px recommends JPEG. Free (Basic) accounts get 60 uploads a "
      "month, and deleting a photo does not give one back. 500px watermarks uploads.";
  d.requirements = "Any 500px account, used in your browser. TOLVARA never signs in to 500px.";
  d.pricing =
      "Free. 500px closed its API in 2018, so TOLVARA hands your photos to the 500px app (or "
      "opens " +
      std::string(kFiveHundredPx.name) + ") and you publish.";
  return d;
}

std::optional<std::string> FiveHundredPxAdapter::connectIntro() const {
  return artHandoffIntro("500px",
                         "500px closed its API in 2018. When you publish artwork, TOLVARA opens " +
                             std::string(kFiveHundredPx.name) +
                             ", copies your description and saves your **photos** to Downloads.");
}

std::string FiveHundredPxAdapter::uploadUrlFor(const PostVariant&) const {
  return root(kFiveHundredPx);
}

std::vector<ArtUploadStep> FiveHundredPxAdapter::uploadSteps(const PostVariant& variant) const {
  std::vector<ArtUploadStep> steps;
  add(steps, "Click **Upload** at the top right.");
  add(steps, filesStep(variant, "the uploader"));
  add(steps, titleStep(variant));
  add(steps, descriptionStep(variant));
  add(steps, tagsStep(variant, "the keywords field"));
  add(steps, "Choose a category, and the location, licence and privacy you want.");
  if (matureOrAdult(variant)) add(steps, "Turn on **NSFW**.");
  add(steps, "Click **Publish**.");
  return steps;
}

std::vector<ValidationIssue> FiveHundredPxAdapter::siteIssues(const PostVariant& variant) const {
  std::vector<ValidationIssue> issues;
  if (matureOrAdult(variant)) {
    issues.push_back(ValidationIssue::info("fivehundredpx.nsfw",
                                           "Turn on NSFW for this photo on 500px", "artwork"));
  }
  return issues;
}

bool FiveHundredPxAdapter::hasUploadPage() const {
  return false;
}

bool FiveHundredPxAdapter::sharesToApp() const {
  return true;
}

// ---- Fur Affinity ----

PlatformDescriptor FurAffinityAdapter::makeDescriptor() const {
  PlatformDescriptor d = site("furaffinity", "Fur Affinity", kFurAffinity);
  d.shortName = "Fur Aff.";
  titleField(d.text, true);
  tagField(d.text);
  d.text.note =
      "The text is the description; the title has its own field (TOLVARA uses the first line "
      "when the post has no title). Keywords are separated by spaces: at least 3 of 3 or more "
      "characters, 500 characters in all.";
  d.media.maxImages = 1;
  d.media.imageMaxBytes = 10'485'760;
  d.media.imageTypes = kJpegPngGif;
  d.media.videoTypes = kMp4QuickTime;
  d.media.note =
      "One file per submission, about 10 MB (Fur Affinity shrinks large images). An extra "
      "thumbnail is optional.";
  d.requirements =
      "Any Fur Affinity account. TOLVARA never signs in to Fur Affinity; you submit on " +
      std::string(kFurAffinity.name) + ".";
  d.pricing =
      "Free. Fur Affinity has no API, so TOLVARA prepares the submission and you finish it on " +
      std::string(kFurAffinity.name) + ".";
  return d;
}

std::optional<std::string> FurAffinityAdapter::connectIntro() const {
  return artHandoffIntro(
      "Fur Affinity",
      "Fur Affinity has no API. When you publish artwork, TOLVARA opens the submission page, puts "
      "your description on the clipboard, lists the **title** and **keywords** to copy, and "
      "saves your image to Downloads so you can add it. You set the rating and finalize.");
}

std::string FurAffinityAdapter::uploadUrlFor(const PostVariant&) const {
  return std::string(kFurAffinity.web) + "/submit/";
}

std::vector<ArtUploadStep> FurAffinityAdapter::uploadSteps(const PostVariant& variant) const {
  std::vector<ArtUploadStep> steps;
  add(steps, "Choose **Artwork** as the submission type.");
  add(steps, filesStep(variant, "the upload step (a thumbnail is optional)"));
  add(steps, titleStep(variant));
  add(steps, descriptionStep(variant));
  add(steps, tagsStep(variant, "the keywords field"));
  if (variant.artwork) {
    add(steps, "Set the rating to **" + byMaturity(*variant.artwork, "General", "Mature", "Adult") +
                   "**.");
  }
  add(steps, "Choose the category, theme, species and gender, and a folder if you use one.");
  add(steps, "Click **Finalize**.");
  return steps;
}

std::vector<ValidationIssue> FurAffinityAdapter::siteIssues(const PostVariant& variant) const {
  std::vector<ValidationIssue> issues;
  std::size_t longEnough = 0;
  for (const std::string& tag : variant.tags) longEnough += utf16Length(tag) >= 3 ? 1 : 0;
  if (longEnough < 3) {
    issues.push_back(ValidationIssue::warning(
        "furaffinity.keywords", "Fur Affinity needs at least 3 keywords of 3 or more characters",
        "tags"));
  }
  if (const std::size_t length = utf16Length(joined(variant.tags, " ")); length > 500) {
    issues.push_back(ValidationIssue::warning(
        "furaffinity.keywords_length",
        "The keywords are " + std::to_string(length) + " characters; Fur Affinity takes 500",
        "tags"));
  }
  if (aiGenerated(variant)) {
    issues.push_back(ValidationIssue::error(
        "furaffinity.ai", "Fur Affinity does not accept AI-generated work", "artwork"));
  }
  return issues;
}

bool FurAffinityAdapter::hasUploadPage() const {
  return true;
}

bool FurAffinityAdapter::sharesToApp() const {
  return false;
}

// ---- Itaku ----

PlatformDescriptor ItakuAdapter::makeDescriptor() const {
  PlatformDescriptor d = site("itaku", "Itaku", kItaku);
  d.text.maxLength = 5000;
  titleField(d.text, true);
  d.text.maxTitleLength = 100;
  d.text.contentWarnings = true;
  tagField(d.text);
  d.text.note =
      "Description up to 5,000 characters, title up to 100, content warning up to 30. Itaku needs "
      "at least 5 tags.";
  d.media.maxImages = 100;
  d.media.maxVideos = 1;
  d.media.imageMaxBytes = 104'857'600;
  d.media.imageTypes = kJpegPngGifWebp;
  d.media.videoTypes = kMp4QuickTime;
  d.media.note =
      "Up to 100 images per upload, or one video. Free accounts take images up to 10 MB (250 MB "
      "per upload) and videos up to 250 MB; supporters can upload more.";
  d.requirements = "Any Itaku account. TOLVARA never signs in to Itaku; you submit on " +
                   std::string(kItaku.name) + ".";
  d.pricing =
      "Free. Itaku has no public API, so TOLVARA prepares the upload and you submit it on " +
      std::string(kItaku.name) + ".";
  return d;
}

std::optional<std::string> ItakuAdapter::connectIntro() const {
  return artHandoffIntro(
      "Itaku",
      "Itaku has no public API. When you publish artwork, TOLVARA opens Itaku's upload page, puts "
      "your description on the clipboard, lists the **title**, **tags** and content warning to "
      "copy, and saves your files to Downloads so you can add them. You set the maturity rating "
      "and submit.");
}

std::string ItakuAdapter::uploadUrlFor(const PostVariant& variant) const {
  const std::vector<MediaAttachment> files = artworkFiles(variant);
  bool anyVideo = false;
  for (const MediaAttachment& file : files) anyVideo = anyVideo || file.isVideo();
  const char* path = anyVideo ? "/new/video" : files.size() > 1 ? "/new/images" : "/new/image";
  return std::string(kItaku.web) + path;
}

std::vector<HandoffSnippet> ItakuAdapter::extraSnippets(const PostVariant& variant) const {
  const std::string warning = contentWarning(variant);
  if (warning.empty()) return {};
  return {HandoffSnippet{.label = "Content warning", .text = warning}};
}

std::vector<ArtUploadStep> ItakuAdapter::uploadSteps(const PostVariant& variant) const {
  std::vector<ArtUploadStep> steps;
  add(steps, filesStep(variant, "the drop zone"));
  add(steps, titleStep(variant));
  add(steps, descriptionStep(variant));
  add(steps, tagsStep(variant));
  if (!contentWarning(variant).empty()) {
    steps.push_back(
        ArtUploadStep{.text = "Copy the **Content warning** into the content warning field.",
                      .byExtension = true});
  }
  if (variant.artwork) {
    add(steps, "Set **Maturity rating** to **" +
                   byMaturity(*variant.artwork, "SFW", "Questionable", "NSFW") + "**.");
  }
  add(steps, "Choose gallery folders and the visibility if you want to.");
  add(steps, "Click **Submit** and confirm the maturity check.");
  return steps;
}

std::vector<ValidationIssue> ItakuAdapter::siteIssues(const PostVariant& variant) const {
  std::vector<ValidationIssue> issues;
  if (const std::size_t count = nonBlankTags(variant); count < 5) {
    issues.push_back(ValidationIssue::warning(
        "itaku.tags", "Itaku needs at least 5 tags (" + std::to_string(count) + " given)", "tags"));
  }
  if (const std::size_t length = utf16Length(contentWarning(variant)); length > 30) {
    issues.push_back(ValidationIssue::warning(
        "itaku.content_warning",
        "Itaku content warnings are up to 30 characters (" + std::to_string(length) + " given)",
        "contentWarning"));
  }
  const std::vector<MediaAttachment> images = artworkImages(variant);
  for (const MediaAttachment& image : images) {
    if (image.sizeBytes > 10'485'760) {
      issues.push_back(ValidationIssue::warning(
          "itaku.image_size", "Free Itaku accounts take images up to 10 MB", "media"));
      break;
    }
  }
  if (const std::int64_t total = totalBytes(images); images.size() > 1 && total > 262'144'000) {
    issues.push_back(
        ValidationIssue::warning("itaku.batch_size",
                                 "The images are " + megabytes(total) +
                                     " together; free Itaku accounts take 250 MB per upload",
                                 "media"));
  }
  for (const MediaAttachment& file : artworkFiles(variant)) {
    if (file.isVideo() && file.sizeBytes > 262'144'000) {
      issues.push_back(ValidationIssue::warning(
          "itaku.video_size", "Free Itaku accounts take videos up to 250 MB", "media"));
      break;
    }
  }
  if (aiGenerated(variant)) {
    issues.push_back(ValidationIssue::error(
        "itaku.ai", "Itaku does not allow AI-generated images in its feed or public gallery",
        "artwork"));
  }
  return issues;
}

bool ItakuAdapter::hasUploadPage() const {
  return true;
}

bool ItakuAdapter::sharesToApp() const {
  return false;
}

// ---- Ko-fi ----

PlatformDescriptor KofiAdapter::makeDescriptor() const {
  PlatformDescriptor d = site("kofi", "Ko-fi", kKofi);
  titleField(d.text, false);
  tagField(d.text);
  d.text.note =
      "The text is the post body; the title and tags have their own fields. Ko-fi publishes no "
      "text limit.";
  d.media.maxImages = 8;
  d.media.imageMaxBytes = 62'914'560;
  d.media.imageTypes = kJpegPngGif;
  d.media.videoTypes = kMp4QuickTime;
  d.media.note =
      "JPEG, PNG or GIF up to 25 MB (60 MB with Ko-fi Gold). Ko-fi publishes no image count; "
      "TOLVARA hands over up to 8, the gallery limit the PostyBirb cross-poster uses.";
  d.requirements = "Any Ko-fi creator page. TOLVARA never signs in to Ko-fi; you publish on " +
                   std::string(kKofi.name) + ".";
  d.pricing =
      "Free. Ko-fi's API only reports payments, so TOLVARA prepares the image post and you "
      "publish it on " +
      std::string(kKofi.name) + ".";
  return d;
}

std::optional<std::string> KofiAdapter::connectIntro() const {
  return artHandoffIntro(
      "Ko-fi",
      "Ko-fi's API only reports payments; it cannot post. When you publish artwork, "
      "TOLVARA opens " +
          std::string(kKofi.name) +
          ", puts your text on the clipboard, lists the **title** and **tags** to copy, "
          "and saves your images to Downloads. You start an Image Post on your page, add "
          "them and publish.");
}

std::string KofiAdapter::uploadUrlFor(const PostVariant&) const {
  return root(kKofi);
}

std::vector<ArtUploadStep> KofiAdapter::uploadSteps(const PostVariant& variant) const {
  std::vector<ArtUploadStep> steps;
  add(steps,
      "Open your Ko-fi page and click **Create**, then **Add Something**, then **Image Post**.");
  add(steps, filesStep(variant, "the image post"));
  add(steps, titleStep(variant));
  add(steps, descriptionStep(variant, "the post body"));
  add(steps, tagsStep(variant));
  add(steps, "Choose the audience: everyone, monthly supporters or specific membership tiers.");
  add(steps, "Click **Publish**. The images also appear in your Ko-fi gallery.");
  return steps;
}

std::vector<ValidationIssue> KofiAdapter::siteIssues(const PostVariant& variant) const {
  std::vector<ValidationIssue> issues;
  for (const MediaAttachment& image : artworkImages(variant)) {
    if (image.sizeBytes > 26'214'400) {
      issues.push_back(ValidationIssue::warning(
          "kofi.image_size", "Ko-fi takes images over 25 MB only with Ko-fi Gold", "media"));
      break;
    }
  }
  if (adult(variant)) {
    issues.push_back(ValidationIssue::warning(
        "kofi.adult",
        "Ko-fi is for a general audience: check its rules before posting explicit work",
        "artwork"));
  }
  return issues;
}

bool KofiAdapter::hasUploadPage() const {
  return false;
}

bool KofiAdapter::sharesToApp() const {
  return false;
}

// ---- Newgrounds ----

PlatformDescriptor NewgroundsAdapter::makeDescriptor() const {
  PlatformDescriptor d = site("newgrounds", "Newgrounds", kNewgrounds);
  d.shortName = "NG";
  titleField(d.text, true);
  tagField(d.text, 12);
  d.text.note =
      "The text is the description; the title has its own field (TOLVARA uses the first line "
      "when the post has no title). Up to 12 tags.";
  d.media.maxImages = 100;
  d.media.imageMaxBytes = 157'286'400;
  d.media.imageTypes = kJpegPngGifWebp;
  d.media.videoTypes = kMp4QuickTime;
  d.media.note =
      "GIF, JPEG, PNG or WebP, up to 150 MB per image (Newgrounds community wiki). Art reaches "
      "the Art Portal once the artist is scouted.";
  d.requirements = "Any Newgrounds account. TOLVARA never signs in to Newgrounds; you publish on " +
                   std::string(kNewgrounds.name) + ".";
  d.pricing =
      "Free. Newgrounds has no API for art, so TOLVARA prepares the project and you publish it "
      "on " +
      std::string(kNewgrounds.name) + ".";
  return d;
}

std::optional<std::string> NewgroundsAdapter::connectIntro() const {
  return artHandoffIntro(
      "Newgrounds",
      "Newgrounds has no API for art. When you publish artwork, TOLVARA opens the new art project "
      "form, puts your description on the clipboard, lists the **title** and **tags** to copy, "
      "and saves your images to Downloads so you can add them. You answer the rating questions "
      "and publish.");
}

std::string NewgroundsAdapter::uploadUrlFor(const PostVariant&) const {
  return std::string(kNewgrounds.web) + "/projects/art/new";
}

std::vector<ArtUploadStep> NewgroundsAdapter::uploadSteps(const PostVariant& variant) const {
  std::vector<ArtUploadStep> steps;
  add(steps, filesStep(variant, "the project"));
  add(steps, "Crop the thumbnail.");
  add(steps, titleStep(variant));
  add(steps, descriptionStep(variant));
  add(steps, tagsStep(variant));
  add(steps, "Choose the category: 3D Art, Comic, Fine Art, Illustration, Pixel Art or Other.");
  std::string rating =
      "Answer the rating questions (nudity, violence, explicit text, adult themes); Newgrounds "
      "rates the work E, T, M or A from your answers.";
  if (variant.artwork && variant.artwork->maturity == ArtworkMaturity::general) {
    rating += " Work for everyone is rated E.";
  } else if (adult(variant)) {
    rating += " Explicit work is rated A.";
  }
  add(steps, rating);
  add(steps, "Tick **finished piece** to include it in the Art Portal (optional).");
  add(steps, "Click **Publish** and agree to the terms. The form saves each field as you go.");
  return steps;
}

std::vector<ValidationIssue> NewgroundsAdapter::siteIssues(const PostVariant& variant) const {
  std::vector<ValidationIssue> issues;
  if (aiGenerated(variant)) {
    issues.push_back(ValidationIssue::warning(
        "newgrounds.ai",
        "The Newgrounds Art Portal does not accept AI-generated art (minor AI help that you "
        "disclose aside)",
        "artwork"));
  }
  return issues;
}

bool NewgroundsAdapter::hasUploadPage() const {
  return true;
}

bool NewgroundsAdapter::sharesToApp() const {
  return false;
}

// ---- pixiv ----

PlatformDescriptor PixivAdapter::makeDescriptor() const {
  PlatformDescriptor d = site("pixiv", "pixiv", kPixiv);
  titleField(d.text, true);
  tagField(d.text, 10);
  d.text.note =
      "The text is the caption; the title has its own field (TOLVARA uses the first line when "
      "the post has no title). Up to 10 tags of 30 characters each.";
  d.media.maxImages = 100;
  d.media.imageMaxBytes = 33'554'432;
  d.media.imageTypes = kJpegPngGif;
  d.media.videoTypes = kMp4QuickTime;
  d.media.note =
      "JPEG, PNG or GIF (no animated GIFs: pixiv uses Ugoira for animation), up to 32 MB each "
      "and 200 MB per post. pixiv states no image count.";
  d.requirements = "Any pixiv account, used in your browser. TOLVARA never signs in to pixiv.";
  d.pricing = "Free. pixiv has no public API, so TOLVARA prepares the upload and you post it on " +
              std::string(kPixiv.name) + " or in the pixiv app.";
  return d;
}

std::optional<std::string> PixivAdapter::connectIntro() const {
  return artHandoffIntro(
      "pixiv",
      "pixiv has no public API. When you publish artwork, TOLVARA opens pixiv's illustration "
      "upload page, puts your caption on "
      "the clipboard, and lists the **title** and **tags** to copy. You set the age restriction "
      "and the AI-generated choice and post.");
}

std::string PixivAdapter::uploadUrlFor(const PostVariant&) const {
  return std::string(kPixiv.web) + "/illustration/create";
}

std::optional<std::string> PixivAdapter::androidPackage() const {
  return "jp.pxv.android";
}

std::vector<ArtUploadStep> PixivAdapter::uploadSteps(const PostVariant& variant) const {
  std::vector<ArtUploadStep> steps;
  add(steps, filesStep(variant, "pixiv's file picker (drag the thumbnails to set the page order)"));
  add(steps, titleStep(variant, "**Title**"));
  add(steps, descriptionStep(variant, "**Caption**"));
  add(steps, tagsStep(variant, "**Tags**"));
  if (variant.artwork) {
    add(steps,
        byMaturity(*variant.artwork, "Set **Age restriction** to **All ages**.",
                   "Set **Age restriction** to **All ages** and tick the box for slightly sexual "
                   "content (choose **R-18** if pixiv's rules call for it).",
                   "Set **Age restriction** to **R-18** (**R-18G** for grotesque content)."));
    add(steps, std::string("Set **AI-generated** to **") +
                   (variant.artwork->aiGenerated ? "Yes" : "No") + "**.");
  }
  add(steps, "Click **Post**.");
  return steps;
}

std::vector<ValidationIssue> PixivAdapter::siteIssues(const PostVariant& variant) const {
  std::vector<ValidationIssue> issues;
  if (const std::int64_t total = totalBytes(artworkFiles(variant)); total > 209'715'200) {
    issues.push_back(ValidationIssue::error(
        "pixiv.post_too_large",
        "The images are " + megabytes(total) + " together; pixiv takes up to 200 MB per post",
        "media"));
  }
  std::vector<std::string> tooLong;
  for (const std::string& tag : variant.tags) {
    if (utf16Length(tag) > 30) tooLong.push_back("#" + tag);
  }
  if (!tooLong.empty()) {
    issues.push_back(ValidationIssue::warning(
        "pixiv.tag_too_long", "pixiv tags are up to 30 characters: " + joined(tooLong, ", "),
        "tags"));
  }
  return issues;
}

bool PixivAdapter::hasUploadPage() const {
  return true;
}

bool PixivAdapter::sharesToApp() const {
  return true;
}

// ---- Weasyl ----

PlatformDescriptor WeasylAdapter::makeDescriptor() const {
  PlatformDescriptor d = site("weasyl", "Weasyl", kWeasyl);
  titleField(d.text, true);
  tagField(d.text);
  d.text.note =
      "The text is the description; the title has its own field (TOLVARA uses the first line "
      "when the post has no title). Tags are separated by spaces; Weasyl needs at least 2.";
  d.media.maxImages = 1;
  d.media.imageMaxBytes = 52'428'800;
  d.media.imageTypes = kJpegPngGif;
  d.media.videoTypes = kMp4QuickTime;
  d.media.note =
      "One image per submission: JPEG, PNG or GIF up to 50 MB. An extra thumbnail is optional.";
  d.requirements = "Any Weasyl account. TOLVARA never signs in to Weasyl; you submit on " +
                   std::string(kWeasyl.name) + ".";
  d.pricing =
      "Free. Weasyl's API cannot upload, so TOLVARA prepares the submission and you finish it "
      "on " +
      std::string(kWeasyl.name) + ".";
  return d;
}

std::optional<std::string> WeasylAdapter::connectIntro() const {
  return artHandoffIntro(
      "Weasyl",
      "Weasyl's API can read but not upload. When you publish artwork, TOLVARA opens the visual "
      "submission form, puts your description on the clipboard, lists the **title** and **tags** "
      "to copy, and saves your image to Downloads so you can add it. You set the rating and "
      "submit.");
}

std::string WeasylAdapter::uploadUrlFor(const PostVariant&) const {
  return std::string(kWeasyl.web) + "/submit/visual";
}

std::string WeasylAdapter::tagSeparator() const {
  return " ";
}

std::vector<ArtUploadStep> WeasylAdapter::uploadSteps(const PostVariant& variant) const {
  std::vector<ArtUploadStep> steps;
  add(steps, filesStep(variant, "the submission file field (a thumbnail is optional)"));
  add(steps, titleStep(variant));
  add(steps, "Choose the category, and a folder if you use one.");
  if (variant.artwork) {
    add(steps, "Set the rating to **" +
                   byMaturity(*variant.artwork, "General", "Mature", "Explicit") + "**.");
  }
  add(steps, descriptionStep(variant));
  add(steps, tagsStep(variant));
  add(steps, "Submit the form. Weasyl may ask you to crop the thumbnail next.");
  return steps;
}

std::vector<ValidationIssue> WeasylAdapter::siteIssues(const PostVariant& variant) const {
  std::vector<ValidationIssue> issues;
  if (const std::size_t count = nonBlankTags(variant); count < 2) {
    issues.push_back(ValidationIssue::warning(
        "weasyl.tags", "Weasyl needs at least 2 tags (" + std::to_string(count) + " given)",
        "tags"));
  }
  return issues;
}

bool WeasylAdapter::hasUploadPage() const {
  return true;
}

bool WeasylAdapter::sharesToApp() const {
  return false;
}

}  // namespace tolvara

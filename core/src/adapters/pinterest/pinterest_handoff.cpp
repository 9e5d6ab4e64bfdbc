// Pinning by hand: Pinterest's Pin-create page with the link, an image already online and the
// description filled in, or the Pin creation tool to upload an image that is only on this computer.
#include "adapters/pinterest/pinterest_adapter.h"
#include "characters/grapheme_clusters.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "util/percent_encoding.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

// At most 500 grapheme clusters, the last of a longer text replaced by "…".
std::string pinterestTruncate(const std::string& text) {
  const std::vector<std::string> clusters = graphemeClusters(std::string_view(text));
  if (clusters.size() <= 500) return text;
  std::string out;
  for (std::size_t i = 0; i < 499; ++i) out += clusters[i];
  return out + "\u2026";
}

std::optional<std::string> publicMediaUrl(const PostVariant& variant) {
  auto value = variant.extraAs<std::string>("pinterestMediaUrl");
  if (!value) value = variant.extraAs<std::string>("mediaUrl");
  if (!value) return std::nullopt;
  const std::string trimmed = trimSpace(*value);
  const auto url = Url::parse(trimmed);
  if (trimmed.empty() || !url || (url->scheme != "https" && url->scheme != "http")) {
    return std::nullopt;
  }
  return trimmed;
}

}  // namespace

std::optional<HandoffPlan> PinterestAdapter::buildHandoff(const PostVariant& variant,
                                                          const ConnectedAccount&) const {
  const std::string text = trimSpace(variant.text);
  const std::string title = trimSpace(variant.title.value_or(""));
  const std::string link = trimSpace(variant.link.value_or(""));
  const auto mediaUrl = publicMediaUrl(variant);
  const std::string description = pinterestTruncate(text.empty() ? title : text);
  std::vector<std::string> parts;
  // encodeURIComponent keeps exactly the characters Pinterest's own share button leaves alone.
  if (!link.empty()) parts.push_back("url=" + percentEncodeComponent(link));
  if (mediaUrl) parts.push_back("media=" + percentEncodeComponent(*mediaUrl));
  if (!description.empty()) parts.push_back("description=" + percentEncodeComponent(description));
  std::string address = settings_.hosts.web + "/pin/create/button/";
  if (!parts.empty()) {
    address += "?";
    for (std::size_t i = 0; i < parts.size(); ++i) address += (i == 0 ? "" : "&") + parts[i];
  }
  const bool shareSheet = variant.hasMedia() && !mediaUrl;
  std::vector<std::string> lines;
  if (shareSheet) {
    lines = {"1. Your description is on the clipboard.",
             "2. TOLVARA opens the Pin creation tool: use **Save media to Downloads** and drag "
             "the image onto it.",
             "3. Paste the description" + std::string(title.empty() ? "" : ", type the title") +
                 (link.empty() ? "" : " and add the link") + ".",
             "4. Choose a board and click **Save**."};
  } else {
    lines = {"1. Pinterest opens with your image" + std::string(link.empty() ? "" : ", link") +
                 " and description filled in (sign in first if asked).",
             "2. " + std::string(title.empty() ? "Check the description" : "Add the title") +
                 "; the full description is also on the clipboard.",
             "3. Choose a board and click **Save**."};
  }
  HandoffPlan plan;
  plan.platformId = "pinterest";
  for (std::size_t i = 0; i < lines.size(); ++i) plan.steps += (i == 0 ? "" : "\n") + lines[i];
  plan.intentUri = address;
  const std::string clipboard = text.empty() ? title : text;
  // The clipboard gets the whole description; with no text at all the link stands in.
  plan.text = clipboard.empty() ? link : clipboard;
  plan.clipboardText = clipboard;
  plan.media = variant.media;
  plan.appPackage = "com.pinterest";
  plan.appScheme = "pinterest://";
  plan.webAddress = settings_.hosts.web + "/pin-creation-tool/";
  plan.method = shareSheet ? HandoffMethod::shareSheet : HandoffMethod::webIntent;
  if (variant.hasMedia()) {
    plan.note = mediaUrl ? "Pinterest loads the image from its public web address; videos must be "
                           "uploaded in the app or the Pin creation tool."
                         : "Pinterest's website can only prefill an image that is already online. "
                           "Upload it yourself in the Pin creation tool. Pinterest treats shared "
                           "text as a link, so paste the description from the clipboard.";
  }
  return plan;
}

}  // namespace tolvara

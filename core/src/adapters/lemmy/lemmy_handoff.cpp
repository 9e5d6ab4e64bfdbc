#include "adapters/lemmy/lemmy_handoff.h"

#include <string>
#include <vector>

#include "adapters/lemmy/lemmy_api.h"
#include "adapters/lemmy/lemmy_checks.h"
#include "adapters/lenient_json.h"
#include "util/joined.h"
#include "util/percent_encoding.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

constexpr std::size_t kLemmyPageBodyLimit = 3000;
constexpr const char* kLemmyInstanceList = "https://join-lemmy.org/instances";

std::optional<std::int64_t> lemmyHandoffCommunityId(const PostVariant& variant,
                                                    const ConnectedAccount& account) {
  if (auto id = lemmyIntegerOf(lenient_json::at(variant.extra, "communityId"))) return *id;
  const auto stored = lemmyIntegerOf(lenient_json::at(account.config, "communityId"));
  if (!stored) return std::nullopt;
  const auto option = lenient_json::text(lenient_json::at(variant.extra, "community"));
  if (!option || option->empty()) return stored;
  if (normalizeLemmyCommunity(*option, account.configString("host")) ==
      account.configString("community")) {
    return stored;
  }
  return std::nullopt;
}

}  // namespace

HandoffPlan lemmyHandoff(const PostVariant& variant, const ConnectedAccount& account) {
  const std::string title = lemmyCleanTitle(variant.title);
  const std::string body = lemmyBody(variant);
  const auto link = lemmyLink(variant);
  std::vector<std::string> clip;
  for (const std::string& item : {title, link.value_or(""), body}) {
    if (!item.empty()) clip.push_back(item);
  }
  HandoffPlan plan;
  plan.platformId = "lemmy";
  plan.text = body.empty() ? title : body;
  plan.clipboardText = joined(clip, "\n\n");
  plan.media = variant.media;
  plan.appPackage = "com.jerboa";
  const std::string instance = account.configString("instance");
  if (instance.empty()) {
    plan.steps =
        "1. Open your Lemmy instance and choose **Create post**.\n"
        "2. Type the title, pick the community and paste the text (it is on the clipboard).\n"
        "3. Press **Create**.";
    plan.webAddress = kLemmyInstanceList;
    plan.method = HandoffMethod::manual;
    return plan;
  }
  const auto communityId = lemmyHandoffCommunityId(variant, account);
  const auto languageId = lemmyLanguageId(variant, account);
  const auto page = [&](bool withBody) {
    QueryParameters query;
    if (!title.empty()) query.emplace_back("title", title);
    if (link) query.emplace_back("url", *link);
    if (withBody && !body.empty()) query.emplace_back("body", body);
    if (communityId) query.emplace_back("communityId", std::to_string(*communityId));
    if (languageId) query.emplace_back("languageId", std::to_string(*languageId));
    if (lemmyNsfw(variant)) query.emplace_back("nsfw", "true");
    std::string address = instance + "/create_post";
    for (std::size_t i = 0; i < query.size(); ++i) {
      address += (i == 0 ? "?" : "&") + query[i].first + "=" + percentEncode(query[i].second);
    }
    return address;
  };
  std::string address = page(true);
  const bool bodyInAddress = utf16Length(address) <= kLemmyPageBodyLimit;
  if (!bodyInAddress) address = page(false);

  std::vector<std::string> steps;
  steps.push_back("TOLVARA opens **Create post** on " + account.configString("host") +
                  " with the title" + (link ? ", link" : "") +
                  (bodyInAddress && !body.empty() ? " and text" : "") +
                  " filled in (log in there if asked).");
  if (!communityId) {
    const auto named = lenient_json::text(lenient_json::at(variant.extra, "community"));
    steps.push_back("Choose the community" +
                    (named && !named->empty() ? " " + *named : std::string()) + ".");
  }
  if (!body.empty() && !bodyInAddress) {
    steps.push_back("Paste the text into the body (it is on the clipboard).");
  }
  if (variant.hasMedia()) {
    steps.push_back("Upload your image with the image button next to the URL field.");
  }
  steps.push_back("Check everything and press **Create**.");
  std::string text;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    text += (i == 0 ? "" : "\n") + std::to_string(i + 1) + ". " + steps[i];
  }
  plan.steps = text;
  plan.intentUri = address;
  plan.webAddress = address;
  plan.method = variant.hasMedia() ? HandoffMethod::shareSheet : HandoffMethod::webIntent;
  if (variant.hasMedia()) {
    plan.note =
        "Lemmy's Create post page cannot receive files. Upload the image on the page, or share "
        "it to a Lemmy app such as Jerboa; your text is on the clipboard.";
  }
  return plan;
}

}  // namespace tolvara

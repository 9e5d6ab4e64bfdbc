#include "adapters/mastodon/mastodon_handoff.h"

#include "adapters/mastodon/mastodon_server_profile.h"
#include "adapters/mastodon/mastodon_status_form.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr const char* kAppPackage = "org.joinmastodon.android";
constexpr const char* kAppsPage = "https://joinmastodon.org/apps";

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\n";
    out += lines[i];
  }
  return out;
}

}  // namespace

HandoffPlan mastodonHandoff(const PostVariant& variant, const ConnectedAccount& account,
                            const std::string& platformId) {
  const auto profile = MastodonInstanceProfile::fromConfig(account.config);
  const bool known = !profile.instance.empty();
  std::string shareText = variant.text;
  if (variant.isThread()) {
    shareText.clear();
    for (std::size_t i = 0; i < variant.threadParts.size(); ++i) {
      if (i > 0) shareText += "\n\n";
      shareText += variant.threadParts[i];
    }
  }

  std::optional<std::string> shareAddress;
  if (known && profile.isMastodon()) {
    QueryParameters query{{"text", variant.text}};
    if (variant.visibility != Visibility::public_) {
      query.emplace_back("visibility", mastodonVisibility(variant.visibility));
    }
    Url address = profile.base().value_or(Url{});
    address.path = "/share";
    address.query = encodeQuery(query);
    shareAddress = address.toString();
  }

  const bool media = variant.hasMedia();
  const HandoffMethod method = media          ? HandoffMethod::shareSheet
                               : shareAddress ? HandoffMethod::webIntent
                                              : HandoffMethod::manual;
  const std::string server = known ? profile.domain : "your server";
  const std::string warning = trimSpace(variant.contentWarning.value_or(""));

  std::vector<std::string> steps;
  if (shareAddress && !media) {
    steps.push_back("1. TOLVARA opens the composer on " + server +
                    " with your text filled in (sign in there if asked).");
    steps.push_back("2. Check the text.");
  } else {
    steps.push_back(media ? "1. Pick the Mastodon app (or your usual client) in the share sheet; "
                            "your images are attached."
                          : "1. Open " + server + "; your text is on the clipboard.");
    steps.push_back("2. Paste the text if it is not filled in already.");
  }
  if (!warning.empty()) {
    steps.push_back("3. Add the content warning \"" + warning + "\" with the CW button.");
  }
  steps.push_back(std::to_string(steps.size() + 1) + ". Press **Publish**.");

  HandoffPlan plan;
  plan.platformId = platformId;
  plan.steps = joinLines(steps);
  plan.intentUri = shareAddress;
  plan.desktopUri = shareAddress;
  plan.text = shareText;
  plan.clipboardText = variant.text;
  plan.media = variant.media;
  plan.appPackage = kAppPackage;
  plan.appScheme = "mastodon://";
  plan.webAddress = known ? profile.instance : std::string(kAppsPage);
  plan.method = method;
  if (media) {
    plan.note = "The web share page cannot attach files; attach them yourself in the composer.";
  }

  if (shareAddress) {
    std::vector<std::string> extension{"TOLVARA opens the composer on " + server +
                                       " with your text filled in (sign in there if asked)."};
    if (media || variant.isThread()) {
      std::string fill =
          "Click the TOLVARA extension's toolbar button and choose **Fill in this "
          "page**.";
      if (media) fill += " It adds your files.";
      if (variant.isThread()) {
        fill +=
            " Where the composer can hold a whole thread it adds the other parts too; "
            "otherwise they are in its panel.";
      }
      extension.push_back(fill);
    }
    if (!warning.empty()) {
      extension.push_back("Add the content warning \"" + warning + "\" with the CW button.");
    }
    extension.push_back("Press **Publish**.");
    if (variant.isThread()) {
      extension.push_back(
          "If the other parts are still in the panel, reply to your post and **Insert** the next "
          "part.");
    }
    std::vector<std::string> numbered;
    for (std::size_t i = 0; i < extension.size(); ++i) {
      numbered.push_back(std::to_string(i + 1) + ". " + extension[i]);
    }
    plan.desktopSteps = joinLines(numbered);
  }
  return plan;
}

}  // namespace tolvara

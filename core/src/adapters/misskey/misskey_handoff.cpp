#include "adapters/misskey/misskey_handoff.h"

#include <string>
#include <vector>

#include "adapters/lenient_json.h"
#include "adapters/misskey/misskey_checks.h"
#include "adapters/misskey/misskey_descriptor.h"
#include "util/joined.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {

HandoffPlan misskeyHandoff(const PostVariant& variant, const ConnectedAccount& account) {
  const std::string instance =
      lenient_json::text(lenient_json::at(account.config, "instance")).value_or("");
  const std::string base = instance.empty() ? std::string(kMisskeyHubPage) : instance;
  const std::string text = variant.isThread() ? joined(variant.threadParts, "\n\n") : variant.text;
  const bool media = variant.hasMedia();
  const std::string warning = trimSpace(variant.contentWarning.value_or(""));

  QueryParameters query{{"text", variant.isThread() ? variant.threadParts.front() : variant.text}};
  const std::string visibility = misskeyVisibility(variant, account);
  if (visibility != "public") query.emplace_back("visibility", visibility);
  const Json* localOnly = lenient_json::at(variant.extra, "localOnly");
  if (localOnly != nullptr && localOnly->is_boolean() && localOnly->get<bool>())
    query.emplace_back("localOnly", "1");
  Url share = Url::parse(base).value_or(Url{});
  share.path = "/share";
  share.query = encodeQuery(query);
  share.fragment.reset();
  const std::string address = share.toString();

  const std::string where =
      instance.empty() ? "the Misskey Hub page (pick your server there)" : urlHost(base);
  std::vector<std::string> steps{"1. TOLVARA opens the share page on " + where +
                                 " with your text filled in (sign in there if asked)."};
  if (media) steps.emplace_back("2. Attach your media with the paperclip button in the composer.");
  if (!warning.empty()) {
    steps.push_back(std::to_string(media ? 3 : 2) + ". Turn on the content warning and paste: \"" +
                    warning + "\".");
  }
  const int last = 2 + (media ? 1 : 0) + (warning.empty() ? 0 : 1);
  steps.push_back(std::to_string(last) + ". Check the text and press **Note**.");

  HandoffPlan plan;
  plan.platformId = "misskey";
  plan.steps = joined(steps, "\n");
  plan.intentUri = address;
  plan.webAddress = address;
  plan.text = text;
  plan.clipboardText = text;
  plan.media = variant.media;
  plan.method = media ? HandoffMethod::shareSheet : HandoffMethod::webIntent;
  if (media) {
    plan.note =
        "Misskey's share page cannot receive files. Your text is on the clipboard; attach the "
        "media in the composer, or share it to a Misskey app such as Milktea.";
  }
  return plan;
}

}  // namespace tolvara

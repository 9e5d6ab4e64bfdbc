// The hand-off for a Facebook account that does not post through the Graph API.
#include "adapters/meta/facebook_adapter.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/meta/facebook_shared.h"
#include "adapters/publish_failure.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "auth/auth_broker.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_exception.h"
#include "auth/oauth_tokens.h"
#include "auth/sign_in_redirect.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "text/url_detector.h"
#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/joined.h"
#include "util/number_text.h"
#include "util/timestamp.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {

using namespace facebook;  // the adapter's shared messages and readers

// ---- Hand-off ----

std::optional<HandoffPlan> FacebookAdapter::buildHandoff(const PostVariant& variant,
                                                         const ConnectedAccount& account) const {
  const std::string text = postText(variant);
  const std::string link = trimSpace(variant.link.value_or(""));
  std::optional<std::string> share;
  if (!link.empty()) {
    share = link;
  } else if (auto found = UrlDetector::find(text); !found.empty()) {
    share = found.front().normalized();
  }
  const std::string full = captionOf(text, variant.link);
  std::optional<std::string> shareWindow;
  if (share) {
    QueryParameters query{{"u", *share}};
    if (!isBlank(text)) query.emplace_back("quote", text);
    shareWindow = settings_.hosts.facebookWeb + "/sharer/sharer.php?" + encodeQuery(query);
    if (shareWindow->size() > 2000) {
      shareWindow =
          settings_.hosts.facebookWeb + "/sharer/sharer.php?" + encodeQuery({{"u", *share}});
    }
  }
  const std::string pageUrl = configText(account, "page_url");
  const std::string web = pageUrl.empty() ? webRoot() : pageUrl;
  const std::size_t count = variant.media.size();
  std::vector<std::string> steps{"1. Your text is already on the clipboard."};
  HandoffMethod method = HandoffMethod::manual;
  if (count > 0) {
    method = HandoffMethod::shareSheet;
    steps.push_back(std::string("2. Facebook opens; click **What's on your mind?** and drag in "
                                "your ") +
                    (count == 1 ? "file" : "files") + " (use **Save media to Downloads**).");
    steps.emplace_back("3. To post as your Page, switch to the Page profile in the composer.");
    steps.emplace_back("4. Click the text box, paste, and click **Post**.");
  } else if (shareWindow) {
    method = HandoffMethod::webIntent;
    steps.emplace_back("2. Facebook's share window opens with your link.");
    steps.emplace_back(
        "3. Paste your text into the message box (Facebook ignores prefilled text) and press "
        "**Post**.");
  } else {
    steps.emplace_back(
        "2. Facebook opens; click **What's on your mind?** (on your Page if you post as a Page).");
    steps.emplace_back("3. Paste and press **Post**.");
  }
  std::vector<std::string> what;
  if (!isBlank(full)) what.emplace_back(link.empty() ? "your text" : "your text with the link");
  if (count == 1) {
    what.emplace_back(variant.media.front().isVideo() ? "your video" : "your photo");
  } else if (count > 1) {
    what.push_back("your " + std::to_string(count) + " files");
  }
  std::vector<std::string> extension{
      "1. Facebook opens " + std::string(pageUrl.empty() ? "your feed" : "your Page") +
      " (sign in if asked), and the TOLVARA browser extension opens **What's on your mind?** and "
      "adds " +
      (what.empty() ? std::string("your post") : joined(what, " and ")) + "."};
  if (!link.empty()) {
    extension.emplace_back("2. Facebook turns the link into a preview card below the text.");
  }
  extension.push_back(std::to_string(link.empty() ? 2 : 3) +
                      ". To post as your Page, check that the composer shows the Page, then "
                      "press **Post**.");
  HandoffPlan plan;
  plan.platformId = "facebook";
  plan.steps = joined(steps, "\n");
  plan.intentUri = shareWindow;
  if (!isBlank(full)) {
    plan.text = full;
    plan.clipboardText = full;
  }
  plan.media = variant.media;
  plan.appPackage = "com.facebook.katana";
  plan.appScheme = "fb://";
  plan.webAddress = web;
  plan.method = method;
  if (count > 0) {
    plan.note =
        "Facebook never accepts a caption from other apps; TOLVARA put your text on the "
        "clipboard so you can paste it.";
  }
  plan.desktopSteps = joined(extension, "\n");
  return plan;
}

}  // namespace tolvara

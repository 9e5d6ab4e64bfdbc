#include "adapters/linkedin/linkedin_handoff.h"

#include "adapters/linkedin/linkedin_adapter.h"
#include "util/joined.h"
#include "util/percent_encoding.h"
#include "util/whitespace.h"

namespace tolvara {

HandoffPlan linkedInHandoff(const PostVariant& variant, const LinkedInHosts& hosts) {
  const std::string link = trimSpace(variant.link.value_or(""));
  const std::string text = trimSpaceEnd(variant.text);
  const bool media = variant.hasMedia();
  const bool textHasLink = !link.empty() && LinkedInAdapter::textHoldsLink(text, link);

  std::string address;
  std::string base;
  if (!link.empty() && !media) {
    address = hosts.web + "/sharing/share-offsite/?url=" + percentEncodeComponent(link);
    base = text;
  } else {
    base = !link.empty() && !textHasLink ? (text.empty() ? link : text + "\n\n" + link) : text;
    address = hosts.web + "/feed/?shareActive=true&text=" + percentEncodeComponent(base);
  }
  const bool baseHasLink = link.empty() || LinkedInAdapter::textHoldsLink(base, link);
  const std::string share = baseHasLink ? base : trimSpace(base + "\n\n" + link);

  std::vector<std::string> steps;
  if (media) {
    steps = {"1. Your text is on the clipboard.",
             "2. Open " + hosts.siteName() + " and click **Start a post**.",
             "3. Paste the text with Ctrl+V, and attach the media (use **Save media to "
             "Downloads** and drag the files in).",
             "4. Click **Post**."};
  } else if (!link.empty()) {
    steps = {"1. LinkedIn opens with your link ready to share; your text is on the clipboard.",
             "2. Click into the text box above the link preview and **Paste**.",
             "3. Click **Post**."};
  } else {
    steps = {"1. LinkedIn opens with your text in a new post; it is also on the clipboard.",
             "2. If the box is empty or an article editor opens, go to " + hosts.siteName() +
                 ", click **Start a post** and **Paste**.",
             "3. Click **Post**."};
  }

  HandoffPlan plan;
  plan.platformId = "linkedin";
  plan.steps = joined(steps, "\n");
  plan.intentUri = address;
  plan.text = base;
  plan.clipboardText = share;
  plan.media = variant.media;
  plan.appPackage = "com.linkedin.android";
  plan.appScheme = "linkedin://";
  plan.webAddress = hosts.web + "/feed/";
  plan.method = media ? HandoffMethod::shareSheet : HandoffMethod::webIntent;
  if (media) {
    plan.note =
        "LinkedIn's website cannot receive photos or videos from another app: attach the files "
        "yourself after pasting the text.";
  }
  return plan;
}

}  // namespace tolvara

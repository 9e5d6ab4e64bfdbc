#include "adapters/x/x_handoff.h"

#include "text/url_detector.h"
#include "util/joined.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {

HandoffPlan xHandoff(const PostVariant& variant, const std::string& webHost) {
  const std::string& text = variant.text;
  const std::string link = trimSpace(variant.link.value_or(""));
  bool linkInText = link.empty() || text.find(link) != std::string::npos;
  if (!linkInText) {
    for (const UrlMatch& found : UrlDetector::find(text)) linkInText |= found.text == link;
  }

  QueryParameters query;
  if (!text.empty()) query.emplace_back("text", text);
  if (!linkInText) query.emplace_back("url", link);
  std::string composer = webHost + "/intent/tweet";
  if (!query.empty()) composer += "?" + encodeQuery(query);

  const std::string shareText = linkInText ? text : trimSpace(text + "\n\n" + link);
  const std::string handoffText =
      variant.isThread() ? joined(variant.threadParts, "\n\n") : shareText;
  const bool media = variant.hasMedia();
  const std::size_t parts = variant.isThread() ? variant.threadParts.size() : 1;

  std::vector<std::string> steps{
      "1. TOLVARA opens the X composer with your text filled in (it is also on your clipboard)."};
  if (media) {
    steps.push_back(
        "2. Check that your photos or video are attached; on a computer, attach them yourself.");
  }
  steps.push_back(std::to_string(steps.size() + 1) + ". Read it over and press **Post**.");
  if (parts > 1) {
    steps.push_back(std::to_string(steps.size() + 1) +
                    ". For the rest of the thread, reply to your post and paste the next part.");
  }

  std::vector<std::string> extras;
  if (media) extras.push_back("your photos or video");
  if (parts > 1)
    extras.push_back("the other " + std::to_string(parts - 1) + " parts of the thread");
  const std::string extensionSteps =
      "1. " +
      (extras.empty() ? std::string("TOLVARA opens the X composer with your text filled in.")
                      : "TOLVARA opens the X composer with your text filled in, and the TOLVARA "
                        "browser extension adds " +
                            joined(extras, " and ") + ".") +
      "\n2. Read it over and press **" + (parts > 1 ? "Post all" : "Post") + "**.";

  HandoffPlan plan;
  plan.platformId = "x";
  plan.steps = joined(steps, "\n");
  plan.intentUri = composer;
  plan.text = handoffText;
  plan.clipboardText = shareText;
  plan.media = variant.media;
  plan.appPackage = "com.twitter.android";
  plan.appScheme = "twitter://";
  plan.webAddress = composer;
  plan.method = media ? HandoffMethod::shareSheet : HandoffMethod::webIntent;
  if (media) {
    plan.note = "The X website composer cannot receive files: attach them by hand in the composer.";
  }
  plan.desktopUri = composer;
  plan.desktopSteps = extensionSteps;
  return plan;
}

}  // namespace tolvara

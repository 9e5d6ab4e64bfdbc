#include "adapters/bluesky/bluesky_handoff.h"

#include <string>
#include <vector>

#include "adapters/bluesky/bluesky_api.h"
#include "util/joined.h"
#include "util/percent_encoding.h"

namespace tolvara {

HandoffPlan blueskyHandoff(const PostVariant& variant) {
  const std::vector<std::string> parts =
      variant.isThread() ? variant.threadParts : std::vector<std::string>{variant.text};
  const bool media = variant.hasMedia();
  std::string steps;
  if (media) {
    steps =
        "1. Open the Bluesky composer and attach the media (use **Save media to Downloads**).\n"
        "2. If the text is missing, paste it (it is on your clipboard).\n"
        "3. Check the images or video, add alt text, and click **Post**.";
  } else {
    steps =
        "1. The Bluesky composer opens with your text filled in (sign in if asked).\n"
        "2. Check the text and click **Post**.";
    if (parts.size() > 1) {
      steps +=
          "\n3. Only the first part is prefilled; reply to your post with the rest (copied to "
          "your clipboard).";
    }
  }
  // With the browser extension the composer gets everything, so the steps of attaching files by
  // hand do not apply there.
  std::vector<std::string> extras;
  if (media) extras.push_back("your images or video");
  if (parts.size() > 1) {
    extras.push_back("the other " + std::to_string(parts.size() - 1) + " posts of the thread");
  }
  const std::string desktopSteps =
      extras.empty()
          ? std::string(
                "1. The Bluesky composer opens with your text filled in (sign in if "
                "asked).\n"
                "2. Check the text and select **Post**.")
          : "1. The Bluesky composer opens with your text filled in (sign in if asked), and the "
            "TOLVARA browser extension adds " +
                joined(extras, " and ") + ".\n2. Check the post" + (media ? ", add alt text" : "") +
                " and select **" + (parts.size() > 1 ? "Post all" : "Post") + "**.";

  HandoffPlan plan;
  plan.platformId = "bluesky";
  plan.steps = steps;
  plan.intentUri =
      std::string(kBlueskyWebApp) + "/intent/compose?text=" + percentEncodeComponent(variant.text);
  plan.desktopUri = plan.intentUri;
  plan.desktopSteps = desktopSteps;
  plan.text = joined(parts, "\n\n");
  plan.clipboardText = variant.text;
  plan.media = variant.media;
  plan.appPackage = "xyz.blueskyweb.app";
  plan.appScheme = "bluesky://";
  plan.webAddress = kBlueskyWebApp;
  plan.method = media ? HandoffMethod::shareSheet : HandoffMethod::webIntent;
  if (media) {
    plan.note =
        "The Bluesky compose link cannot carry images or video: attach the files in the "
        "composer yourself.";
  }
  return plan;
}

}  // namespace tolvara

#include "adapters/blogs_a/ghost_handoff.h"

#include <string>
#include <vector>

#include "adapters/blogs_a/blog_common.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {

HandoffPlan ghostHandoff(const PostVariant& variant, const ConnectedAccount& account) {
  // The admin lives under the API URL, which may be another host than the public site.
  std::string base = account.configString("apiUrl");
  if (base.empty()) base = account.configString("site");
  std::optional<std::string> editor;
  if (!base.empty()) {
    if (const auto url = Url::parse(base)) editor = url->toString() + "/ghost/#/editor/post";
  }
  const std::string title = trimSpace(variant.title.value_or(""));
  std::string body = variant.text;
  if (variant.threadParts.size() > 1) {
    body.clear();
    for (std::size_t i = 0; i < variant.threadParts.size(); ++i) {
      if (i > 0) body += "\n\n";
      body += variant.threadParts[i];
    }
  }

  std::vector<std::string> steps;
  steps.emplace_back(editor ? "TOLVARA opens a new post in your Ghost editor (sign in if asked)."
                            : "Open your Ghost admin and start a new post.");
  if (!title.empty()) steps.push_back("Type the title: \"" + title + "\".");
  steps.emplace_back("Paste the text from the clipboard into the body.");
  if (variant.hasMedia()) {
    steps.emplace_back("Add your images (+ button, or the feature image above the title).");
  }
  if (!variant.tags.empty()) {
    steps.push_back("Add the tags " + blog_common::tagList(variant.tags) +
                    " in the post settings, then press **Publish**.");
  } else {
    steps.emplace_back("Press **Publish**.");
  }
  const std::string numbered = blog_common::numberedSteps(steps);

  HandoffPlan plan;
  plan.platformId = "ghost";
  plan.steps = numbered;
  plan.text = body;
  plan.html = blog_common::articleHandoffHtml(variant, "Ghost");
  plan.clipboardText = title.empty() ? body : title + "\n\n" + body;
  plan.media = variant.media;
  plan.webAddress = editor;
  plan.method = HandoffMethod::manual;
  if (variant.hasMedia()) {
    plan.note =
        "Ghost's editor cannot be prefilled from a link and has no mobile app share target; "
        "upload the images in the editor yourself.";
  }
  return plan;
}

}  // namespace tolvara

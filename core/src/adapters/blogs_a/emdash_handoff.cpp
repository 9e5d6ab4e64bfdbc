#include "adapters/blogs_a/emdash_handoff.h"

#include <string>
#include <vector>

#include "adapters/blogs_a/blog_common.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {

HandoffPlan emDashHandoff(const PostVariant& variant, const ConnectedAccount& account) {
  std::optional<std::string> editor;
  const std::string site = account.configString("site");
  if (const auto url = Url::parse(site); !site.empty() && url && !url->host.empty()) {
    editor = blog_common::joinPath(site, "/_emdash/admin/content/posts/new");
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
  steps.emplace_back(editor ? "TOLVARA opens a new post in your EmDash admin (sign in if asked)."
                            : "Open your EmDash admin and start a new post.");
  if (!title.empty()) steps.push_back("Type the title: \"" + title + "\".");
  steps.emplace_back("Paste the text from the clipboard into the content.");
  if (variant.hasMedia())
    steps.emplace_back("Add your photos (the first one as the featured image).");
  if (!variant.tags.empty()) {
    steps.push_back("Add the tags " + blog_common::tagList(variant.tags) +
                    ", then press **Publish**.");
  } else {
    steps.emplace_back("Press **Publish**.");
  }
  const std::string numbered = blog_common::numberedSteps(steps);

  HandoffPlan plan;
  plan.platformId = "emdash";
  plan.steps = numbered;
  plan.text = body;
  plan.html = blog_common::articleHandoffHtml(variant, "EmDash");
  plan.clipboardText = title.empty() ? body : title + "\n\n" + body;
  plan.media = variant.media;
  plan.webAddress = editor;
  plan.method = HandoffMethod::manual;
  if (variant.hasMedia()) {
    plan.note =
        "EmDash's editor cannot be filled in from a link; add the photos in the editor yourself.";
  }
  return plan;
}

}  // namespace tolvara

#include "adapters/blogs_a/writefreely_handoff.h"

#include "adapters/blogs_a/writefreely_descriptor.h"
#include "text/text_block_markdown.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {

HandoffPlan writeFreelyHandoff(const PostVariant& variant, const ConnectedAccount& account) {
  std::string server = account.configString("instance");
  if (server.empty()) server = kWriteFreelyHostedAddress;
  std::string body = variant.text;
  if (variant.threadParts.size() > 1) {
    body.clear();
    for (std::size_t i = 0; i < variant.threadParts.size(); ++i) {
      if (i > 0) body += "\n\n";
      body += variant.threadParts[i];
    }
  }
  // The Markdown the API would send: a document's headings and lists stay.
  body = textBlocksToMarkdown(body, variant.blockStyles);
  const std::string title = trimSpace(variant.title.value_or(""));
  const std::string text = title.empty() ? body : "# " + title + "\n\n" + body;
  std::string steps = "1. TOLVARA opens " + urlHost(server) +
                      "; sign in and start a new post.\n2. Paste the text from the clipboard (the "
                      "first `# ` line becomes the title).";
  if (variant.hasMedia()) {
    steps += "\n3. Add your images as Markdown links (`![description](https://...)`).";
  }
  steps += std::string("\n") + (variant.hasMedia() ? "4" : "3") + ". Press **Publish**.";

  HandoffPlan plan;
  plan.platformId = "writefreely";
  plan.steps = steps;
  plan.text = text;
  plan.clipboardText = text;
  plan.media = variant.media;
  plan.webAddress = server;
  plan.method = HandoffMethod::manual;
  if (variant.hasMedia()) {
    plan.note =
        "WriteFreely editors cannot receive files; images must be uploaded elsewhere and linked.";
  }
  return plan;
}

}  // namespace tolvara

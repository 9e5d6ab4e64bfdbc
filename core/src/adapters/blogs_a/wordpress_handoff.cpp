#include "adapters/blogs_a/wordpress_handoff.h"

#include "adapters/blogs_a/blog_common.h"
#include "adapters/blogs_a/wordpress_api.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

// The most text an editor address carries; a longer text goes by the clipboard only.
constexpr std::size_t kWordPressAddressText = 6000;
constexpr const char* kWordPressHostedPostPage = "https://wordpress.com/post/";

std::string wordPressJoinedParts(const PostVariant& variant) {
  if (variant.threadParts.size() <= 1) return variant.text;
  std::string body;
  for (std::size_t i = 0; i < variant.threadParts.size(); ++i) {
    if (i > 0) body += "\n\n";
    body += variant.threadParts[i];
  }
  return body;
}

}  // namespace

HandoffPlan wordPressHandoff(const PostVariant& variant, const ConnectedAccount& account) {
  const std::string title = trimSpace(variant.title.value_or(""));
  const std::string body = wordPressJoinedParts(variant);
  const std::string placed = utf16Length(body) <= kWordPressAddressText ? body : "";
  const std::string site = account.configString("site");

  std::string address;
  std::string where;
  if (site.empty()) {
    QueryParameters query;
    if (variant.link && !variant.link->empty()) query.emplace_back("url", *variant.link);
    if (!title.empty()) query.emplace_back("title", title);
    if (!placed.empty()) query.emplace_back("text", placed);
    query.emplace_back("v", "5");
    address = std::string(kWordPressHostedPostPage) + "?" + encodeQuery(query);
    where = kWordPressHostedName;
  } else {
    QueryParameters query;
    if (!title.empty()) query.emplace_back("post_title", title);
    if (!placed.empty()) query.emplace_back("content", placed);
    const std::string excerpt = variant.extraAs<std::string>("excerpt").value_or("");
    if (!isBlank(excerpt)) query.emplace_back("excerpt", excerpt);
    address = blog_common::joinPath(site, "/wp-admin/post-new.php", query);
    where = urlHost(site);
  }

  std::vector<std::string> steps;
  steps.push_back("TOLVARA opens the editor on " + where + " with the title" +
                  (placed.empty() ? "" : " and text") + " filled in (sign in if asked).");
  if (placed.empty()) steps.push_back("Paste the text from the clipboard into the editor.");
  if (variant.hasMedia()) {
    steps.push_back("Add your images with the + (Add block) button or the Featured image panel.");
  }
  if (!variant.tags.empty()) {
    steps.push_back("Add the tags " + blog_common::tagList(variant.tags) +
                    " in the post settings.");
  }
  steps.push_back("Check the post and press **Publish**.");
  const std::string stepsText = blog_common::numberedSteps(steps);

  const std::string shareText = title.empty() ? body : title + "\n\n" + body;
  HandoffPlan plan;
  plan.platformId = "wordpress";
  plan.steps = stepsText;
  plan.intentUri = address;
  plan.webAddress = address;
  plan.text = shareText;
  plan.html = blog_common::articleHandoffHtml(variant, "WordPress");
  plan.clipboardText = shareText;
  plan.media = variant.media;
  plan.appPackage = "org.wordpress.android";
  plan.method = variant.hasMedia() ? HandoffMethod::shareSheet : HandoffMethod::webIntent;
  if (variant.hasMedia()) {
    plan.note =
        "A link cannot carry files into the WordPress editor: upload them in the editor. Your "
        "text is on the clipboard.";
  }
  return plan;
}

}  // namespace tolvara

// Posting by hand: Reddit's Create post page with the title and the text or link filled in.
#include "adapters/reddit/reddit_adapter.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "util/percent_encoding.h"
#include "util/whitespace.h"

namespace tolvara {

std::optional<HandoffPlan> RedditAdapter::buildHandoff(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  const auto subreddit = subredditFor(variant, account);
  const std::string title = trimSpace(variant.title.value_or(""));
  const std::string link = trimSpace(variant.link.value_or(""));
  const bool hasMedia = variant.hasMedia();
  const bool isLink = !link.empty() && !hasMedia;
  const std::string body = bodyFor(variant, isLink ? RedditKind::link : RedditKind::self);
  const bool inSubreddit =
      subreddit && isSubredditName(*subreddit) && !subreddit->starts_with("u_");
  const std::string path = inSubreddit ? "/r/" + *subreddit + "/submit" : "/submit";
  std::vector<std::pair<std::string, std::string>> query;
  if (!title.empty()) query.emplace_back("title", title);
  if (isLink) {
    query.emplace_back("url", link);
  } else if (!body.empty()) {
    query.emplace_back("text", body);
  }
  std::string address = settings_.hosts.web + path;
  for (std::size_t i = 0; i < query.size(); ++i) {
    address +=
        (i == 0 ? "?" : "&") + query[i].first + "=" + percentEncodeComponent(query[i].second);
  }
  std::vector<std::string> steps{"TOLVARA opens Reddit's Create post page" +
                                 (inSubreddit ? " for r/" + *subreddit : std::string()) +
                                 " with the title filled in; your text is on the clipboard."};
  if (!inSubreddit) {
    const bool profile = subreddit && subreddit->starts_with("u_");
    steps.push_back("Choose the community" + std::string(profile ? " (your profile)" : "") +
                    " to post in.");
  }
  if (hasMedia) steps.push_back("Attach your images or video on the page.");
  steps.push_back(
      "Paste the text if it is missing, add flair if the community asks for it, and press "
      "**Post**.");
  std::string full = title;
  const std::string second = isLink ? link : body;
  if (!second.empty()) full += (full.empty() ? "" : "\n\n") + second;

  HandoffPlan plan;
  plan.platformId = "reddit";
  plan.steps = numberedSteps(steps);
  plan.intentUri = address;
  plan.text = !body.empty() ? body : isLink ? link : title;
  plan.clipboardText = full;
  plan.media = variant.media;
  plan.appPackage = "com.reddit.frontpage";
  plan.webAddress = address;
  plan.method = hasMedia ? HandoffMethod::shareSheet : HandoffMethod::webIntent;
  if (hasMedia) {
    plan.note =
        "Reddit's website cannot receive files from a link: attach them yourself on the page "
        "(the title and text are on the clipboard).";
  }
  return plan;
}

}  // namespace tolvara
